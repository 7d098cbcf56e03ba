/*
 * Wraps ONNX Runtime's C API behind two owning types: OnnxRuntime opens the library, fetches the
 * function table and creates one environment, and load_model turns a model file into a Model that
 * keeps the session and the names of its first input and output. Every C call returns a status,
 * and check turns a failed one into an EngineError. Each runtime object is held by a unique_ptr
 * with its own release function, so a throw partway through leaks nothing. A Model calls through
 * the same function table, also in its destructor, and PpocrEngine releases its models before the
 * runtime.
 */
#include "ocr/onnx_runtime.hpp"

#if defined(_WIN32) && !defined(_MSC_VER)
// The header blanks Microsoft's code-analysis annotations for other
// compilers but one, which it uses on Windows only, and spells the calling
// convention the Microsoft way.
#ifndef _Return_type_success_
#define _Return_type_success_(expr)
#endif
#ifndef _stdcall
#define _stdcall __stdcall
#endif
#endif
#include <onnxruntime_c_api.h>

#include "core/paths.hpp"
#include "ocr/engine.hpp"
#include "ocr/runtime_library.hpp"

namespace tavimo::ocr {

namespace {

// Turns a failed call into EngineError("{context}: {runtime's message}").
void check(const OrtApi& api, OrtStatus* status, const std::string& context) {
  // A null status is the runtime's success result. A non-null one is owned here and is released
  // after its message is copied, before the throw.
  if (!status) return;
  std::string message = api.GetErrorMessage(status);
  api.ReleaseStatus(status);
  throw EngineError(context + ": " + message);
}

}  // namespace

OnnxRuntime::OnnxRuntime(const std::filesystem::path& library) {
  // Any exception from opening the library becomes an EngineError carrying the same message.
  try {
    library_ = RuntimeLibrary::open(library);
  } catch (const std::exception& e) {
    throw EngineError(e.what());
  }
  using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
  // Every other runtime function is reached through the table that this one exported entry point
  // returns.
  auto get_base = reinterpret_cast<GetApiBase>(library_->symbol("OrtGetApiBase"));
  if (!get_base) throw EngineError(from_fs(library) + " 不是 ONNX Runtime 库（没有 OrtGetApiBase）");
  const OrtApiBase* base = get_base();
  // GetApi returns null when the library cannot serve ORT_API_VERSION, the version of the headers
  // compiled against.
  api_ = base->GetApi(ORT_API_VERSION);
  if (!api_)
    throw EngineError(from_fs(library) + " 的 ONNX Runtime 版本 " + base->GetVersionString() +
                      " 过旧，需要 1." + std::to_string(ORT_API_VERSION) + " 或更新");
  // If CreateEnv fails the constructor throws, so the destructor never runs, and library_ still
  // closes the library through its own destructor.
  check(*api_, api_->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "tavimo", &env_), "无法启动 ONNX Runtime");
}

OnnxRuntime::~OnnxRuntime() {
  // env_ becomes non-null only after api_ was set, so api_ is valid here.
  if (env_) api_->ReleaseEnv(env_);
}

std::string OnnxRuntime::version() const {
  using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
  // The constructor already proved this symbol exists, so it is not checked again.
  auto get_base = reinterpret_cast<GetApiBase>(library_->symbol("OrtGetApiBase"));
  return get_base()->GetVersionString();
}

