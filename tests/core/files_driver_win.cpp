// The descriptor-level file code and the console handlers, built with the
// MinGW cross compiler and run under Wine where it is installed: a long
// target name, a short temporary beside it, inputs that are not regular
// files, paths past MAX_PATH. Prints "{n} failed".
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
  // Past MAX_PATH: folders made, a text file written and read back, and the
  // name shown in its usual form. (MinGW's directory iterator takes no
  // extended-length path: the program lists folders with its own code.)
  try {
    std::vector<std::string> levels{folder};
    for (int i = 0; i < 5; ++i)
      levels.push_back(join(levels.back(), std::string(60, static_cast<char>('a' + i)) + "\xe7\x9b\xae"));
    const std::string long_name = join(levels.back(), "\xe9\x95\xbf.txt");
    check(to_fs(long_name).wstring().size() > 300, "the long path is long");
    check(from_fs(to_fs(long_name)) == long_name, "a long name comes back in its usual form");
    fs::create_directories(to_fs(levels.back()));
    write_output_text_file(long_name, "long\n");
    check(read_input_file(long_name, 100) == "long\r\n", "a file past MAX_PATH written and read");
    check(check_input_file(long_name) == 6, "size past MAX_PATH");
    check(fs::remove(to_fs(long_name)), "a file past MAX_PATH removed");
    while (levels.size() > 1) {
      check(fs::remove(to_fs(levels.back())), "a folder past MAX_PATH removed");
      levels.pop_back();
    }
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
