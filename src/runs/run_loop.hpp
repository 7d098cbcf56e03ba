// The batch run, written once for both tabs: the tab's differences are data
// (RunKind) and the per-file job is a parameter.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/job.hpp"

namespace tavimo {

// How one tab's run differs from the other's: what it creates and the texts
// that close it. In the texts "{folder}" stands for the absolute output
// folder, "{failed}" for the number of files that failed and "{count}" for
// the number of files processed (the whole list unless the run was stopped).
struct RunKind {
  const char* tab_key;  // "word" or "image"
  // Image runs create their output folder first and name it in their closing lines.
  bool creates_output_folder;
  // Every file succeeded.
  const char* finished_line;
  const char* stopped_line;
  const char* finished_box_text;
  // At least one file failed.
  const char* failed_line;
  const char* stopped_failed_line;
  const char* failed_box_text;
  const char* stopped_failed_box_text;
  // Cores the run keeps busy itself while picture helpers of another run
  // may want them (see CoreClaim): a Word run works on one core.
  int cores_claimed;
};

extern const RunKind kWordRun;
extern const RunKind kImageRun;

// What a run reports to, from its worker thread.
struct RunReporter {
  std::function<void(const std::string& message, std::optional<double> progress)> status;
  std::function<void(const std::string& text, bool is_error)> log;
};

enum class RunOutcome {
  finished,       // went through the whole list
  stopped,        // a stop request was found before a file
  folder_failed,  // the output folder could not be created; no file processed
  error,          // something outside a file's job broke the run off
};

// How a run ended.
struct RunResult {
  RunOutcome outcome = RunOutcome::finished;
  std::size_t processed = 0;  // files whose job was called
  std::size_t failed = 0;     // of those, the ones whose job failed
  std::string folder;         // absolute output folder; "" for Word beside each source
  std::string error;          // RunOutcome::error: what broke the run off
};

// The message box that closes a run in the window.
struct ClosingBox {
  std::string title, text;
  const char* icon;  // "info", "warning" or "error"
};
ClosingBox closing_box(const RunKind& kind, const RunResult& result);

// Runs one path through the tab's job; throws on failure (what() is the message).
using FileJob = std::function<void(const std::string& path)>;

// The worker body: preamble, the loop over paths with the stop test before
// each file, status and progress, "开始处理: {path}", the job call and its
// error line, then the closing status and line. Returns how the run ended;
// the caller posts the restore step afterwards. `output_choice` is what the
// jobs receive; the lines show its absolute form (Word: empty means beside
// each source).
RunResult run_batch(const RunKind& kind, const std::vector<std::string>& paths,
                    const std::string& output_choice, const StopEvent& stop, const FileJob& job,
                    const RunReporter& report);

// Closes a run that something outside the jobs broke off (an exception out of
// run_batch or out of making the job): an error line and status that name
// `what`. The result carries RunOutcome::error.
RunResult run_broken_off(const std::string& output_choice, const std::string& what,
                         const RunReporter& report);

// The Word job by lowercased extension: ".docx", ".doc", or the unsupported-format failure.
using WordJobFn = std::function<void(const std::string& path)>;
void dispatch_word_job(const std::string& path, const WordJobFn& docx_job, const WordJobFn& doc_job);

}  // namespace tavimo
