// Picture decoding without the engine: formats, pages, EXIF orientation and
// the refusal of damaged or oversized files. Fast; no OCR here.

#include "ocr/picture_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/limits.hpp"
#include "ocr/picture_header.hpp"
#include "ocr_fixtures.hpp"

namespace tavimo::ocr {
namespace {

using namespace tavimo::testing::ocr_fixtures;

std::vector<PixPtr> read_all_pages(const std::string& bytes) {
  PageReader reader(bytes);
  std::vector<PixPtr> pages;
  while (PixPtr p = reader.next()) pages.push_back(std::move(p));
  return pages;
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderAndIgnoresDamage) {
  const std::string jpeg = encode(decode(page_two_png()).get(), IFF_JFIF_JPEG);
  const std::string with6 = with_exif_orientation(jpeg, 6);
  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  } cases[] = {
      {"no EXIF block", jpeg, 1},
      {"little-endian 6", with6, 6},
      {"big-endian 8", with_exif_orientation(jpeg, 8, true), 8},
      {"little-endian 3", with_exif_orientation(jpeg, 3), 3},
      {"value out of range", with_exif_orientation(jpeg, 9), 1},
      {"cut inside the EXIF block", with6.substr(0, 30), 1},
      {"not a JPEG", page_two_png(), 1},
      {"empty", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_exif_orientation(c.bytes), c.expected) << c.what;
}

// Where the stored picture's first row ends up, per the EXIF definition of
// each orientation: the corner that its first pixel lands in, and whether
// its first row runs along the top/bottom edge or the left/right edge.
TEST(ExifOrientation, TurnsPicturesTheWayAViewerShowsThem) {
  // 3 wide, 2 tall, every pixel different.
  PixPtr stored(pixCreate(3, 2, 8));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) pixSetPixel(stored.get(), x, y, 10 + x + 3 * y);
  struct Case {
    int orientation;
    int first_x, first_y;    // where stored (0,0) appears
    int second_x, second_y;  // where stored (1,0) appears
  } cases[] = {
      {1, 0, 0, 1, 0}, {2, 2, 0, 1, 0}, {3, 2, 1, 1, 1}, {4, 0, 1, 1, 1},
      {5, 0, 0, 0, 1}, {6, 1, 0, 1, 1}, {7, 1, 2, 1, 1}, {8, 0, 2, 0, 1},
  };
  for (const auto& c : cases) {
    PixPtr copy(pixCopy(nullptr, stored.get()));
    PixPtr shown = apply_exif_orientation(std::move(copy), c.orientation);
    ASSERT_TRUE(shown);
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(pixGetWidth(shown.get()), turned ? 2 : 3) << c.orientation;
    l_uint32 v = 0;
    pixGetPixel(shown.get(), c.first_x, c.first_y, &v);
    EXPECT_EQ(v, 10u) << "orientation " << c.orientation;
    pixGetPixel(shown.get(), c.second_x, c.second_y, &v);
    EXPECT_EQ(v, 11u) << "orientation " << c.orientation;
  }
}

TEST(JpegEndMarker, TellsACompleteJpegFromACutOne) {
  const std::string jpeg = encode(decode(page_one_png()).get(), IFF_JFIF_JPEG);
  EXPECT_TRUE(jpeg_has_end_marker(jpeg));
  EXPECT_TRUE(jpeg_has_end_marker(jpeg + "trailing bytes some cameras add"));
  EXPECT_FALSE(jpeg_has_end_marker(jpeg.substr(0, jpeg.size() * 7 / 10)));
  EXPECT_FALSE(jpeg_has_end_marker(page_one_png()));
}

TEST(PageReader, ReadsEachFormatAsOnePage) {
  PixPtr source = decode(page_one_png());
  PixPtr one_bit(pixConvertTo1(source.get(), 128));
  struct Case {
    const char* what;
    std::string bytes;
    Pix* same_as;  // lossless formats must give back exactly these pixels
  } cases[] = {
      {"png", page_one_png(), source.get()},
      {"jpeg", encode(source.get(), IFF_JFIF_JPEG), nullptr},
      {"bmp", encode(source.get(), IFF_BMP), source.get()},
      {"tiff lzw", encode(source.get(), IFF_TIFF_LZW), source.get()},
      {"tiff g4", encode(one_bit.get(), IFF_TIFF_G4), one_bit.get()},
      {"tiff zip", encode(source.get(), IFF_TIFF_ZIP), source.get()},
  };
  for (const auto& c : cases) {
    auto pages = read_all_pages(c.bytes);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(pixGetWidth(pages[0].get()), pixGetWidth(source.get())) << c.what;
    EXPECT_EQ(pixGetHeight(pages[0].get()), pixGetHeight(source.get())) << c.what;
    if (c.same_as) {
      l_int32 same = 0;
      pixEqual(pages[0].get(), c.same_as, &same);
      EXPECT_TRUE(same) << c.what;
    }
  }
}

TEST(PageReader, ReadsTiffPagesInOrderAndEndsOnChainsThatLoop) {
  PixPtr one = decode(page_one_png()), two = decode(page_two_png());
  const int w1 = pixGetWidth(one.get()), w2 = pixGetWidth(two.get());
  ASSERT_NE(w1, w2);

  const std::string two_pages = multipage_tiff({one.get(), two.get()});
  auto pages = read_all_pages(two_pages);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pixGetWidth(pages[0].get()), w1);
  EXPECT_EQ(pixGetWidth(pages[1].get()), w2);

