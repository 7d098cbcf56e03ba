#include "ocr/ocr_engine.hpp"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/paths.hpp"
#endif

namespace tavimo::ocr {

namespace {

#ifdef _WIN32
// The engine opens its files with the ANSI C library, which cannot name a
// folder with Chinese characters in it: it is handed its data through a
// reader that takes the UTF-8 path it built and opens it with the wide API.
bool read_data_file(const char* utf8_path, std::vector<char>* data) {
  std::ifstream in(to_fs(utf8_path), std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// TESSDATA_PREFIX when set, else share\tessdata of the installation this
// program belongs to (<install>\bin\tavimo-ocr-helper.exe), else tessdata
// beside the program.
std::string data_folder() {
  if (const wchar_t* env = _wgetenv(L"TESSDATA_PREFIX"); env && *env)
    return from_fs(std::filesystem::path(env));
  std::wstring self(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  const std::filesystem::path bin = std::filesystem::path(self).parent_path();
  std::error_code ec;
  if (std::filesystem::is_directory(bin.parent_path() / "share" / "tessdata", ec))
    return from_fs(bin.parent_path() / "share" / "tessdata");
  return from_fs(bin / "tessdata");
}
#endif

int init_engine(tesseract::TessBaseAPI& api) {
#ifdef _WIN32
  const std::string folder = data_folder();
  // With no data in memory (size 0) the first argument is the data folder.
  return api.Init(folder.c_str(), 0, kLanguages, tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr, false,
                  read_data_file);
#else
  // No data path: the engine finds its language data where it was installed
  // (or where TESSDATA_PREFIX says).
  return api.Init(nullptr, kLanguages);
#endif
}

}  // namespace

OcrEngine::OcrEngine(std::optional<int> page_segmentation) : page_segmentation_(page_segmentation) {}

OcrEngine::~OcrEngine() {
  if (api_) api_->End();
}

void OcrEngine::load() {
  if (api_) return;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (init_engine(*api) != 0) {
    api->End();
    throw EngineError(std::string("无法加载 Tesseract 语言数据 ") + kLanguages);
  }
  // Tesseract carries on with the languages it found; we need both.
  std::vector<std::string> loaded;
  api->GetLoadedLanguagesAsVector(&loaded);
  std::string missing;
  for (const char* lang : {"chi_sim", "eng"}) {
    if (std::find(loaded.begin(), loaded.end(), lang) == loaded.end())
      missing += (missing.empty() ? "" : ", ") + std::string(lang);
  }
  if (!missing.empty()) {
    api->End();
    throw EngineError("无法加载 Tesseract 语言数据 " + missing);
  }
  // The library's default layout analysis (one uniform block of text) stays:
  // on rendered Chinese/English pages and real scans it reads better than the
  // automatic layout the command-line tool uses, which splits and reorders
  // lines on pages without resolution information and reads tables column by
  // column (mean character error 0.7% against 2.4% on the pictures of
  // bench/ocr_bench.sh).
  if (page_segmentation_) api->SetPageSegMode(static_cast<tesseract::PageSegMode>(*page_segmentation_));
  api_ = std::move(api);
}

void OcrEngine::begin_picture() {
  if (!api_) return;
  api_->Clear();
  api_->ClearAdaptiveClassifier();
}

std::string OcrEngine::recognize(Pix* page) {
  load();
  api_->SetImage(page);
  std::unique_ptr<char[]> text(api_->GetUTF8Text());
  if (!text) throw EngineError("Tesseract 文字识别失败");
  return std::string(text.get());
}

}  // namespace tavimo::ocr
