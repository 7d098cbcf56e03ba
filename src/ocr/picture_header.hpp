// Facts read straight from a picture file's bytes, before any decoder sees
// them: a JPEG's EXIF orientation, whether a JPEG ends properly, and the
// size each TIFF page claims. Every reader here is bounds-checked and never
// throws; damaged input gives the "nothing found" answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavimo::ocr {

// EXIF orientation (1..8) recorded in a JPEG's APP1 block, or 1 when the
// bytes are no JPEG, carry no EXIF block or hold a value outside 1..8.
int jpeg_exif_orientation(std::string_view jpeg);

// True when a JPEG has an end-of-image marker after its first scan, i.e. the
// file was not cut off during the compressed data. False for non-JPEG bytes.
bool jpeg_has_end_marker(std::string_view jpeg);

// Offset of a TIFF file's first page directory (classic or BigTIFF), or
// nullopt when the bytes have no valid TIFF header.
std::optional<std::uint64_t> tiff_first_page_offset(std::string_view tiff);

struct PageSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// Width and height recorded in the TIFF page directory at `offset`, or
// nullopt when the directory is out of bounds or lacks either tag.
std::optional<PageSize> tiff_page_size(std::string_view tiff, std::uint64_t offset);

// Offset of the page directory that follows the one at `offset` in the
// page chain, 0 when it is the last, or nullopt when the directory is out of
// bounds or cut off.
std::optional<std::uint64_t> tiff_next_page_offset(std::string_view tiff, std::uint64_t offset);

// Width and height in a BMP's info header (the height's sign, which only
// says whether rows run top-down, dropped), or nullopt when the header is
// cut off or of an unknown kind.
std::optional<PageSize> bmp_size(std::string_view bmp);

}  // namespace tavimo::ocr
