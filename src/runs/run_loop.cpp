/*
 * Holds the two run kinds' message texts and the batch loop around a per-file job. run_batch
 * creates the output folder when the kind needs it, then runs the job on each path until a stop is
 * requested. It counts failures, sends status and log lines to the reporter, and returns a
 * RunResult. run_broken_off builds the result for a run that failed outside that loop. closing_box
 * turns either result into the final dialog, and fill puts the numbers and folder into the texts.
 */
#include "runs/run_loop.hpp"

#include <ctime>
#include <filesystem>

#include "core/machine.hpp"
#include "core/paths.hpp"
#include "runs/status.hpp"

namespace tavimo {

const RunKind kWordRun{
    "word",
    false,
    "所有WORD文件已处理完成",
    "已停止：未继续处理剩余文件。",
    "所有WORD文件已处理完成",
    "WORD文件已处理完成，但有 {failed} 个文件处理失败（共 {count} 个）",
    "已停止：未继续处理剩余文件。已处理的 {count} 个文件中有 {failed} 个处理失败。",
    "WORD文件已处理完成，但有 {failed} 个文件处理失败（共 {count} 个）。\n失败原因见日志中的红色错误行。",
    "已停止处理（当前文件处理完成后停止）。\n已处理的 {count} 个文件中有 {failed} "
    "个处理失败，失败原因见日志中的红色错误行。",
    1,
};
const RunKind kImageRun{
    "image",
    true,
    "所有图片文字已提取完成，保存在: {folder}",
    "已停止：未继续处理剩余文件。当前输出目录: {folder}",
    "所有图片文字已提取完成，保存在:\n{folder}",
    "图片文字已提取完成，但有 {failed} 张图片处理失败（共 {count} 张），保存在: {folder}",
    "已停止：未继续处理剩余文件。已处理的 {count} 张图片中有 {failed} 张处理失败。当前输出目录: {folder}",
    "图片文字已提取完成，但有 {failed} 张图片处理失败（共 {count} "
    "张）。\n失败原因见日志中的红色错误行。\n保存在:\n{folder}",
    "已停止处理（当前文件处理完成后停止）。\n已处理的 {count} 张图片中有 {failed} "
    "张处理失败，失败原因见日志中的红色错误行。",
    0,
};

namespace {

// The texts both tabs share.
constexpr const char* kFinishedStatus = "所有文件处理完成";
constexpr const char* kFailedStatus = "处理完成，{failed} 个文件失败（共 {count} 个）";
constexpr const char* kStoppedStatus = "已停止";
constexpr const char* kStoppedFailedStatus = "已停止，{failed} 个文件失败（已处理 {count} 个）";
constexpr const char* kStoppedBoxText = "已停止处理（当前文件处理完成后停止）。";
constexpr const char* kBrokenOffLine = "处理过程中出错: ";
constexpr const char* kBrokenOffStatus = "处理出错";
constexpr const char* kBrokenOffBoxText = "处理过程中出错:\n";

// Fills "{folder}", "{failed}" and "{count}" in one pass, so a folder name
// that itself reads "{failed}" stays as it is.
std::string fill(const char* text, const RunResult& r) {
  std::string out;
  const std::string_view t(text);
  // Any text that is not one of the three keys is copied byte by byte. With processed = 7, "共
  // {count} 个" becomes "共 7 个".
  for (std::size_t i = 0; i < t.size();) {
    auto at = [&](std::string_view key) { return t.compare(i, key.size(), key) == 0; };
    if (at("{folder}")) {
      out += r.folder;
      // The step sizes 8, 8 and 7 are the lengths of the three keys.
      i += 8;
    } else if (at("{failed}")) {
      out += std::to_string(r.failed);
      i += 8;
    } else if (at("{count}")) {
      out += std::to_string(r.processed);
      i += 7;
    } else {
      out += t[i++];
    }
  }
  return out;
}

}  // namespace

ClosingBox closing_box(const RunKind& kind, const RunResult& r) {
  const bool failures = r.failed > 0;
  // The error outcome, and any value not listed, falls through to the error box below.
  switch (r.outcome) {
    case RunOutcome::finished:
      if (failures) return {"警告", fill(kind.failed_box_text, r), "warning"};
      return {"成功", fill(kind.finished_box_text, r), "info"};
    case RunOutcome::stopped:
      if (failures) return {"已停止", fill(kind.stopped_failed_box_text, r), "warning"};
      // A stop with no failures uses the shared text, which has no placeholders.
      return {"已停止", kStoppedBoxText, "info"};
    case RunOutcome::folder_failed:
      return {"错误", "无法创建输出目录:\n" + r.folder, "error"};
    case RunOutcome::error:
      break;
  }
  return {"错误", kBrokenOffBoxText + r.error, "error"};
}

std::string format_log_line(const std::string& text, bool is_error) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The reentrant forms of localtime fill a local struct rather than a shared one.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[16];
  // HH:MM:SS needs 9 bytes including the terminator, which 16 covers.
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::string line = "[";
  line += stamp;
  line += is_error ? "] [错误] " : "] ";
  line += text;
  line += '\n';
  return line;
}

