// Drives the COM automation layer alone (no .docx reader, no GUI), so it can
// be built with the MinGW cross compiler. With Word installed,
//   com_driver IN.doc OUT.docx
// converts one document; without arguments it only starts and quits Word.
// Prints "ok" or the error message (UTF-8) and exits 0 or 1.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "word/automation.hpp"

namespace {

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.pop_back();
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    auto word = tavimo::default_word_factory()();
    word->set_visible(false);
    if (argc >= 3) {
      auto document = word->open(utf8(argv[1]));
      document->save_as(utf8(argv[2]), tavimo::kWordFormatDocumentDefault);
      document->close();
    }
    word->quit();
    std::puts("ok");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
