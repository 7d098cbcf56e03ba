// Exercises the Windows side of loading a library at run time (built by the
// MinGW cross compiler, with the ONNX Runtime wrapper; run under Wine where
// it is installed): a system library loads by its full path and gives its
// symbols, and a missing runtime fails with a message naming the file.

#include <windows.h>

#include <cstdio>
#include <string>

#include "ocr/engine.hpp"
#include "ocr/onnx_runtime.hpp"
#include "ocr/runtime_library.hpp"

using namespace tavimo::ocr;

int wmain() {
  int failed = 0, passed = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    (ok ? passed : failed)++;
  };
  check(!running_program_folder().empty(), "the program knows its folder");

  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  try {
    auto kernel = RuntimeLibrary::open(std::filesystem::path(system) / L"kernel32.dll");
    check(kernel->symbol("GetTickCount") != nullptr, "a symbol of kernel32.dll");
    check(kernel->symbol("NoSuchFunction") == nullptr, "no symbol for a name it lacks");
  } catch (const std::exception& e) {
    check(false, std::string("load kernel32.dll: ") + e.what());
  }

  try {
    OnnxRuntime runtime{running_program_folder() / L"no-such-onnxruntime.dll"};
    check(false, "a missing runtime fails");
  } catch (const EngineError& e) {
    check(std::string(e.what()).find("no-such-onnxruntime.dll") != std::string::npos,
          std::string("named: ") + e.what());
  }
  std::printf("%d failed (%d passed)\n", failed, passed);
  return failed ? 1 : 0;
}
