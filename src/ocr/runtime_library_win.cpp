#include <windows.h>

#include "core/paths.hpp"
#include "ocr/runtime_library.hpp"

namespace tavimo::ocr {

std::unique_ptr<RuntimeLibrary> RuntimeLibrary::open(const std::filesystem::path& file) {
  // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH makes the DLLs it
  // needs come from its own folder first.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    DWORD code = GetLastError();
    std::string why;
    if (code == ERROR_MOD_NOT_FOUND && std::filesystem::exists(file)) {
      // The file is there, so a library it needs is not: for ONNX Runtime
      // that is Microsoft's C++ runtime, which a clean Windows may lack.
      why = "（缺少它需要的 DLL，例如 Microsoft Visual C++ 2015-2022 运行库 VCRUNTIME140.dll、MSVCP140.dll）";
    } else {
      why = "（错误代码 " + std::to_string(code) + "）";
    }
    throw std::runtime_error("无法加载 " + from_fs(file) + why);
  }
  return std::unique_ptr<RuntimeLibrary>(new RuntimeLibrary(module));
}

void* RuntimeLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::filesystem::path running_program_folder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      return std::filesystem::path(self).parent_path();
    }
    self.resize(self.size() * 2);
  }
}

}  // namespace tavimo::ocr