std::unique_ptr<OnnxRuntime::Model> OnnxRuntime::load_model(const std::filesystem::path& file) const {
  const OrtApi& api = *api_;
  // Every failure while loading reports this context, which names the file.
  const std::string context = "无法加载模型 " + from_fs(file);
  OrtSessionOptions* options = nullptr;
  check(api, api.CreateSessionOptions(&options), context);
  // Released when this function returns or throws, after CreateSession has used it.
  std::unique_ptr<OrtSessionOptions, void (*)(OrtSessionOptions*)> options_owner(options,
                                                                                 api.ReleaseSessionOptions);
  check(api, api.SetIntraOpNumThreads(options, 1), context);
  check(api, api.SetInterOpNumThreads(options, 1), context);
  check(api, api.SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL), context);
  OrtSession* session = nullptr;
  // file.c_str() gives the path's native string, wide on Windows, which is the form CreateSession
  // takes on each platform.
  check(api, api.CreateSession(env_, file.c_str(), options, &session), context);
  // Held here while the names are read, so a failure there releases the session; release() hands
  // it to the Model at the end.
  std::unique_ptr<OrtSession, void (*)(OrtSession*)> session_owner(session, api.ReleaseSession);

  OrtAllocator* allocator = nullptr;
  check(api, api.GetAllocatorWithDefaultOptions(&allocator), context);
  // Reads the name at index 0 only, so a model is always run through its first input and first
  // output.
  auto name_of = [&](bool input) {
    char* name = nullptr;
    check(api,
          input ? api.SessionGetInputName(session, 0, allocator, &name)
                : api.SessionGetOutputName(session, 0, allocator, &name),
          context);
    std::string result(name);
    // The name is copied before it is freed. A failure to free is released and dropped rather than
    // thrown, since the copy already exists.
    if (OrtStatus* freed = api.AllocatorFree(allocator, name)) api.ReleaseStatus(freed);
    return result;
  };
  std::string input = name_of(true);
  std::string output = name_of(false);
  return std::unique_ptr<Model>(new Model(api, session_owner.release(), std::move(input), std::move(output)));
}

OnnxRuntime::Model::Model(const OrtApi& api, OrtSession* session, std::string input, std::string output)
    : api_(api), session_(session), input_name_(std::move(input)), output_name_(std::move(output)) {}

OnnxRuntime::Model::~Model() { api_.ReleaseSession(session_); }

Tensor OnnxRuntime::Model::run(const std::vector<std::int64_t>& shape, const float* values) const {
  const OrtApi& api = api_;
  const char* context = "ONNX Runtime 运行模型失败";
  // count is the product of all dimensions. For example, {1, 3, 4, 5} gives 60 floats, so 240
  // bytes are passed below; an empty shape gives 1.
  std::size_t count = 1;
  for (auto d : shape) count *= static_cast<std::size_t>(d);

  OrtMemoryInfo* memory = nullptr;
  // Describes CPU memory so the runtime can wrap the caller's buffer as the input tensor.
  check(api, api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory), context);
  std::unique_ptr<OrtMemoryInfo, void (*)(OrtMemoryInfo*)> memory_owner(memory, api.ReleaseMemoryInfo);
  OrtValue* input = nullptr;
  // The tensor points at `values` without copying them, so the buffer must stay valid until Run
  // returns; the C API takes a non-const pointer.
  check(api,
        api.CreateTensorWithDataAsOrtValue(memory, const_cast<float*>(values), count * sizeof(float),
                                           shape.data(), shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                           &input),
        context);
  std::unique_ptr<OrtValue, void (*)(OrtValue*)> input_owner(input, api.ReleaseValue);

  const char* input_name = input_name_.c_str();
  const char* output_name = output_name_.c_str();
  OrtValue* output = nullptr;
  // Null run options, with one input and one output matched by the names read in load_model. The
  // runtime allocates `output`, which is owned from the next line on.
  check(api, api.Run(session_, nullptr, &input_name, &input, 1, &output_name, 1, &output), context);
  std::unique_ptr<OrtValue, void (*)(OrtValue*)> output_owner(output, api.ReleaseValue);

  OrtTensorTypeAndShapeInfo* info = nullptr;
  check(api, api.GetTensorTypeAndShape(output, &info), context);
  std::unique_ptr<OrtTensorTypeAndShapeInfo, void (*)(OrtTensorTypeAndShapeInfo*)> info_owner(
      info, api.ReleaseTensorTypeAndShapeInfo);
  // The dimension count comes first, so result.shape can be sized before GetDimensions writes into
  // it.
  std::size_t dims = 0;
  check(api, api.GetDimensionsCount(info, &dims), context);
  Tensor result;
  result.shape.resize(dims);
  check(api, api.GetDimensions(info, result.shape.data(), dims), context);
  std::size_t elements = 0;
  // The product of those dimensions, which is the number of floats copied below.
  check(api, api.GetTensorShapeElementCount(info, &elements), context);
  float* data = nullptr;
  check(api, api.GetTensorMutableData(output, reinterpret_cast<void**>(&data)), context);
  // The values are copied out before the owners release the output at return.
  result.values.assign(data, data + elements);
  return result;
}

}  // namespace tavimo::ocr
