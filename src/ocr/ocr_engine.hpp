// One Tesseract engine reading simplified Chinese and English, loaded once
// and reused for picture after picture. Used inside the helper process
// (tavimo-ocr-helper) and by measurement tools; nothing here starts threads
// or touches files other than the language data.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ocr/engine.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace tavimo::ocr {

// The languages every picture is read with; both data sets must be installed.
inline constexpr const char* kLanguages = "chi_sim+eng";

// Text placed between the texts of a file's pages, as Tesseract's own
// command-line tool does.
inline constexpr const char* kPageSeparator = "\f";

// Its EngineError's what() is a fallback text; the engine's own messages
// (printed while it failed) say more.
class OcrEngine : public RecognitionEngine {
 public:
  // `page_segmentation` overrides the engine's default layout analysis
  // (a tesseract::PageSegMode value); measurement tools only.
  explicit OcrEngine(std::optional<int> page_segmentation = std::nullopt);
  ~OcrEngine() override;
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // Loads the language data unless already loaded. Throws EngineError when
  // the engine cannot start or either language is missing; the next call
  // tries again from scratch.
  void load() override;

  // Starts a new picture: forgets everything learnt from the previous one,
  // so each picture reads as it would with a freshly loaded engine.
  void begin_picture() override;

  // Recognised text of one page (UTF-8, each line ended by a line feed, ""
  // for a page without text). Loads the engine first if needed.
  std::string recognize(Pix* page) override;

 private:
  std::optional<int> page_segmentation_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace tavimo::ocr
