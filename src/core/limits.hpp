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

// Memory planned for each recognition helper when a picture run sizes its
// pool of helpers from the memory the system has available. One helper with
// "chi_sim+eng" (the fast models) peaked at 80-90 MB resident on pages from
// a 362x78 line to an A4 scan at 300 dpi (2464x3248); three times that
// leaves room for larger pages, best-quality models and the program itself.
inline constexpr std::uint64_t kHelperPlannedBytes = std::uint64_t{256} << 20;

// Most helpers a picture run starts, however many cores the machine has:
// beyond this the pictures of a run are rarely enough to keep them busy, and
// each helper costs its engine's start-up (about 0.6 s) and memory.
inline constexpr int kMaxHelpers = 32;

// How far ahead of the picture in hand the helpers may recognise. Results
// ahead wait as text in memory (a few KB for a page) and are thrown away on a
// stop; the window keeps that bounded while letting small pictures flow
// past a large one.
inline constexpr std::size_t kMaxPicturesAhead = 64;

// ---- Runs and output files -------------------------------------------------

}  // namespace tavimo::limits