RunResult run_batch(const RunKind& kind, const std::vector<std::string>& paths,
                    const std::string& output_choice, const StopEvent& stop, const FileJob& job,
                    const RunReporter& report) {
  RunResult r;
  // An empty choice keeps the folder empty, which means the output goes beside each source file.
  r.folder = output_choice.empty() ? std::string() : absolute_form(output_choice);
  if (kind.creates_output_folder) {
    std::error_code ec;
    // Because of the error_code overload, a failure is reported through ec rather than thrown. An
    // existing folder is not an error, and is_dir catches a path that exists but is a file.
    std::filesystem::create_directories(to_fs(output_choice), ec);
    if (ec || !is_dir(output_choice)) {
      std::string why = ec ? ec.message() : "不是文件夹";
      report.log("无法创建输出目录: " + r.folder + " (" + why + ")", true);
      report.status("无法创建输出目录", std::nullopt);
      r.outcome = RunOutcome::folder_failed;
      return r;
    }
  }
  // The claim is held from here until the function returns.
  const CoreClaim claim(kind.cores_claimed);
  report.log(r.folder.empty() ? "输出目录: 与源文件同级目录（默认）" : "输出目录: " + r.folder, false);

  const std::size_t total = paths.size();
  for (std::size_t index = 0; index < total; ++index) {
    // Stop is checked only before each file, so the current file always completes. A stop set
    // during the last file still ends the run as finished.
    if (stop.is_set()) {
      r.outcome = RunOutcome::stopped;
      break;
    }
    const std::string& path = paths[index];
    // Progress counts the files started before this one, so index 2 of 4 gives 50.
    double progress = static_cast<double>(index) / static_cast<double>(total) * 100.0;
    report.status("处理文件 " + std::to_string(index + 1) + "/" + std::to_string(total) + ": " +
                      file_name(path),
                  progress);
    report.log("开始处理: " + path, false);
    // processed counts every file attempted, including those that fail.
    ++r.processed;
    try {
      job(path);
    } catch (const std::exception& e) {
      ++r.failed;
      report.log(std::string("处理文件时出错: ") + e.what(), true);
    } catch (...) {
      ++r.failed;
      report.log("处理文件时出错: 未知错误", true);
    }
  }
  const bool failures = r.failed > 0;
  if (r.outcome == RunOutcome::stopped) {
    // A stopped run reports no progress value, while a finished run reports 100.
    report.status(fill(failures ? kStoppedFailedStatus : kStoppedStatus, r), std::nullopt);
    report.log(fill(failures ? kind.stopped_failed_line : kind.stopped_line, r), false);
  } else {
    report.status(fill(failures ? kFailedStatus : kFinishedStatus, r), 100.0);
    report.log(fill(failures ? kind.failed_line : kind.finished_line, r), false);
  }
  return r;
}

RunResult run_broken_off(const std::string& output_choice, const std::string& what,
                         const RunReporter& report) {
  RunResult r;
  r.outcome = RunOutcome::error;
  r.error = what;
  try {
    // If absolute_form throws, the raw choice is used, so the error is still reported.
    r.folder = output_choice.empty() ? std::string() : absolute_form(output_choice);
  } catch (const std::exception&) {
    r.folder = output_choice;
  }
  report.status(kBrokenOffStatus, std::nullopt);
  report.log(kBrokenOffLine + what, true);
  return r;
}

void dispatch_word_job(const std::string& path, const WordJobFn& docx_job, const WordJobFn& doc_job) {
  // The extension is lowercased first, so ".DOCX" matches. Any other extension throws, and
  // run_batch's catch counts that file as failed.
  std::string ext = ascii_lower(extension(file_name(path)));
  if (ext == ".docx")
    docx_job(path);
  else if (ext == ".doc")
    doc_job(path);
  else
    throw JobError("不支持的文件格式，仅支持DOC和DOCX");
}

}  // namespace tavimo
