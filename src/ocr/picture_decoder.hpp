// Decoding a picture file held in memory into leptonica pictures, page by
// page, with bounds on what a damaged or hostile file can make us allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/limits.hpp"

struct Pix;

namespace tavimo::ocr {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// What one picture file may claim before we decode it (the reasons for the
// values are in core/limits.hpp).
struct PictureLimits {
  std::uint64_t max_side = limits::kPictureSide;
  std::uint64_t max_pixels = limits::kPicturePagePixels;       // one page
  std::uint64_t max_file_pixels = limits::kPictureFilePixels;  // all pages together
  int max_pages = limits::kPicturePages;
};

// A picture that cannot be read. what() is a Chinese sentence without the
// file's path, which the caller adds.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pages of one picture file, decoded one at a time in file order: every
// page of a TIFF (ending when the page chain ends or comes back to a page
// already read), the single picture of every other format, which for a JPEG
// is turned upright by its EXIF orientation. Transparent parts are filled
// (flatten_transparency). `bytes` must outlive the reader.
class PageReader {
 public:
  // Recognises the format; throws DecodeError for an empty file, bytes that
  // are no picture, a format we do not read, or a damaged header. For a
  // TIFF it also walks the page chain without decoding anything and throws
  // when a page claims a size beyond the limits, when there are more pages
  // than the limit or when all pages together claim more pixels than the
  // limit: such a file fails at once, before any page is recognised.
  explicit PageReader(std::string_view bytes, PictureLimits limits = {});

  // The next page, or null after the last one. Throws DecodeError when the
  // page claims a size beyond the limits (checked before decoding, also for
  // the pixels of all pages so far) or cannot be decoded (damaged or
  // cut-off data, unsupported compression).
  PixPtr next();

 private:
  PixPtr next_single();
  PixPtr next_tiff_page();
  void check_tiff_chain() const;
  void check_size(std::uint64_t width, std::uint64_t height, int page) const;
  void check_file_pixels(std::uint64_t pixels, int pages) const;

  std::string_view bytes_;
  PictureLimits limits_;
  int format_ = 0;
  bool tiff_ = false;
  bool done_ = false;
  int pages_read_ = 0;
  std::uint64_t pixels_read_ = 0;  // claimed by the pages read so far
  // Leptonica's position of the next TIFF page (0 = the first) and the file
  // offsets of every page directory reached so far.
  std::size_t next_offset_ = 0;
  std::uint64_t next_directory_ = 0;
  std::set<std::uint64_t> seen_directories_;
};

// `pix` with its transparency resolved the way the picture's author meant
// it to be seen: transparent parts filled with white behind dark content
// and with black behind light content (white text on a transparent
// background would otherwise vanish on white, as the engine flattens it).
// Pictures without transparent pixels come back unchanged.
PixPtr flatten_transparency(PixPtr pix);

// `pix` turned the way a picture viewer shows a JPEG whose EXIF orientation
// is `orientation` (1..8; other values leave it unchanged).
PixPtr apply_exif_orientation(PixPtr pix, int orientation);

}  // namespace tavimo::ocr
