// The PP-OCR engine: the pipeline steps on small synthetic data, and the
// engine with the real models (installed by tools/install-ppocr.sh) on
// rendered pictures.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <vector>

#include "ocr/ppocr_engine.hpp"
#include "ocr/ppocr_pipeline.hpp"
#include "ocr_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::ocr {
namespace {

using namespace ppocr;
using testing::TempDir;
namespace fx = testing::ocr_fixtures;

TEST(PpocrPipelineTest, DetectionSizeIsAMultipleOf32WithTheLongerSideAtMost960) {
  struct Case {
    Size picture, expected;
  };
  for (const Case& c : std::vector<Case>{{{640, 480}, {640, 480}},
                                         {{300, 187}, {288, 192}},
                                         {{1920, 1080}, {960, 544}},
                                         {{10, 10}, {32, 32}},
                                         {{4000, 100}, {960, 32}},
                                         {{700, 3000}, {224, 960}}}) {
    Size got = detection_size(c.picture);
    EXPECT_EQ(got.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(got.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
  }
}

// Rows of recogniser output over the classes blank, "a", "b", "中", " ".
struct Ctc {
  std::vector<float> values;
  int steps = 0;
  void step(int best, float space = 0) {
    std::vector<float> row(5, 0.0f);
    row[4] = space;
    row[best] = 0.9f - space;
    values.insert(values.end(), row.begin(), row.end());
    ++steps;
  }
};

TEST(PpocrPipelineTest, CtcCollapsesRepeatsDropsBlanksAndReadsSpacesBetweenLatinLetters) {
  const std::vector<std::string> dictionary = parse_dictionary("a\nb\n中\n");
  ASSERT_EQ(dictionary, (std::vector<std::string>{"a", "b", "中", " "}));
  Ctc ctc;
  ctc.step(1), ctc.step(1), ctc.step(0), ctc.step(1);              // "a" "a": repeat, blank, new "a"
  ctc.step(0, 0.3f), ctc.step(2);                                  // space evidence before "b"
  ctc.step(0, 0.005f), ctc.step(1);                                // too little evidence
  ctc.step(0, 0.3f), ctc.step(3), ctc.step(0, 0.3f), ctc.step(1);  // none next to Chinese
  ctc.step(4), ctc.step(4), ctc.step(2), ctc.step(4);  // the space class itself, once; none at the end
  DecodedLine line = decode_ctc(ctc.values.data(), ctc.steps, 5, dictionary);
  EXPECT_EQ(line.text, "aa ba中a b");
  EXPECT_NEAR(line.score, 0.9, 1e-6);  // the mean over the characters kept

  Ctc blank;
  blank.step(0), blank.step(0);
  DecodedLine empty = decode_ctc(blank.values.data(), blank.steps, 5, dictionary);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.score, 0);
}

// A probability map with value `p` inside the rectangle of centre (cx, cy),
// size w x h, turned by `degrees`.
std::vector<float> map_with_rect(Size size, double cx, double cy, double w, double h, double degrees,
                                 float p) {
  std::vector<float> map(static_cast<std::size_t>(size.width) * size.height, 0.0f);
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
      if (std::abs(u) <= w / 2 && std::abs(v) <= h / 2) map[y * size.width + x] = p;
    }
  }
  return map;
}

TEST(PpocrPipelineTest, BoxesGrowByAreaOverPerimeterAndScaleToThePicture) {
  const Size map_size{160, 96};
  auto map = map_with_rect(map_size, 80, 48, 100, 20, -10, 0.9f);
  // The picture is twice the map's size.
  auto boxes = boxes_from_map(map.data(), map_size, {320, 192}, 1000);
  ASSERT_EQ(boxes.size(), 1u);
  const Quad& b = boxes[0];
  // The region (about 100 x 20 pixels between pixel centres 99 x 19) grows
  // by 99*19*1.5/(2*(99+19)) = 12 on every side, then doubles.
  double width = std::hypot(b[1].x - b[0].x, b[1].y - b[0].y);
  double height = std::hypot(b[3].x - b[0].x, b[3].y - b[0].y);
  EXPECT_NEAR(width, 2 * (99 + 24), 6);
  EXPECT_NEAR(height, 2 * (19 + 24), 6);
  EXPECT_NEAR((b[0].x + b[2].x) / 2, 160, 3);
  EXPECT_NEAR((b[0].y + b[2].y) / 2, 96, 3);
  // Turned by -10 degrees on screen: the right end is higher.
  EXPECT_LT(b[1].y, b[0].y - 20);
  EXPECT_LT(b[0].x, b[3].x);

  // Text-like but too unsure (0.3 < p < 0.6), and a speck: nothing.
  auto faint = map_with_rect(map_size, 80, 48, 100, 20, 0, 0.45f);
  EXPECT_TRUE(boxes_from_map(faint.data(), map_size, {320, 192}, 1000).empty());
  auto speck = map_with_rect(map_size, 80, 48, 2, 2, 0, 0.95f);
  EXPECT_TRUE(boxes_from_map(speck.data(), map_size, {320, 192}, 1000).empty());
}

