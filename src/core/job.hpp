// What every per-file job shares: the error it fails with, the stop flag it
// may read, and the context a run hands it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tavimo {

// A job's failure. what() is the whole UTF-8 message, prefixes included.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Set/clear event flag, safe across threads.
class StopEvent {
 public:
  void set() { flag_.store(true, std::memory_order_release); }
  void clear() { flag_.store(false, std::memory_order_release); }
  bool is_set() const { return flag_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flag_{false};
};

// The output files one run has written so far. Two inputs of a run may map
// to one output name (a/report.docx and b/report.docx into one folder,
// pic.png and pic.jpg into one text folder): the later one must not silently
// replace what the earlier one wrote. Safe across threads.
class RunOutputs {
 public:
  // Records that `input` is about to write `output`. Throws JobError naming
  // the output and both inputs when an earlier input of the run wrote it.
  // The same input claiming again (a file run twice) is no conflict.
  void claim(const std::string& output, const std::string& input);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> written_;  // output key -> input
};

// The recognition engine a picture run reads with; chosen when the run
// starts and kept for the whole run.
enum class OcrEngineKind { kTesseract, kPpocr };

// Handed by a run to every job it calls. All members may be read from the
// worker thread; none of them touches the window.
struct JobContext {
  // Appends an ordinary line to the tab's activity log (any thread). May be
  // empty, then lines go nowhere.
  std::function<void(const std::string&)> log;
  // The tab's stop request; null means "never stopped".
  const StopEvent* stop = nullptr;
  // Mirror of the Word page's "extract pictures" check box; null means on.
  const std::atomic<bool>* extract_images = nullptr;
  // The run's outputs so far; null means no check (a job called on its own).
  RunOutputs* outputs = nullptr;
  // The picture run's engine.
  OcrEngineKind ocr_engine = OcrEngineKind::kTesseract;

  void write_log(const std::string& line) const {
    if (log) log(line);
  }
  bool stop_requested() const { return stop != nullptr && stop->is_set(); }
  void claim_output(const std::string& output, const std::string& input) const {
    if (outputs != nullptr) outputs->claim(output, input);
  }
  bool pictures_wanted() const {
    return extract_images == nullptr || extract_images->load(std::memory_order_acquire);
  }
};

}  // namespace tavimo
