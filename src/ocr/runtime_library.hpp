// A shared library opened at run time (dlopen / LoadLibraryW), for parts the
// program can run without, such as ONNX Runtime. Implemented in
// runtime_library_posix.cpp and runtime_library_win.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tavimo::ocr {

class RuntimeLibrary {
 public:
  // Opens the library at `file` (its own folder is searched for the
  // libraries it needs). Throws std::runtime_error with a Chinese message
  // naming the file and, where the system says, why.
  static std::unique_ptr<RuntimeLibrary> open(const std::filesystem::path& file);

  // The library stays loaded for the rest of the process: libraries with
  // threads of their own (ONNX Runtime) do not survive being unloaded.
  ~RuntimeLibrary() = default;

  // The exported symbol `name`, or null.
  void* symbol(const char* name) const;

 private:
  explicit RuntimeLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The folder of the running executable, or an empty path if unknown.
std::filesystem::path running_program_folder();

}  // namespace tavimo::ocr
