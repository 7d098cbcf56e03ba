// The descriptor-level file code and the console handlers, built with the
// MinGW cross compiler and run under Wine where it is installed: a long
// target name, a short temporary beside it, inputs that are not regular
// files. Prints "{n} failed".
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/input_file.hpp"
#include "core/output_file.hpp"
#include "core/paths.hpp"
#include "core/termination.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    ++failures;
    std::printf("FAILED: %s\n", what);
  }
}

}  // namespace

int wmain() {
  using namespace tavimo;
  namespace fs = std::filesystem;
  StopEvent stop;
  end_cleanly_on_signals(&stop);
  const fs::path dir = fs::temp_directory_path() / L"tavimo-files-\u6587\u4ef6";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string folder = from_fs(dir);
  const std::string name = join(folder, std::string(200, 'n') + "\xe6\x96\x87.txt");
  try {
    write_output_text_file(name, "a\nb");
    check(read_input_file(name, 100) == "a\r\nb", "text written with CR LF");
    check(check_input_file(name) == 4, "size");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
    check(entries == 1, "no temporary file left");
  } catch (const std::exception& e) {
    check(false, e.what());
  }
  bool refused = false;
  try {
    read_input_file(folder, 100);
  } catch (const std::runtime_error&) {
    refused = true;
  }
  check(refused, "a folder is no input file");
  fs::remove_all(dir);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
