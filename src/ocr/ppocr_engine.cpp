/*
 * Runs the PP-OCR pipeline on one page. A detection model finds text boxes, each box is cut out
 * and read by a recognition model, and the kept lines are joined into the page's text. All files
 * are looked up in one folder. The runtime, both models and the dictionary are loaded together on
 * the first recognize call and kept for the engine's life.
 */
#include "ocr/ppocr_engine.hpp"

#include <leptonica/allheaders.h>

#include <fstream>
#include <sstream>

#include "core/limits.hpp"
#include "core/paths.hpp"
#include "ocr/onnx_runtime.hpp"
#include "ocr/ppocr_pipeline.hpp"
#include "ocr/runtime_library.hpp"

namespace tavimo::ocr {

PpocrFiles PpocrFiles::in_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
  const char* library = "onnxruntime.dll";
#else
  const char* library = "libonnxruntime.so.1";
#endif
  return {folder / library, folder / "ch_PP-OCRv4_det_infer.onnx", folder / "ch_PP-OCRv4_rec_infer.onnx",
          folder / "ppocr_keys_v1.txt"};
}

std::vector<std::filesystem::path> PpocrFiles::missing() const {
  std::vector<std::filesystem::path> missing;
  // A path counts as missing when it is absent, is not a regular file or cannot be examined; the
  // error_code form keeps that from throwing.
  for (const auto* file : {&library, &detector, &recogniser, &dictionary}) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file, ec)) missing.push_back(*file);
  }
  return missing;
}

std::filesystem::path default_ppocr_folder() { return running_program_folder() / "ppocr"; }

// Members are destroyed in reverse order, so recogniser and detector go before runtime, also when
// a partly filled Loaded is dropped by a throw in load.
struct PpocrEngine::Loaded {
  std::unique_ptr<OnnxRuntime> runtime;
  std::unique_ptr<OnnxRuntime::Model> detector;
  std::unique_ptr<OnnxRuntime::Model> recogniser;
  std::vector<std::string> dictionary;
};

PpocrEngine::PpocrEngine(PpocrFiles files) : files_(std::move(files)) {}

PpocrEngine::~PpocrEngine() {
  // Models go before the runtime that made them.
  if (loaded_) {
    loaded_->detector.reset();
    loaded_->recogniser.reset();
  }
}

void PpocrEngine::load() {
  // loaded_ is set only at the very end, so a load that throws leaves it null and the next call
  // starts again from the file check.
  if (loaded_) return;
  auto missing = files_.missing();
  if (!missing.empty()) {
    std::string names;
    // Names every missing file in one message, separated by commas.
    for (const auto& f : missing) names += (names.empty() ? "" : ", ") + from_fs(f);
    throw EngineError("缺少 PP-OCR 识别引擎的文件: " + names);
  }
  auto loaded = std::make_unique<Loaded>();
  loaded->runtime = std::make_unique<OnnxRuntime>(files_.library);
  loaded->detector = loaded->runtime->load_model(files_.detector);
  loaded->recogniser = loaded->runtime->load_model(files_.recogniser);
  std::ifstream in(files_.dictionary, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves `in` failed, so parse_dictionary only ever sees text that
  // was read.
  if (!in) throw EngineError("无法读取 PP-OCR 字典 " + from_fs(files_.dictionary));
  loaded->dictionary = ppocr::parse_dictionary(text.str());
  loaded_ = std::move(loaded);
}

std::string PpocrEngine::recognize(Pix* page) {
  using namespace ppocr;
  // The first call loads everything; a missing or unloadable file makes recognize throw
  // EngineError from here.
  load();
  const Size picture{pixGetWidth(page), pixGetHeight(page)};
  const Size scaled = detection_size(picture);
  std::vector<Quad> boxes;
  {
    std::vector<float> input = detection_input(page, scaled);
    // The map must have four dimensions with the scaled height and width, because boxes_from_map
    // is given only `scaled` to read it by.
    Tensor map = loaded_->detector->run({1, 3, scaled.height, scaled.width}, input.data());
    if (map.shape.size() != 4 || map.shape[2] != scaled.height || map.shape[3] != scaled.width)
      throw EngineError("PP-OCR 文字检测模型的输出不符合预期");
    boxes = boxes_from_map(map.values.data(), scaled, picture, limits::kMaxTextBoxes);
  }
  sort_reading_order(boxes);

  // Converted once, so every box is cut from the same RGB copy.
  const Rgb rgb = to_rgb(page);
  std::vector<RecognisedBox> lines;
  for (const Quad& box : boxes) {
    LineInput line = line_input(rgb, box, limits::kMaxLineWidth);
    // Each line has its own width from line_input and the fixed height kLineHeight.
    Tensor out = loaded_->recogniser->run({1, 3, kLineHeight, line.width}, line.values.data());
    if (out.shape.size() != 3) throw EngineError("PP-OCR 文字识别模型的输出不符合预期");
    // The second and third output dimensions are passed as the two sizes decode_ctc reads the
    // values by; the first is not checked.
    DecodedLine decoded = decode_ctc(out.values.data(), static_cast<int>(out.shape[1]),
                                     static_cast<int>(out.shape[2]), loaded_->dictionary);
    // Empty lines and lines scoring below kMinLineScore are dropped, so page_text sees only the
    // boxes that are kept, with their text.
    if (decoded.score < kMinLineScore || decoded.text.empty()) continue;
    lines.push_back({box, std::move(decoded.text)});
  }
  return page_text(lines);
}

}  // namespace tavimo::ocr
