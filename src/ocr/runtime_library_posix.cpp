/*
 * Opens a shared library with dlopen, looks up its symbols with dlsym, and finds the program's
 * folder through the /proc/self/exe link.
 */
#include <dlfcn.h>

#include "core/paths.hpp"
#include "ocr/runtime_library.hpp"

namespace tavimo::ocr {

std::unique_ptr<RuntimeLibrary> RuntimeLibrary::open(const std::filesystem::path& file) {
  // RTLD_LOCAL: its symbols must not stand in for those of our other libraries.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror returns the latest failure's message, or null if there is none.
    const char* why = ::dlerror();
    throw std::runtime_error("无法加载 " + from_fs(file) + (why ? std::string(": ") + why : ""));
  }
  return std::unique_ptr<RuntimeLibrary>(new RuntimeLibrary(handle));
}

void* RuntimeLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::filesystem::path running_program_folder() {
  std::error_code ec;
  // The error_code form does not throw, so a missing /proc gives an empty path.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

}  // namespace tavimo::ocr
