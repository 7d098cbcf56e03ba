// Every bound the program puts on what one input may cost: bytes read and
// written, pixels recognised, memory of a helper, time given to a converter.
// A bad or hostile file hits one of these and fails alone with a clear
// message; a real document or picture never comes near them. Each bound
// carries the reason for its value. Area-specific limits that already live
// beside their code (docx_reader.hpp, helper_protocol.hpp) move here when
// they are next touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavimo::limits {

// ---- Word documents ------------------------------------------------------

// ---- Pictures and the recognition helper ----------------------------------

// Memory the recognition helper may commit (on Windows the job object the
// helper runs in enforces it). Tesseract with chi_sim+eng loaded takes about
// 150 MB, and a full-page scan at 600 dpi adds a few hundred more; 2 GiB
// stops a picture that sends the engine into a runaway before it takes the
// machine's memory, and the helper is replaced for the next picture.
inline constexpr std::size_t kHelperMemoryBytes = std::size_t{2} << 30;

// Text regions the PP-OCR engine reads on one page. A page of small print
// has a few hundred lines; noise that the detector takes for thousands of
// regions would otherwise cost a recognition pass each.
inline constexpr int kMaxTextBoxes = 1000;

// Widest line (in pixels at the recogniser's height of 48) the PP-OCR engine
// reads: about 130 characters. A longer line is squeezed to this width; a
// sliver box thousands of times wider than high would otherwise make the
// recogniser allocate and compute for its whole length.
inline constexpr int kMaxLineWidth = 48 * 100;

// ---- Runs and output files -------------------------------------------------

}  // namespace tavimo::limits
