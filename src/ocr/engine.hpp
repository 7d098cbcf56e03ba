// The face every recognition engine shows the helper process: load once,
// then recognise one decoded picture after another and return its text.
// Tesseract (ocr_engine.hpp) and PP-OCR (ppocr_engine.hpp) sit behind it, so
// both share the helper, its bounds on bad input and the picture job's rules.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/job.hpp"

struct Pix;

namespace tavimo::ocr {

// The engine could not be loaded or failed on a page. what() is a readable
// Chinese message (for a missing part, naming what is missing).
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which engine a run reads its pictures with.
using EngineKind = OcrEngineKind;

// The variable in the helper's environment that names its engine (set by
// the program for every helper it starts).
inline constexpr const char* kEngineVariable = "TAVIMO_OCR_ENGINE";

// "tesseract" / "ppocr": the names used on command lines and in the helper's
// arguments. parse_engine_name() returns false for any other name.
const char* engine_name(EngineKind kind);
bool parse_engine_name(std::string_view name, EngineKind& kind);

class RecognitionEngine {
 public:
  virtual ~RecognitionEngine() = default;

  // Loads models or language data unless already loaded. Throws EngineError
  // when the engine cannot start; the next call tries again from scratch.
  virtual void load() = 0;

  // Starts a new picture: nothing learnt from the previous one carries over.
  virtual void begin_picture() {}

  // Recognised text of one page (UTF-8, each line ended by a line feed, ""
  // for a page without text). Loads the engine first if needed.
  virtual std::string recognize(Pix* page) = 0;
};

}  // namespace tavimo::ocr