Quad rect(double x, double y, double w, double h) {
  return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

TEST(PpocrPipelineTest, BoxesReadTopToBottomAndRowsJoinLeftToRight) {
  std::vector<Quad> boxes{rect(300, 104, 80, 30), rect(10, 50, 200, 30), rect(10, 100, 100, 30),
                          rect(150, 98, 80, 30)};
  sort_reading_order(boxes);
  EXPECT_EQ(boxes[0][0].x, 10);
  EXPECT_EQ(boxes[0][0].y, 50);
  std::vector<RecognisedBox> read;
  for (const Quad& q : boxes) read.push_back({q, std::to_string(static_cast<int>(q[0].x))});
  EXPECT_EQ(page_text(read), "10\n10 150 300\n");
  EXPECT_EQ(page_text({}), "");
}

// The engine with the real models beside this build's helper.
PpocrFiles build_files() { return PpocrFiles::in_folder(TAVIMO_PPOCR_BUILD_DIR); }

std::string read_with(PpocrEngine& engine, const std::string& fixture) {
  PixPtr pix = fx::decode(testing::read_file(fx::data_path(fixture)));
  return engine.recognize(pix.get());
}

TEST(PpocrEngineTest, ReadsRenderedChinesePictures) {
  ASSERT_TRUE(build_files().missing().empty()) << "run tools/install-ppocr.sh";
  PpocrEngine engine(build_files());
  // Light text on a red banner; a line turned by 12 degrees; Chinese with
  // English words whose spaces must survive.
  EXPECT_EQ(read_with(engine, "ppocr_banner.png"), "欢迎光临本店全场八折\n");
  EXPECT_EQ(read_with(engine, "ppocr_rotated.png"), "旋转的文字行Rotated 2024\n");
  EXPECT_EQ(read_with(engine, "ppocr_mixed.png"),
            "会议时间Monday morning at nine\n请带上your laptop and charger\n");
  // The page fixtures of the Tesseract tests, grey and without colour.
  EXPECT_EQ(read_with(engine, "page_two.png"), "第二页的内容\nSecond page here\n");
  // A blank picture reads as no text.
  PixPtr blank(pixCreate(200, 100, 8));
  pixSetAll(blank.get());
  EXPECT_EQ(engine.recognize(blank.get()), "");
}

TEST(PpocrEngineTest, MissingFilesAreNamedAndABrokenRuntimeIsReported) {
  TempDir dir;
  PpocrEngine empty(PpocrFiles::in_folder(dir.path()));
  try {
    empty.load();
    ADD_FAILURE() << "loaded without files";
  } catch (const EngineError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("缺少 PP-OCR 识别引擎的文件"), std::string::npos) << message;
    for (const char* name : {"libonnxruntime.so.1", "ch_PP-OCRv4_det_infer.onnx",
                             "ch_PP-OCRv4_rec_infer.onnx", "ppocr_keys_v1.txt"})
      EXPECT_NE(message.find(dir / name), std::string::npos) << message;
  }

  // Everything there, but the runtime is no library.
  PpocrFiles files = PpocrFiles::in_folder(dir.path());
  dir.write("libonnxruntime.so.1", "not a library");
  for (const auto* f : {&files.detector, &files.recogniser, &files.dictionary})
    dir.write(f->filename().string(), "x");
  PpocrEngine broken(files);
  try {
    broken.load();
    ADD_FAILURE() << "loaded a broken runtime";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("无法加载 " + (dir / "libonnxruntime.so.1")), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace tavimo::ocr
