// Pictures for the OCR tests, made in the test from the two rendered pages
// in tests/data/ocr (see make_fixtures.sh there) with leptonica, plus byte
// surgery for damaged and misleading files.
#pragma once

#include <leptonica/allheaders.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ocr/picture_decoder.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing::ocr_fixtures {

using tavimo::ocr::PixPtr;

inline std::string data_path(std::string_view name) {
  return std::string(TAVIMO_TEST_DATA) + "/ocr/" + std::string(name);
}

// "图片文字提取测试 / Tavimo reads pictures / 第一页 2024"
inline std::string page_one_png() { return read_file(data_path("page_one.png")); }
// "第二页的内容 / Second page here"
inline std::string page_two_png() { return read_file(data_path("page_two.png")); }

inline PixPtr decode(const std::string& bytes) {
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
  if (!pix) throw std::runtime_error("fixture does not decode");
  return pix;
}

inline std::string encode(Pix* pix, int format) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0) throw std::runtime_error("cannot encode fixture");
  std::string bytes(reinterpret_cast<char*>(data), size);
  lept_free(data);
  return bytes;
}

inline std::string multipage_tiff(std::initializer_list<Pix*> pages) {
  Pixa* pixa = pixaCreate(0);
  for (Pix* p : pages) pixaAddPix(pixa, p, L_COPY);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixaWriteMemMultipageTiff(&data, &size, pixa);
  pixaDestroy(&pixa);
  std::string bytes(reinterpret_cast<char*>(data), size);
  lept_free(data);
  return bytes;
}

inline void put_le(std::string& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}
inline void put_be(std::string& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.at(at + i) = static_cast<char>(v >> (8 * (n - 1 - i)));
}
inline std::uint32_t get_le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// A JPEG with an EXIF block holding `orientation`, in either byte order.
inline std::string with_exif_orientation(const std::string& jpeg, int orientation, bool big_endian = false) {
  std::string tiff = big_endian ? std::string("MM\0\x2A\0\0\0\x08", 8) : std::string("II\x2A\0\x08\0\0\0", 8);
  std::string ifd(2 + 12 + 4, '\0');
  auto put = [&](std::size_t at, std::uint64_t v, int n) {
    big_endian ? put_be(ifd, at, v, n) : put_le(ifd, at, v, n);
  };
  put(0, 1, 2);             // one entry
  put(2, 0x0112, 2);        // Orientation
  put(4, 3, 2);             // SHORT
  put(6, 1, 4);             // one value
  put(10, orientation, 2);  // left-justified in the value field
  std::string payload = std::string("Exif\0\0", 6) + tiff + ifd;
  std::string segment = "\xFF\xE1" + std::string(2, '\0') + payload;
  put_be(segment, 2, payload.size() + 2, 2);
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Offset of the first page directory of a little-endian classic TIFF, and
// the offset of that directory's "next page" field.
inline std::uint32_t first_ifd(const std::string& tiff) { return get_le(tiff, 4, 4); }
inline std::size_t next_field(const std::string& tiff, std::uint32_t ifd) {
  return ifd + 2 + 12 * get_le(tiff, ifd, 2);
}

// Sets a LONG-valued tag of a little-endian TIFF's first page directory.
inline void set_tiff_tag(std::string& tiff, unsigned tag, std::uint32_t value) {
  const std::uint32_t ifd = first_ifd(tiff);
  const unsigned count = get_le(tiff, ifd, 2);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (get_le(tiff, e, 2) != tag) continue;
    put_le(tiff, e + 2, 4, 2);  // LONG
    put_le(tiff, e + 4, 1, 4);
    put_le(tiff, e + 8, value, 4);
    return;
  }
  throw std::runtime_error("tag not found");
}

inline std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A PNG whose header (with a valid checksum) claims width x height.
inline std::string png_claiming(std::string png, std::uint32_t width, std::uint32_t height) {
  put_be(png, 16, width, 4);
  put_be(png, 20, height, 4);
  put_be(png, 29, crc32(std::string_view(png).substr(12, 17)), 4);
  return png;
}

// A JPEG whose frame header claims width x height.
inline std::string jpeg_claiming(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const unsigned m = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      put_be(jpeg, i + 5, height, 2);
      put_be(jpeg, i + 7, width, 2);
      return jpeg;
    }
  }
  throw std::runtime_error("no frame header");
}

