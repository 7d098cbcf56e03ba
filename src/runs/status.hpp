// The status channel: records from any thread to the UI thread's pump.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tavimo {

// One status update for a tab: new label text and, optionally, a new bar value.
struct StatusMessage {
  std::string tab;                  // "word" selects the Word tab, anything else the image tab
  std::string message;              // new text of the tab's status label
  std::optional<double> progress;   // 0..100, fractions allowed; absent: the bar keeps its value
};

// Unbounded FIFO, safe for any number of producers; the pump is its only consumer.
class MessageQueue {
 public:
  void put(StatusMessage m) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(m));
  }
  // The oldest record, or nullopt when the queue is empty.
  std::optional<StatusMessage> get_nowait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    StatusMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
  }

 private:
  std::mutex mutex_;
  std::deque<StatusMessage> queue_;
};

// "[HH:MM:SS] text\n" or "[HH:MM:SS] [错误] text\n", stamped with the local time now.
std::string format_log_line(const std::string& text, bool is_error);

}  // namespace tavimo
