#include "ocr/picture_decoder.hpp"

#include <leptonica/allheaders.h>

#include <cstring>
#include <string>

#include "ocr/picture_header.hpp"

namespace tavimo::ocr {

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

namespace {

const l_uint8* data_of(std::string_view bytes) { return reinterpret_cast<const l_uint8*>(bytes.data()); }

// The formats our six extensions stand for, whatever the name of the file
// (a JPEG named .png is common). Leptonica reads others too, but we only
// decode formats whose size we check first.
bool format_accepted(int format) {
  return format == IFF_BMP || format == IFF_JFIF_JPEG || format == IFF_PNG || L_FORMAT_IS_TIFF(format);
}

// The compression field of a BMP's info header, 0 when it has none.
std::uint32_t bmp_compression(std::string_view bytes) {
  if (bytes.size() < 34) return 0;
  std::uint32_t header_size = 0, compression = 0;
  for (int k = 3; k >= 0; --k) {
    header_size = (header_size << 8) | static_cast<unsigned char>(bytes[14 + k]);
    compression = (compression << 8) | static_cast<unsigned char>(bytes[30 + k]);
  }
  return header_size >= 40 ? compression : 0;
}

std::string decode_failure(int format, std::string_view bytes) {
  if (format == IFF_BMP && bmp_compression(bytes) != 0) {
    const std::uint32_t c = bmp_compression(bytes);
    if (c == 1 || c == 2) return "不支持 RLE 压缩的 BMP 图片，请另存为未压缩的 BMP 或 PNG 后再试";
    return "不支持这种压缩方式的 BMP 图片（压缩类型 " + std::to_string(c) + "），请另存为 PNG 后再试";
  }
  return "图片数据已损坏、不完整或使用了不支持的格式，无法解码";
}

}  // namespace

PageReader::PageReader(std::string_view bytes, PictureLimits limits) : bytes_(bytes), limits_(limits) {
  if (bytes.empty()) throw DecodeError("图片文件为空（0 字节）");
  // Leptonica's format sniffer reads 12 bytes whatever the buffer's size.
  l_uint8 head[16] = {};
  std::memcpy(head, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof head));
  if (bytes.size() < 12 || findFileFormatBuffer(head, &format_) != 0 || format_ == IFF_UNKNOWN)
    throw DecodeError("文件内容不是可识别的图片（文件已损坏或并非图片）");
  if (!format_accepted(format_)) throw DecodeError("不支持的图片格式，请使用 JPG、PNG、BMP 或 TIFF 图片");
  tiff_ = L_FORMAT_IS_TIFF(format_);
  if (tiff_) {
    auto first = tiff_first_page_offset(bytes);
    if (!first) throw DecodeError("TIFF 图片的文件头已损坏，无法读取");
    next_directory_ = *first;
    seen_directories_.insert(*first);
    check_tiff_chain();
  }
}

// The sizes every page directory claims, in chain order, read before any
// page is decoded. A directory that cannot be read ends the walk quietly:
// the page reader reports it when it gets there, after the pages before it.
void PageReader::check_tiff_chain() const {
  std::set<std::uint64_t> seen;
  std::uint64_t pixels = 0;
  int pages = 0;
  for (std::uint64_t dir = next_directory_; dir != 0 && seen.insert(dir).second;) {
    auto size = tiff_page_size(bytes_, dir);
    if (!size) break;
    if (++pages > limits_.max_pages)
      throw DecodeError("TIFF 图片超过 " + std::to_string(limits_.max_pages) + " 页，无法识别");
    check_size(size->width, size->height, pages);
    pixels += size->width * size->height;
    check_file_pixels(pixels, pages);
    auto next = tiff_next_page_offset(bytes_, dir);
    if (!next) break;
    dir = *next;
  }
}

// `page` is the page's number in a multi-page file, or 0.
void PageReader::check_size(std::uint64_t width, std::uint64_t height, int page) const {
  const std::string which = page > 1 ? "第 " + std::to_string(page) + " 页的" : "";
  if (width == 0 || height == 0)
    throw DecodeError("图片" + which + "尺寸无效（" + std::to_string(width) + "×" + std::to_string(height) +
                      " 像素）");
  if (width > limits_.max_side || height > limits_.max_side || width * height > limits_.max_pixels)
    throw DecodeError("图片" + which + "尺寸过大（" + std::to_string(width) + "×" + std::to_string(height) +
                      " 像素），超出可识别的范围（每边最多 " + std::to_string(limits_.max_side) +
                      " 像素，每页最多 " + std::to_string(limits_.max_pixels) + " 像素）");
}

// Both numbers are at most max_pages pages of max_pixels each: no overflow.
void PageReader::check_file_pixels(std::uint64_t pixels, int pages) const {
  if (pixels > limits_.max_file_pixels)
    throw DecodeError("多页图片的总像素过多（前 " + std::to_string(pages) + " 页共 " +
                      std::to_string(pixels) + " 像素），超出一个图片文件可识别的范围（所有页面共最多 " +
                      std::to_string(limits_.max_file_pixels) + " 像素），请拆分成几个文件后再试");
}