  // One page whose "next page" is itself.
  std::string self_loop = encode(one.get(), IFF_TIFF_LZW);
  put_le(self_loop, next_field(self_loop, first_ifd(self_loop)), first_ifd(self_loop), 4);
  EXPECT_EQ(read_all_pages(self_loop).size(), 1u);

  // Two pages, the second leading back to the first.
  std::string back_loop = two_pages;
  const std::uint32_t second = get_le(back_loop, next_field(back_loop, first_ifd(back_loop)), 4);
  ASSERT_NE(second, 0u);
  put_le(back_loop, next_field(back_loop, second), first_ifd(back_loop), 4);
  EXPECT_EQ(read_all_pages(back_loop).size(), 2u);
}

TEST(PageReader, TurnsAnExifRotatedJpegUpright) {
  PixPtr upright = decode(page_one_png());
  // Stored the way a phone held sideways stores it: turned a quarter to the
  // left, with orientation 6 telling viewers to turn it back.
  PixPtr sideways(pixRotate90(upright.get(), -1));
  auto pages = read_all_pages(with_exif_orientation(encode(sideways.get(), IFF_JFIF_JPEG), 6));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pixGetWidth(pages[0].get()), pixGetWidth(upright.get()));
  EXPECT_EQ(pixGetHeight(pages[0].get()), pixGetHeight(upright.get()));
  // Dark text pixels land where they are in the upright page (JPEG blurs a
  // little, so compare the ink per quarter of the page, roughly).
  auto ink = [](Pix* p, int qx, int qy) {
    const int w = pixGetWidth(p) / 2, h = pixGetHeight(p) / 2;
    BOX* box = boxCreate(qx * w, qy * h, w, h);
    PixPtr part(pixClipRectangle(p, box, nullptr));
    boxDestroy(&box);
    PixPtr bits(pixConvertTo1(part.get(), 128));
    l_int32 n = 0;
    pixCountPixels(bits.get(), &n, nullptr);
    return n;
  };
  for (int q = 0; q < 4; ++q) {
    const int expected = ink(upright.get(), q % 2, q / 2);
    EXPECT_NEAR(ink(pages[0].get(), q % 2, q / 2), expected, expected / 5 + 20) << "quarter " << q;
  }
}

// Ink in the left half, nothing in the right half; every pixel has the
// colour `rgb`, as when a drawing program keeps the ink colour everywhere
// and draws the shapes with transparency alone.
PixPtr inked_left_half(l_int32 rgb, l_int32 right_alpha) {
  PixPtr pix(pixCreate(20, 10, 32));
  pixSetSpp(pix.get(), 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      l_uint32 v = 0;
      composeRGBAPixel(rgb, rgb, rgb, x < 10 ? 255 : right_alpha, &v);
      pixSetPixel(pix.get(), x, y, v);
    }
  return pix;
}

TEST(PageReader, FillsTransparencySoThatTextStaysVisible) {
  struct Case {
    const char* what;
    l_int32 rgb, right_alpha;
    l_int32 left, right;  // grey level expected in each half
  } cases[] = {
      {"white text on transparent", 255, 0, 255, 0},
      {"black text on transparent", 0, 0, 0, 255},
      {"opaque picture", 200, 255, 200, 200},
  };
  for (const auto& c : cases) {
    auto pages = read_all_pages(encode(inked_left_half(c.rgb, c.right_alpha).get(), IFF_PNG));
    ASSERT_EQ(pages.size(), 1u) << c.what;
    l_int32 r, g, b;
    pixGetRGBPixel(pages[0].get(), 2, 5, &r, &g, &b);
    EXPECT_EQ(r, c.left) << c.what;
    pixGetRGBPixel(pages[0].get(), 17, 5, &r, &g, &b);
    EXPECT_EQ(r, c.right) << c.what;
  }
}

