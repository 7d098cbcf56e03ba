// Every broken file and every real picture of the shared corpus through the
// picture job with one session each: nothing crashes or hangs, each file is
// either read or refused with a message naming it, and a refused file
// leaves no text file. Skipped when the corpus is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "ocr/image_job.hpp"
#include "support/temp_dir.hpp"

namespace tavimo {
namespace {

using namespace tavimo::testing;
namespace fs = std::filesystem;

enum class Outcome { kRead, kRefused, kEither };

struct Result {
  std::string error;  // "" when read
  std::string text;
};

// Runs every file of the corpus folder `sub` through one session.
std::map<std::string, Result> run_folder(const std::string& sub) {
  const fs::path dir = fs::path(TAVIMO_CORPUS) / sub;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(from_fs(e.path()));
  std::sort(files.begin(), files.end());

  TempDir out;
  auto session = make_ocr_session({TAVIMO_OCR_HELPER, {}});
  std::map<std::string, Result> results;
  for (const auto& file : files) {
    JobContext ctx;
    std::vector<std::string> log;
    ctx.log = [&](const std::string& line) { log.push_back(line); };
    const std::string name = file_name(file);
    const std::string txt = join(out.path(), stem(name) + ".txt");
    Result r;
    try {
      process_image_file(ctx, *session, file, out.path());
      r.text = read_file(txt);
      EXPECT_EQ(log.size(), 1u) << name;
    } catch (const JobError& e) {
      r.error = e.what();
      EXPECT_NE(r.error.find(file), std::string::npos) << name << ": " << r.error;
      EXPECT_FALSE(fs::exists(to_fs(txt))) << name;
      EXPECT_TRUE(log.empty()) << name;
    }
    results[name] = r;
  }
  return results;
}

void expect_outcomes(const std::map<std::string, Result>& results,
                     const std::map<std::string, Outcome>& expected) {
  for (const auto& [name, r] : results) {
    auto it = expected.find(name);
    const Outcome want = it == expected.end() ? Outcome::kEither : it->second;
    if (want == Outcome::kRead) {
      EXPECT_EQ(r.error, "") << name;
    }
    if (want == Outcome::kRefused) {
      EXPECT_NE(r.error, "") << name << " was read as: " << r.text;
    }
  }
}

bool has(const std::map<std::string, Result>& results, const std::string& name, const std::string& part) {
  auto it = results.find(name);
  return it == results.end() || it->second.text.find(part) != std::string::npos;
}

std::size_t pages(const std::map<std::string, Result>& results, const std::string& name) {
  auto it = results.find(name);
  return it == results.end() ? 0 : std::count(it->second.text.begin(), it->second.text.end(), '\f') + 1;
}

TEST(OcrCorpus, BrokenFilesAreRefusedAloneAndNothingHangs) {
  if (!fs::is_directory(fs::path(TAVIMO_CORPUS) / "bad")) GTEST_SKIP() << "corpus not present";
  auto results = run_folder("bad");
  std::map<std::string, Outcome> expected = {
      {"pillow_truncated_jpeg.jpg", Outcome::kRefused},
      {"pillow_broken.png", Outcome::kRefused},
      {"pillow_broken_data_stream.png", Outcome::kRefused},
      {"pillow_pngtest_bad.png", Outcome::kRefused},
      {"pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", Outcome::kRefused},
      // A photo saved as JPEG under a .png name is still a picture.
      {"dxrs_vpvf42pjbjmb5zjs1nsbb.png", Outcome::kRead},
      // The page chain loops back on itself: read once, then done.
      {"pillow_multipage_single_frame_loop.tiff", Outcome::kRead},
  };
  for (const auto& [name, r] : results) {
    const std::string ext = ascii_lower(extension(name));
    if (ext == ".doc" || ext == ".docx") expected[name] = Outcome::kRefused;
  }
  expect_outcomes(results, expected);
  EXPECT_EQ(pages(results, "pillow_multipage_single_frame_loop.tiff"), 1u);
}

TEST(OcrCorpus, RealPicturesAreRead) {
  if (!fs::is_directory(fs::path(TAVIMO_CORPUS) / "images")) GTEST_SKIP() << "corpus not present";
  auto results = run_folder("images");
  for (const auto& [name, r] : results) EXPECT_EQ(r.error, "") << name;
  EXPECT_TRUE(has(results, "tess_HelloGoogle.tif", "Hello Google"));
  EXPECT_TRUE(has(results, "cnocr_multi-line_cn1.png", "网络支付"));
  EXPECT_TRUE(has(results, "pytess_test_la.png", "test message"));
  EXPECT_TRUE(has(results, "easyocr_chinese.jpg", "Yuyuan"));
  // Stored upside down with EXIF orientation 3.
  EXPECT_TRUE(has(results, "rapid_img_exif_orientation.jpg", "中国人"));
  // White text on a transparent background.
  EXPECT_TRUE(has(results, "rapid_white_font_color_transparent.png", "中国人"));
  // Multi-page TIFFs: every page, in order.
  if (results.count("tika_testTIFF_multipage.tif")) {
    EXPECT_EQ(pages(results, "tika_testTIFF_multipage.tif"), 2u);
    const std::string& t = results["tika_testTIFF_multipage.tif"].text;
    EXPECT_LT(t.find("Page 1"), t.find("Page 2")) << t;
  }
  if (results.count("pillow_total-pages-zero.tif")) {
    EXPECT_EQ(pages(results, "pillow_total-pages-zero.tif"), 3u);
  }
}

}  // namespace
}  // namespace tavimo
