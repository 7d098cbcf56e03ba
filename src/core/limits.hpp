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

// Bytes inflated from any one part of a package (XML or picture), counted on
// the bytes actually inflated, not on the size the zip directory claims. The
// largest main parts in real use (book-length documents) are tens of MB, the
// largest pictures and videos a few hundred MB at most.
inline constexpr std::size_t kDocxPartBytes = std::size_t{256} << 20;

// Relationship parts are parsed into a DOM, several times their size; real
// ones are a few kilobytes even with thousands of links.
inline constexpr std::size_t kDocxRelationshipsBytes = std::size_t{16} << 20;

// Everything one document may write: its text file plus every picture file.
// A highly compressible part that many relationships name could otherwise
// turn a small package into terabytes. Real documents write a few MB, a
// video-laden one a few hundred MB.
inline constexpr std::uint64_t kDocxOutputBytes = std::uint64_t{1} << 30;

// Bytes of the main part the body scanner holds at a time.
inline constexpr std::size_t kDocxScanWindow = std::size_t{256} << 10;

// Longest single token (a tag with its attributes, a comment, a CDATA
// section) the scanner takes; its window grows up to this. VML shapes carry
// base64 previews in attributes of a few MB; nothing real comes near this.
inline constexpr std::size_t kDocxLongestToken = std::size_t{32} << 20;

// Elements open at once. Word nests tables in tables and shapes in shapes,
// a few hundred levels at the very most.
inline constexpr std::size_t kDocxElementDepth = 10000;

// Bytes of the names of the open elements and their namespace prefixes: the
// depth bound times long names, kept well inside the scanner's fixed memory.
inline constexpr std::size_t kDocxOpenNameBytes = std::size_t{4} << 20;

// Namespace bindings in scope at once. Word declares about 40 on the root
// element and none below it.
inline constexpr std::size_t kDocxNamespaceBindings = 1024;

// An RTF file named .doc is copied with its fields that pull in other files
// disarmed before the converter sees it (word/rtf_fields.hpp). Bytes of one
// field instruction held while deciding: Word writes a few hundred bytes (a
// form field with its data a few KB); a longer instruction is emptied, and
// the field's cached result still converts.
inline constexpr std::size_t kRtfFieldInstructionBytes = std::size_t{64} << 10;

// RTF groups open at once while copying. Word nests a few dozen levels
// (tables in tables, shapes in shapes); 65536 levels cost half a megabyte.
inline constexpr std::size_t kRtfGroupDepth = std::size_t{1} << 16;

// ---- Pictures and the recognition helper ----------------------------------

// Longest side of a picture page: the engine keeps page coordinates in 16
// bits, so a longer page could not be recognised anyway.
inline constexpr std::uint64_t kPictureSide = 32767;

// Pixels of one page, checked against the size the file claims before the
// page is decoded. A4 scanned at 600 dpi is 4961x7016 (35 million pixels), A3
// at 600 dpi 7016x9921 (70 million); 2^27 (134 million, e.g. 11585x11585)
// leaves room above both. A page at the bound decodes to 512 MB in colour,
// and the engine's copies of it must stay well inside kHelperMemoryBytes.
inline constexpr std::uint64_t kPicturePagePixels = std::uint64_t{1} << 27;

// Pixels of all pages of one picture file together, summed from the page
// directories before the first page is decoded. Recognition time grows with
// the pixels: a blank 1-bit page of 2^28 pixels takes the engine about a
// second, a page of text far longer, so a multi-page TIFF of 1000 huge pages
// that compresses to a few KB would otherwise hold a helper for many minutes.
// 2^30 (1.07 billion) is 30 A4 pages at 600 dpi, 120 at 300 dpi or 280 fax
// pages (1728x2200); a larger document is best split into several files.
inline constexpr std::uint64_t kPictureFilePixels = std::uint64_t{1} << 30;

// Pages of one picture file (TIFF): more than any real scan batch in one
// file, and each page costs the engine's set-up for a page.
inline constexpr int kPicturePages = 1000;

// Memory one recognition helper may commit: on Windows the job object the
// helper runs in enforces it, on Linux the helper's own RLIMIT_DATA. The
// largest page kPicturePagePixels lets through must fit with room to spare;
// measured peaks of the helper (private data, sampled every 50 ms; the
// address space is 70-110 MB more):
//                         Tesseract   PP-OCR
//   362x78 line               60 MB    72 MB
//   A4 at 600 dpi, grey      499 MB   553 MB
//   11585x11585 (2^27) RGB  1410 MB  1802 MB
//   11585x11585 RGBA        1666 MB  1666 MB
// 3 GiB leaves half again the largest of these for peaks the sampling
// missed and other decoders, and still stops a picture that sends a decoder
// or an engine into a runaway before it takes the machine's memory. The
// picture then fails with a message saying so, and the next picture gets a
// fresh helper.
inline constexpr std::size_t kHelperMemoryBytes = std::size_t{3} << 30;

// Text regions the PP-OCR engine reads on one page. A page of small print
// has a few hundred lines; noise that the detector takes for thousands of
// regions would otherwise cost a recognition pass each.
inline constexpr int kMaxTextBoxes = 1000;

// Widest line (in pixels at the recogniser's height of 48) the PP-OCR engine
// reads: about 130 characters. A longer line is squeezed to this width; a
// sliver box thousands of times wider than high would otherwise make the
// recogniser allocate and compute for its whole length.
inline constexpr int kMaxLineWidth = 48 * 100;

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
