#include "ocr/ocr_engine.hpp"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <vector>

namespace tavimo::ocr {

OcrEngine::OcrEngine(std::optional<int> page_segmentation) : page_segmentation_(page_segmentation) {}

OcrEngine::~OcrEngine() {
  if (api_) api_->End();
}

void OcrEngine::load() {
  if (api_) return;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // No data path: the engine finds its language data where it was installed
  // (or where TESSDATA_PREFIX says).
  if (api->Init(nullptr, kLanguages) != 0) {
    api->End();
    throw EngineError(std::string("无法加载 Tesseract 语言数据 ") + kLanguages);
  }
  // Tesseract carries on with the languages it found; we need both.
  std::vector<std::string> loaded;
  api->GetLoadedLanguagesAsVector(&loaded);
  std::string missing;
  for (const char* lang : {"chi_sim", "eng"}) {
    if (std::find(loaded.begin(), loaded.end(), lang) == loaded.end())
      missing += (missing.empty() ? "" : ", ") + std::string(lang);
  }
  if (!missing.empty()) {
    api->End();
    throw EngineError("无法加载 Tesseract 语言数据 " + missing);
  }
  // The library's default layout analysis (one uniform block of text) stays:
  // on rendered Chinese/English pages and real scans it reads better than the
  // automatic layout the command-line tool uses, which splits and reorders
  // lines on pages without resolution information and reads tables column by
  // column (mean character error 0.7% against 2.4% on the pictures of
  // bench/ocr_bench.sh).
  if (page_segmentation_) api->SetPageSegMode(static_cast<tesseract::PageSegMode>(*page_segmentation_));
  api_ = std::move(api);
}

void OcrEngine::begin_picture() {
  if (!api_) return;
  api_->Clear();
  api_->ClearAdaptiveClassifier();
}

std::string OcrEngine::recognize(Pix* page) {
  load();
  api_->SetImage(page);
  std::unique_ptr<char[]> text(api_->GetUTF8Text());
  if (!text) throw EngineError("Tesseract 文字识别失败");
  return std::string(text.get());
}

}  // namespace tavimo::ocr