inline std::string bmp_claiming(std::string bmp, std::uint32_t width, std::uint32_t height) {
  put_le(bmp, 18, width, 4);
  put_le(bmp, 22, height, 4);
  return bmp;
}

inline std::string tiff_claiming(std::string tiff, std::uint32_t width, std::uint32_t height) {
  set_tiff_tag(tiff, 256, width);
  set_tiff_tag(tiff, 257, height);
  return tiff;
}

// A TIFF of `pages` blank 1-bit pages of width x height, as small as such a
// file gets: the page directories one after another, all naming one CCITT
// G4 strip in which every row is a single bit ("same as the row above").
// 1000 pages of 16384x16384 take 115 KB.
inline std::string blank_g4_tiff(std::uint32_t width, std::uint32_t height, int pages) {
  const std::uint32_t entries = 9, ifd_size = 2 + 12 * entries + 4;
  const std::uint32_t strip_at = 8, strip_size = (height + 7) / 8 + 3;
  std::string tiff = std::string("II\x2A\0", 4) + std::string(4, '\0');
  std::string strip(strip_size, '\0');
  for (std::uint32_t r = 0; r < height; ++r) strip[r / 8] |= static_cast<char>(0x80 >> (r % 8));
  const std::size_t end = (height + 7) / 8;  // end of facsimile block: two EOL codes
  strip[end + 1] = 0x10;
  strip[end + 2] = 0x01;
  tiff += strip;
  if (tiff.size() % 2) tiff.push_back('\0');
  put_le(tiff, 4, tiff.size(), 4);
  const std::uint32_t values[entries][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 1},
                                            {259, 3, 4},     {262, 3, 0},      {273, 4, strip_at},
                                            {277, 3, 1},     {278, 4, height}, {279, 4, strip_size}};
  for (int p = 0; p < pages; ++p) {
    std::string ifd(ifd_size, '\0');
    put_le(ifd, 0, entries, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
      put_le(ifd, 2 + 12 * i, values[i][0], 2);
      put_le(ifd, 4 + 12 * i, values[i][1], 2);
      put_le(ifd, 6 + 12 * i, 1, 4);
      put_le(ifd, 10 + 12 * i, values[i][2], values[i][1] == 3 ? 2 : 4);
    }
    const std::size_t next = p + 1 < pages ? tiff.size() + ifd_size : 0;
    put_le(ifd, 2 + 12 * entries, next, 4);
    tiff += ifd;
  }
  return tiff;
}

// A PNG of width x height transparent black RGBA pixels. Every row is the
// same bytes, and deflate is flushed after each, so each row compresses to
// the same few hundred bytes: 32767x8192 (4 GB once decoded) takes 1.2 MB.
inline std::string blank_rgba_png(std::uint32_t width, std::uint32_t height) {
  const std::string row(1 + std::size_t{4} * width, '\0');  // filter byte "none", then the pixels
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate");
  std::string block(row.size() + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
  z.avail_in = static_cast<uInt>(row.size());
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  deflate(&z, Z_FULL_FLUSH);
  block.resize(block.size() - z.avail_out);
  deflateEnd(&z);
  // zlib header, the rows, an empty final block, Adler-32 of all the rows.
  std::string data = "\x78\xDA";
  data.reserve(2 + block.size() * height + 6);
  for (std::uint32_t r = 0; r < height; ++r) data += block;
  data += std::string("\x03\x00", 2);
  const uLong row_sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.data()),
                                static_cast<uInt>(row.size()));
  uLong sum = adler32(0, nullptr, 0);
  for (std::uint32_t r = 0; r < height; ++r)
    sum = adler32_combine(sum, row_sum, static_cast<z_off_t>(row.size()));
  data += std::string(4, '\0');
  put_be(data, data.size() - 4, sum, 4);
  auto chunk = [](const std::string& type, const std::string& body) {
    std::string c(4, '\0');
    put_be(c, 0, body.size(), 4);
    c += type + body + std::string(4, '\0');
    put_be(c, c.size() - 4, crc32(std::string_view(c).substr(4, 4 + body.size())), 4);
    return c;
  };
  std::string header(13, '\0');
  put_be(header, 0, width, 4);
  put_be(header, 4, height, 4);
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", "");
}

}  // namespace tavimo::testing::ocr_fixtures
