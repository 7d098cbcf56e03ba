// tavimo-batch: converts files like the window does, driven from the command
// line. It uses the window's jobs, run loop and input rules unchanged.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "core/paths.hpp"
#include "core/termination.hpp"
#include "core/utf8.hpp"
#include "inputs/input_list.hpp"
#include "inputs/output_choice.hpp"
#include "ocr/engine.hpp"
#include "runs/jobs.hpp"
#include "runs/run_loop.hpp"
#include "runs/status.hpp"
#include "word/doc_job.hpp"

namespace {

using namespace tavimo;

#ifdef _WIN32
HANDLE console_of(std::FILE* f) { return GetStdHandle(f == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool is_console(std::FILE* f) {
  DWORD mode = 0;
  return GetConsoleMode(console_of(f), &mode) != 0;
}

// A Windows console shows UTF-16 text whatever its code page; pipes and
// files get the UTF-8 bytes, as on other systems.
void write_text(std::FILE* f, const std::string& utf8) {
  if (!is_console(f)) {
    std::fputs(utf8.c_str(), f);
    return;
  }
  std::fflush(f);
  std::wstring w = to_fs(utf8).wstring();
  DWORD written = 0;
  WriteConsoleW(console_of(f), w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
}

// The progress line redraws itself with escape sequences, which a console
// interprets once asked to.
bool terminal_progress() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) && SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// The command line as UTF-8, whatever the ANSI code page (file names with
// Chinese characters must survive).
std::vector<std::string> arguments(int, char**) {
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(from_fs(std::filesystem::path(wargv[i])));
  LocalFree(wargv);
  return args;
}
#else
void write_text(std::FILE* f, const std::string& utf8) { std::fputs(utf8.c_str(), f); }
bool terminal_progress() { return isatty(2) != 0; }
std::vector<std::string> arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }
#endif

const char* const kUsage =
    "用法 (usage):\n"
    "  tavimo-batch word  [--out DIR] [--no-images] PATH...\n"
    "  tavimo-batch image [--out DIR] [--engine tesseract|ppocr] [--helpers N] PATH...\n"
    "\n"
    "PATH 可以是文件或文件夹（文件夹会被递归扫描）。\n"
    "  word   把 .docx/.doc 转为 .txt（默认保存在源文件旁），图片复制到 {名称}_images\n"
    "  image  识别图片文字（chi_sim+eng），默认保存到输入目录下的 \"提取的文本\"\n"
    "  --out DIR     输出到指定文件夹\n"
    "  --no-images   不提取WORD中的图片\n"
    "  --engine E    识别引擎: tesseract（默认）或 ppocr（中文照片、截图更准）\n"
    "  --helpers N   同时识别的进程数（默认按CPU核数和可用内存；1 为逐张识别）\n"
    "  --help        显示此帮助\n"
    "\n"
    "退出码: 0 全部成功, 1 有文件失败、有文件夹无法读取或被停止 (Ctrl-C), 2 用法错误,\n"
    "        128+信号编号 被第二次 Ctrl-C 或信号 (SIGTERM, SIGHUP) 终止\n";

// First Ctrl-C: stop after the file in hand, like the stop button.
StopEvent g_stop;

// What this program prints comes partly from file names and documents, which
// may hold line feeds (a forged log line) or escape sequences (commands to
// the terminal). Every control character, and every byte that is not UTF-8,
// is shown as an escape instead; each log entry stays one line.
std::string printable(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_sequence(text, i, cp);
    if (len == 0) {
      const auto byte = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
      ++i;
      continue;
    }
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      out += cp < 0x80 ? "\\x" : "\\u00";
      out += hex[(cp >> 4) & 0xF];
      out += hex[cp & 0xF];
    } else {
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

// A log entry as printed: escaped, but for the second line every .doc failure
// ends with, which is ours and is shown as a line of its own, as the window
// shows it.
std::string shown(const std::string& text) {
  const std::string hint_line = std::string("\n") + kDocFailureHint;
  if (text.size() > hint_line.size() && text.ends_with(hint_line))
    return printable(std::string_view(text).substr(0, text.size() - hint_line.size())) + hint_line;
  return printable(text);
}

int usage_error(const std::string& what) {
  if (!what.empty()) write_text(stderr, "tavimo-batch: " + printable(what) + "\n\n");
  write_text(stderr, kUsage);
  return 2;
}

// Log lines on stdout/stderr, and a one-line progress display on a terminal.
class Console {
 public:
  Console() : progress_on_(terminal_progress()) {}
  void line(const std::string& text, bool is_error) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_progress();
    std::FILE* out = is_error ? stderr : stdout;
    write_text(out, format_log_line(shown(text), is_error));
    std::fflush(out);
    if (is_error) ++errors_;
    draw_progress();
  }
  void status(const std::string& message) {
    if (!progress_on_ || message.rfind("处理文件 ", 0) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = printable(message);
    draw_progress();
  }
  // A warning of the program's own on stderr, outside the run's log.
  void warning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_progress();
    std::fprintf(stderr, "tavimo-batch: %s\n", printable(text).c_str());
    std::fflush(stderr);
    ++errors_;
    draw_progress();
  }
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_progress();
    progress_.clear();
  }
  int errors() const { return errors_; }

 private:
  void clear_progress() {
    if (progress_on_ && !progress_.empty()) std::fputs("\r\033[K", stderr);
  }
  void draw_progress() {
    if (progress_on_ && !progress_.empty()) {
      write_text(stderr, "\r" + progress_);
      std::fflush(stderr);
    }
  }
  std::mutex mutex_;
  bool progress_on_;
  std::string progress_;
  int errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // A second Ctrl-C, a hang-up or a kill ends the program at once, but ends
  // a running converter and removes scratch and temporary files first.
  end_cleanly_on_signals(&g_stop);
  std::vector<std::string> args = arguments(argc, argv);
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      write_text(stdout, kUsage);
      return 0;
    }
  if (args.empty()) return usage_error("");
  const std::string tab = args[0];
  if (tab != "word" && tab != "image") return usage_error("未知的类型 (unknown kind): " + tab);
  const bool is_word = tab == "word";

