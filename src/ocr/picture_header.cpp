#include "ocr/picture_header.hpp"

#include <algorithm>
#include <functional>

namespace tavimo::ocr {

namespace {

unsigned byte_at(std::string_view d, std::size_t i) { return static_cast<unsigned char>(d[i]); }

// The directory structure shared by TIFF files and EXIF blocks. Offsets are
// relative to the start of `data`; every read is checked against its size.
class TiffStructure {
 public:
  static std::optional<TiffStructure> open(std::string_view data) {
    if (data.size() < 8) return std::nullopt;
    TiffStructure t;
    t.data_ = data;
    if (data.substr(0, 2) == "II")
      t.little_ = true;
    else if (data.substr(0, 2) == "MM")
      t.little_ = false;
    else
      return std::nullopt;
    std::uint64_t magic = 0;
    t.read(2, 2, magic);
    if (magic == 42) {
      std::uint64_t first = 0;
      t.read(4, 4, first);
      t.first_ = first;
      return t;
    }
    // BigTIFF: 43, offset size 8, zero, then an 8-byte offset.
    std::uint64_t offset_size = 0, first = 0;
    if (magic != 43 || !t.read(4, 2, offset_size) || offset_size != 8 || !t.read(8, 8, first))
      return std::nullopt;
    t.big_ = true;
    t.first_ = first;
    return t;
  }

  std::uint64_t first_directory() const { return first_; }

  // Offset of the directory after the one at `dir` (0 at the end of the
  // chain), or nullopt when the directory runs past the data.
  std::optional<std::uint64_t> next_directory(std::uint64_t dir) const {
    const std::size_t count_size = big_ ? 8 : 2;
    const std::size_t entry_size = big_ ? 20 : 12;
    std::uint64_t count = 0, next = 0;
    if (!read(dir, count_size, count) || count > (data_.size() - dir - count_size) / entry_size)
      return std::nullopt;
    if (!read(dir + count_size + count * entry_size, big_ ? 8 : 4, next)) return std::nullopt;
    return next;
  }

  // First value of `tag` in the directory at `dir`, for the integer types
  // a size or an orientation uses (SHORT, LONG, LONG8).
  std::optional<std::uint64_t> find(std::uint64_t dir, unsigned tag) const {
    const std::size_t count_size = big_ ? 8 : 2;
    const std::size_t entry_size = big_ ? 20 : 12;
    std::uint64_t count = 0;
    if (!read(dir, count_size, count)) return std::nullopt;
    const std::uint64_t room = (data_.size() - dir - count_size) / entry_size;
    count = std::min(count, room);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = dir + count_size + i * entry_size;
      std::uint64_t t = 0, type = 0;
      read(entry, 2, t);
      if (t != tag) continue;
      read(entry + 2, 2, type);
      const std::uint64_t value_at = entry + (big_ ? 12 : 8);
      std::uint64_t value = 0;
      switch (type) {
        case 3:  // SHORT
          return read(value_at, 2, value) ? std::optional(value) : std::nullopt;
        case 4:  // LONG
          return read(value_at, 4, value) ? std::optional(value) : std::nullopt;
        case 16:  // LONG8 (BigTIFF)
          return big_ && read(value_at, 8, value) ? std::optional(value) : std::nullopt;
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  bool read(std::uint64_t at, std::size_t n, std::uint64_t& out) const {
    if (at > data_.size() || n > data_.size() - at) return false;
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = static_cast<std::size_t>(at) + (little_ ? n - 1 - k : k);
      out = (out << 8) | byte_at(data_, i);
    }
    return true;
  }

  std::string_view data_;
  bool little_ = true;
  bool big_ = false;
  std::uint64_t first_ = 0;
};

constexpr std::size_t kNoScan = static_cast<std::size_t>(-1);

// Walks a JPEG's marker segments from the start of the file up to its first
// scan, handing each segment's marker and payload to `visit`. Returns the
// offset just past the first scan header, or kNoScan when the file is no
// JPEG or its segments are damaged before the first scan.
std::size_t walk_jpeg_segments(std::string_view d,
                               const std::function<void(unsigned, std::string_view)>& visit) {
  if (d.size() < 4 || byte_at(d, 0) != 0xFF || byte_at(d, 1) != 0xD8) return kNoScan;
  std::size_t pos = 2;
  while (pos + 1 < d.size()) {
    if (byte_at(d, pos) != 0xFF) return kNoScan;
    while (pos + 1 < d.size() && byte_at(d, pos + 1) == 0xFF) ++pos;  // fill bytes
    if (pos + 1 >= d.size()) return kNoScan;
    const unsigned marker = byte_at(d, pos + 1);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length field
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || pos + 4 > d.size()) return kNoScan;
    const std::size_t len = (byte_at(d, pos + 2) << 8) | byte_at(d, pos + 3);
    if (len < 2 || pos + 2 + len > d.size()) return kNoScan;
    if (visit) visit(marker, d.substr(pos + 4, len - 2));
    pos += 2 + len;
    if (marker == 0xDA) return pos;
  }
  return kNoScan;
}

}  // namespace

int jpeg_exif_orientation(std::string_view jpeg) {
  int orientation = 0;
  walk_jpeg_segments(jpeg, [&](unsigned marker, std::string_view payload) {
    constexpr std::string_view kExif("Exif\0\0", 6);
    if (orientation != 0 || marker != 0xE1 || payload.substr(0, 6) != kExif) return;
    auto tiff = TiffStructure::open(payload.substr(6));
    if (!tiff) return;
    auto value = tiff->find(tiff->first_directory(), 0x0112);
    if (value && *value >= 1 && *value <= 8) orientation = static_cast<int>(*value);
  });
  return orientation == 0 ? 1 : orientation;
}

bool jpeg_has_end_marker(std::string_view jpeg) {
  const std::size_t scan = walk_jpeg_segments(jpeg, nullptr);
  if (scan == kNoScan) return false;
  // Compressed data escapes 0xFF as FF 00, so FF D9 after the first scan is
  // the end-of-image marker (trailing bytes after it are common and harmless).
  return jpeg.find(std::string_view("\xFF\xD9", 2), scan) != std::string_view::npos;
}

std::optional<std::uint64_t> tiff_first_page_offset(std::string_view tiff) {
  auto t = TiffStructure::open(tiff);
  if (!t) return std::nullopt;
  return t->first_directory();
}

std::optional<PageSize> tiff_page_size(std::string_view tiff, std::uint64_t offset) {
  auto t = TiffStructure::open(tiff);
  if (!t) return std::nullopt;
  auto width = t->find(offset, 256);
  auto height = t->find(offset, 257);
  if (!width || !height) return std::nullopt;
  return PageSize{*width, *height};
}

std::optional<std::uint64_t> tiff_next_page_offset(std::string_view tiff, std::uint64_t offset) {
  auto t = TiffStructure::open(tiff);
  if (!t) return std::nullopt;
  return t->next_directory(offset);
}

std::optional<PageSize> bmp_size(std::string_view bmp) {
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | byte_at(bmp, at + k);
    return v;
  };
  if (bmp.size() < 26 || bmp.substr(0, 2) != "BM") return std::nullopt;
  const std::uint64_t header_size = le(14, 4);
  if (header_size == 12) return PageSize{le(18, 2), le(20, 2)};  // OS/2 core header
  if (header_size < 40) return std::nullopt;
  auto magnitude = [](std::uint64_t v) {
    const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::uint64_t>(s < 0 ? -static_cast<std::int64_t>(s) : s);
  };
  return PageSize{magnitude(le(18, 4)), magnitude(le(22, 4))};
}

}  // namespace tavimo::ocr
