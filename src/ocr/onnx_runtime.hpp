// ONNX Runtime through its C API, from a library loaded at run time (the
// program builds and runs without it; only the PP-OCR engine needs it).
// Every session runs on the calling thread alone: one intra-op and one
// inter-op thread, as the helper process is one of several sharing a machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct OrtApi;
struct OrtEnv;
struct OrtSession;

namespace tavimo::ocr {

class RuntimeLibrary;

// A float tensor: its shape and its values, row-major.
struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};

class OnnxRuntime {
 public:
  // Loads the library at `library` and asks it for the C API version of the
  // headers we were built with (a newer runtime serves older versions).
  // Throws EngineError naming the file when it cannot be loaded, lacks
  // OrtGetApiBase or is too old.
  explicit OnnxRuntime(const std::filesystem::path& library);
  ~OnnxRuntime();
  OnnxRuntime(const OnnxRuntime&) = delete;
  OnnxRuntime& operator=(const OnnxRuntime&) = delete;

  // "1.31.1" or similar.
  std::string version() const;

  class Model {
   public:
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Runs the model on one input tensor and returns its first output.
    // Throws EngineError with the runtime's message on failure.
    Tensor run(const std::vector<std::int64_t>& shape, const float* values) const;

   private:
    friend class OnnxRuntime;
    Model(const OrtApi& api, OrtSession* session, std::string input, std::string output);
    const OrtApi& api_;
    OrtSession* session_;
    std::string input_name_;
    std::string output_name_;
  };

  // Loads the model file. Throws EngineError naming the file on failure.
  std::unique_ptr<Model> load_model(const std::filesystem::path& file) const;

 private:
  std::unique_ptr<RuntimeLibrary> library_;
  const OrtApi* api_ = nullptr;
  OrtEnv* env_ = nullptr;
};

}  // namespace tavimo::ocr