PixPtr PageReader::next() {
  if (done_) return nullptr;
  return tiff_ ? next_tiff_page() : next_single();
}

PixPtr PageReader::next_single() {
  done_ = true;
  // Leptonica's header reader decodes a whole BMP; we read its header ourselves.
  if (format_ == IFF_BMP) {
    auto size = bmp_size(bytes_);
    if (!size) throw DecodeError("BMP 图片的文件头已损坏，无法读取");
    check_size(size->width, size->height, 0);
  } else {
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, iscmap = 0;
    if (pixReadHeaderMem(data_of(bytes_), bytes_.size(), &format, &w, &h, &bps, &spp, &iscmap) != 0)
      throw DecodeError("图片的文件头已损坏，无法读取");
    check_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 0);
  }
  // libjpeg fills a cut-off JPEG with grey and only warns; we would rather
  // say so than recognise half a page.
  if (format_ == IFF_JFIF_JPEG && !jpeg_has_end_marker(bytes_))
    throw DecodeError("JPEG 图片数据不完整（文件可能被截断），无法解码");
  PixPtr pix(pixReadMem(data_of(bytes_), bytes_.size()));
  if (!pix) throw DecodeError(decode_failure(format_, bytes_));
  if (format_ == IFF_JFIF_JPEG) pix = apply_exif_orientation(std::move(pix), jpeg_exif_orientation(bytes_));
  if (!pix) throw DecodeError("无法按 EXIF 方向旋转图片");
  ++pages_read_;
  return flatten_transparency(std::move(pix));
}

PixPtr PageReader::next_tiff_page() {
  if (pages_read_ >= limits_.max_pages)
    throw DecodeError("TIFF 图片超过 " + std::to_string(limits_.max_pages) + " 页，无法识别");
  auto size = tiff_page_size(bytes_, next_directory_);
  if (!size) {
    if (pages_read_ == 0) throw DecodeError("TIFF 图片的页面目录已损坏，无法读取");
    throw DecodeError("TIFF 图片第 " + std::to_string(pages_read_ + 1) + " 页的页面目录已损坏，无法读取");
  }
  check_size(size->width, size->height, pages_read_ + 1);
  pixels_read_ += size->width * size->height;
  check_file_pixels(pixels_read_, pages_read_ + 1);
  std::size_t offset = next_offset_;
  PixPtr pix(pixReadMemFromMultipageTiff(data_of(bytes_), bytes_.size(), &offset));
  if (!pix) {
    if (pages_read_ == 0) throw DecodeError("TIFF 图片数据已损坏、不完整或使用了不支持的格式，无法解码");
    throw DecodeError("TIFF 图片第 " + std::to_string(pages_read_ + 1) +
                      " 页已损坏、不完整或使用了不支持的格式，无法解码");
  }
  ++pages_read_;
  // The chain ends at offset 0; a chain that returns to a page already read
  // would otherwise be followed for ever.
  if (offset == 0 || !seen_directories_.insert(offset).second) {
    done_ = true;
  } else {
    next_offset_ = offset;
    next_directory_ = offset;
  }
  return flatten_transparency(std::move(pix));
}

PixPtr flatten_transparency(PixPtr pix) {
  if (!pix || pixGetDepth(pix.get()) != 32 || pixGetSpp(pix.get()) != 4) return pix;
  const l_int32 w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get()), wpl = pixGetWpl(pix.get());
  const l_uint32* data = pixGetData(pix.get());
  std::uint64_t transparent = 0, visible = 0, visible_luminance = 0;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      l_int32 r, g, b, a;
      extractRGBAValues(line[x], &r, &g, &b, &a);
      if (a < 255) ++transparent;
      if (a >= 128) {
        ++visible;
        visible_luminance += static_cast<std::uint64_t>(299 * r + 587 * g + 114 * b) / 1000;
      }
    }
  }
  if (transparent == 0) return pix;
  const bool light_content = visible > 0 && visible_luminance / visible > 127;
  PixPtr flat(pixAlphaBlendUniform(pix.get(), light_content ? 0x00000000u : 0xffffff00u));
  if (!flat) throw DecodeError("无法处理图片的透明部分");
  return flat;
}

PixPtr apply_exif_orientation(PixPtr pix, int orientation) {
  Pix* s = pix.get();
  switch (orientation) {
    case 2:
      return PixPtr(pixFlipLR(nullptr, s));
    case 3:
      return PixPtr(pixRotate180(nullptr, s));
    case 4:
      return PixPtr(pixFlipTB(nullptr, s));
    case 5: {  // transpose: mirror across the main diagonal
      PixPtr r(pixRotate90(s, 1));
      return r ? PixPtr(pixFlipLR(nullptr, r.get())) : nullptr;
    }
    case 6:
      return PixPtr(pixRotate90(s, 1));
    case 7: {  // transverse: mirror across the other diagonal
      PixPtr r(pixRotate90(s, 1));
      return r ? PixPtr(pixFlipTB(nullptr, r.get())) : nullptr;
    }
    case 8:
      return PixPtr(pixRotate90(s, -1));
    default:
      return pix;
  }
}

}  // namespace tavimo::ocr