TEST(PageReader, RefusesDamagedAndOversizedPicturesWithAClearMessage) {
  const std::string png = page_one_png();
  PixPtr source = decode(png);
  const std::string jpeg = encode(source.get(), IFF_JFIF_JPEG);
  const std::string bmp = encode(source.get(), IFF_BMP);
  const std::string tiff = encode(source.get(), IFF_TIFF_LZW);

  std::string damaged_png = png;
  for (std::size_t i = png.size() / 2; i < png.size() / 2 + 64; ++i) damaged_png[i] ^= 0x5A;
  std::string damaged_jpeg_header = jpeg;
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      damaged_jpeg_header[i + 4] = 3;  // sample precision 3 bits: no such JPEG
      break;
    }
  std::string rle_bmp = bmp;
  put_le(rle_bmp, 30, 1, 4);  // BI_RLE8
  std::string tiff_bad_data = tiff;
  for (std::size_t i = 16; i < first_ifd(tiff) && i < 2000; ++i) tiff_bad_data[i] = static_cast<char>(0xFF);

  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"zero bytes", "", "为空"},
      {"a few bytes", "\x89PNG\r", "不是可识别的图片"},
      {"text named as a picture", "this is not a picture at all, just words", "不是可识别的图片"},
      {"PDF", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer\n%%EOF\n", "不支持的图片格式"},
      {"GIF", encode(source.get(), IFF_GIF), "不支持的图片格式"},
      {"truncated PNG", png.substr(0, png.size() / 2), "无法解码"},
      {"PNG with damaged data", damaged_png, "无法解码"},
      {"PNG cut inside its header", png.substr(0, 20), "无法读取"},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() * 6 / 10), "截断"},
      {"JPEG with a damaged frame header", damaged_jpeg_header, "已损坏"},
      {"truncated BMP", bmp.substr(0, bmp.size() / 2), "无法解码"},
      {"RLE-compressed BMP", rle_bmp, "RLE"},
      {"truncated TIFF", tiff.substr(0, tiff.size() / 2), "已损坏"},
      {"TIFF with damaged data", tiff_bad_data, "无法解码"},
      {"PNG claiming 40000x40000", png_claiming(png, 40000, 40000), "尺寸过大"},
      {"PNG claiming 30000x30000", png_claiming(png, 30000, 30000), "尺寸过大"},
      {"JPEG claiming 60000x100", jpeg_claiming(jpeg, 60000, 100), "尺寸过大"},
      {"BMP claiming 50000x50000", bmp_claiming(bmp, 50000, 50000), "尺寸过大"},
      {"TIFF claiming 100000x100000", tiff_claiming(tiff, 100000, 100000), "尺寸过大"},
      {"PNG claiming zero width", png_claiming(png, 0, 100), "无"},
  };
  for (const auto& c : cases) {
    try {
      read_all_pages(c.bytes);
      ADD_FAILURE() << c.what << ": decoded";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Files built to cost far more than their size: refused with a clear
// message before a single page is decoded, however many pages they have.
TEST(PageReader, RefusesFilesWhosePagesClaimTooManyPixelsBeforeDecodingAny) {
  // The generator's pages are real: a few small ones decode.
  auto small = read_all_pages(blank_g4_tiff(1000, 700, 3));
  ASSERT_EQ(small.size(), 3u);
  EXPECT_EQ(pixGetWidth(small[2].get()), 1000);
  EXPECT_EQ(pixGetHeight(small[2].get()), 700);
  EXPECT_EQ(pixGetDepth(small[2].get()), 1);

  // 11585x11585 is just inside the bound for one page; eight of them just
  // inside the bound for a file.
  const std::uint32_t side = 11585;
  ASSERT_LE(std::uint64_t{side} * side, limits::kPicturePagePixels);
  ASSERT_LE(8 * std::uint64_t{side} * side, limits::kPictureFilePixels);
  ASSERT_GT(9 * std::uint64_t{side} * side, limits::kPictureFilePixels);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"1000 pages of 16384x16384", blank_g4_tiff(16384, 16384, 1000), "尺寸过大（16384×16384 像素）"},
      {"1000 pages of 8192x8192", blank_g4_tiff(8192, 8192, 1000), "前 17 页共 1140850688 像素"},
      {"9 pages at the page bound", blank_g4_tiff(side, side, 9), "前 9 页"},
      {"1001 small pages", blank_g4_tiff(16, 16, 1001), "超过 1000 页"},
      {"32767x8192 RGBA PNG", blank_rgba_png(32767, 8192), "尺寸过大（32767×8192 像素）"},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.bytes.size(), 2u << 20) << c.what;
    const auto start = std::chrono::steady_clock::now();
    try {
      PageReader reader(c.bytes);
      reader.next();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << c.what;
  }
}

}  // namespace
}  // namespace tavimo::ocr