  std::string out;
  bool have_out = false, images = true, options_done = false;
  OcrEngineKind engine = OcrEngineKind::kTesseract;
  int helpers = 0;
  std::vector<std::string> inputs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--out") {
      if (++i >= args.size() || args[i].empty()) return usage_error("--out 需要一个文件夹 (needs a folder)");
      out = args[i];
      have_out = true;
    } else if (!options_done && a.rfind("--out=", 0) == 0) {
      out = a.substr(6);
      if (out.empty()) return usage_error("--out 需要一个文件夹 (needs a folder)");
      have_out = true;
    } else if (!options_done && !is_word && (a == "--engine" || a.rfind("--engine=", 0) == 0)) {
      std::string name;
      if (a == "--engine") {
        if (++i >= args.size())
          return usage_error("--engine 需要 tesseract 或 ppocr (needs tesseract or ppocr)");
        name = args[i];
      } else {
        name = a.substr(9);
      }
      if (!ocr::parse_engine_name(name, engine))
        return usage_error("未知的识别引擎 (unknown engine): " + name + "（tesseract 或 ppocr）");
    } else if (!options_done && !is_word && (a == "--helpers" || a.rfind("--helpers=", 0) == 0)) {
      std::string n;
      if (a == "--helpers") {
        if (++i >= args.size()) return usage_error("--helpers 需要一个数字 (needs a number)");
        n = args[i];
      } else {
        n = a.substr(10);
      }
      if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) < 1)
        return usage_error("--helpers 需要一个正整数 (needs a whole number from 1): " + n);
      helpers = std::stoi(n);
    } else if (!options_done && is_word && a == "--no-images") {
      images = false;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      return usage_error("未知选项 (unknown option): " + a);
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty()) return usage_error("没有给出文件或文件夹 (no PATH given)");

  // The same filtering as a drop onto the tab's list, except that paths are
  // taken exactly as given (a leading blank is part of a file name here), and
  // folders that cannot be listed are reported rather than skipped unseen.
  Console console;
  KindTest kind = is_word ? &is_word_kind : &is_image_kind;
  std::vector<std::string> unlistable;
  InputList list;
  list.append(collect_given(inputs, kind, unlistable), kind);
  for (const std::string& folder : unlistable)
    console.warning("无法读取文件夹，已跳过 (cannot list folder, skipped): " + folder);
  if (list.empty()) {
    if (!unlistable.empty()) return 1;
    return usage_error(is_word ? "没有找到WORD文件 (no .doc/.docx found)"
                               : "没有找到图片文件 (no pictures found)");
  }

  std::string choice = have_out ? out : std::string();
  if (!is_word && choice.empty()) choice = image_automatic_folder(list.paths());

  std::atomic<bool> extract_images{images};
  JobContext ctx;
  ctx.log = [&](const std::string& line) { console.line(line, false); };
  ctx.stop = &g_stop;  // the picture job never reads it
  ctx.extract_images = &extract_images;
  RunOutputs outputs;  // no file of this run replaces another's output
  ctx.outputs = &outputs;
  ctx.ocr_engine = engine;
  RunReporter report;
  report.status = [&](const std::string& m, std::optional<double>) { console.status(m); };
  report.log = [&](const std::string& text, bool is_error) { console.line(text, is_error); };

  const RunKind& run = is_word ? kWordRun : kImageRun;
  RunResult result;
  try {
    FileJob job = real_jobs(helpers).for_run(run)(ctx, choice, list.paths());
    result = run_batch(run, list.paths(), choice, g_stop, job, report);
  } catch (const std::exception& e) {
    result = run_broken_off(choice, e.what(), report);
  }
  console.finish();
  return result.outcome == RunOutcome::finished && result.failed == 0 && console.errors() == 0 ? 0 : 1;
}
