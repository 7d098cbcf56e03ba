/*
 * Maps each engine kind to its command-line name and back; any kind other than PP-OCR is named
 * tesseract.
 */
#include "ocr/engine.hpp"

namespace tavimo::ocr {

const char* engine_name(EngineKind kind) { return kind == EngineKind::kPpocr ? "ppocr" : "tesseract"; }

bool parse_engine_name(std::string_view name, EngineKind& kind) {
  if (name == "tesseract") {
    kind = EngineKind::kTesseract;
  } else if (name == "ppocr") {
    kind = EngineKind::kPpocr;
  } else {
    return false;
  }
  return true;
}

}  // namespace tavimo::ocr
