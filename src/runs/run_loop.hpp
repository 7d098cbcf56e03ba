// The batch run, written once for both tabs: the tab's differences are data
// (RunKind) and the per-file job is a parameter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/job.hpp"

namespace tavimo {

// How one tab's run differs from the other's.
struct RunKind {
  const char* tab_key;  // "word" or "image"
  // Image runs create their output folder first and name it in their closing lines.
  bool creates_output_folder;
  const char* finished_line;        // may end with the folder
  const char* stopped_line;
  const char* finished_box_text;
  bool folder_in_closing;           // append the absolute folder to the closing lines
};

extern const RunKind kWordRun;
extern const RunKind kImageRun;

// What a run reports to, from its worker thread.
struct RunReporter {
  std::function<void(const std::string& message, std::optional<double> progress)> status;
  std::function<void(const std::string& text, bool is_error)> log;
};

enum class RunOutcome { finished, stopped, folder_failed };

// Runs one path through the tab's job; throws on failure (what() is the message).
using FileJob = std::function<void(const std::string& path)>;

// The worker body: preamble, the loop over paths with the stop test before
// each file, status and progress, "开始处理: {path}", the job call and its
// error line, then the closing status and line. Returns the outcome; the
// caller posts the restore step afterwards. `output_choice` is what the jobs
// receive; the lines show its absolute form (Word: empty means beside each source).
RunOutcome run_batch(const RunKind& kind, const std::vector<std::string>& paths,
                     const std::string& output_choice, const StopEvent& stop, const FileJob& job,
                     const RunReporter& report);

// The Word job by lowercased extension: ".docx", ".doc", or the unsupported-format failure.
using WordJobFn = std::function<void(const std::string& path)>;
void dispatch_word_job(const std::string& path, const WordJobFn& docx_job, const WordJobFn& doc_job);

}  // namespace tavimo
