// The PP-OCR engine: PaddleOCR's PP-OCRv4 text detector and line recogniser
// (ONNX models) run by ONNX Runtime on one thread, with the pipeline of
// ppocr_pipeline.hpp around them. Reads simplified and many traditional
// Chinese characters and Latin text, in photos and screenshots as well as
// clean pages.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ocr/engine.hpp"

namespace tavimo::ocr {

class OnnxRuntime;

// The engine's files, all in one folder.
struct PpocrFiles {
  std::filesystem::path library;     // ONNX Runtime
  std::filesystem::path detector;    // text detection model
  std::filesystem::path recogniser;  // line recognition model
  std::filesystem::path dictionary;  // the recogniser's characters

  static PpocrFiles in_folder(const std::filesystem::path& folder);
  // The files that are not there (as given above), in the order above.
  std::vector<std::filesystem::path> missing() const;
};

// "ppocr" beside the running program, where the build and the installation
// put the engine's files.
std::filesystem::path default_ppocr_folder();

class PpocrEngine : public RecognitionEngine {
 public:
  explicit PpocrEngine(PpocrFiles files);
  ~PpocrEngine() override;

  // Throws EngineError naming every missing file, or the part that failed.
  void load() override;
  std::string recognize(Pix* page) override;

 private:
  struct Loaded;
  PpocrFiles files_;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace tavimo::ocr
