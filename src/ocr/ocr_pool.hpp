// Several recognition helpers working for one picture run. The run's worker
// asks for the pictures' texts one after another in list order; meanwhile
// the helpers recognise the pictures that follow, so a machine with several
// cores reads several pictures at once while everything the run shows and
// writes still happens as if it read one picture after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ocr/image_job.hpp"

namespace tavimo {

// What a pool's size is chosen from.
struct PoolSizing {
  int cores = 1;                        // cores this process may use
  std::optional<std::uint64_t> memory;  // memory available, if known
  std::size_t pictures = 0;             // pictures in the run
  int forced = 0;                       // a size asked for by the user; 0: none
};

// One helper per core, no more than the available memory holds at
// limits::kHelperPlannedBytes each, nor than limits::kMaxHelpers or the
// pictures of the run; a forced size is taken as asked (up to the same
// two caps). Always at least 1.
int choose_pool_size(const PoolSizing& sizing);

// The size asked for in TAVIMO_OCR_HELPERS: a whole number from 1 up; 0 when
// the variable is absent, empty or not such a number (then the machine decides).
int forced_pool_size_from_environment();

struct OcrPoolOptions {
  OcrSessionOptions session;  // how each helper is started
  int forced_size = 0;        // 0: sized from the machine (choose_pool_size)
};

class OcrPool {
 public:
  // Starts nothing until the first text_of(): a run stopped before its
  // first picture, or whose output folder fails, costs no helper.
  OcrPool(std::vector<std::string> paths, OcrPoolOptions options);
  // Ends every helper at once, also in the middle of a picture, and drops
  // every result not yet asked for. Returns when all are gone.
  ~OcrPool();
  OcrPool(const OcrPool&) = delete;
  OcrPool& operator=(const OcrPool&) = delete;

  int size() const { return size_; }

  // The text of picture `index` of the list, waiting for it as long as it
  // takes; throws JobError with the message process_image_file would give.
  // Call on one thread with indices in increasing order; each call lets the
  // helpers work ahead of `index`.
  std::string text_of(std::size_t index);

 private:
  struct Result {
    bool ok = false;
    std::string text;  // the text, or the failure's message
  };
  struct Slot {
    int number = 0;
    std::unique_ptr<OcrSession> session;
    std::thread thread;
  };

  void serve(Slot& slot);
  bool may_take(const Slot& slot) const;  // with mutex_ held

  const std::vector<std::string> paths_;
  const int size_;
  const bool forced_;
  const std::size_t ahead_;  // how many pictures past the one in hand may be handed out

  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool closing_ = false;
  std::size_t in_hand_ = 0;  // the picture the run waits for or writes
  std::size_t next_ = 0;     // the next picture to hand to a helper
  std::vector<std::optional<Result>> results_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace tavimo
