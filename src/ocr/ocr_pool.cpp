#include "ocr/ocr_pool.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/limits.hpp"
#include "core/machine.hpp"

namespace tavimo {

int choose_pool_size(const PoolSizing& sizing) {
  std::uint64_t n;
  if (sizing.forced > 0) {
    n = static_cast<std::uint64_t>(sizing.forced);
  } else {
    n = static_cast<std::uint64_t>(std::max(sizing.cores, 1));
    if (sizing.memory) n = std::min<std::uint64_t>(n, *sizing.memory / limits::kHelperPlannedBytes);
  }
  n = std::min<std::uint64_t>({n, static_cast<std::uint64_t>(limits::kMaxHelpers), sizing.pictures});
  return static_cast<int>(std::max<std::uint64_t>(n, 1));
}

int forced_pool_size_from_environment() {
  const char* value = std::getenv("TAVIMO_OCR_HELPERS");
  if (value == nullptr) return 0;
  std::string_view text(value);
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::atoi(value);
}

OcrPool::OcrPool(std::vector<std::string> paths, OcrPoolOptions options)
    : paths_(std::move(paths)),
      size_(choose_pool_size({usable_cores(), available_memory_bytes(), paths_.size(), options.forced_size})),
      forced_(options.forced_size > 0),
      // One helper works strictly on the picture in hand, as a run without a
      // pool did: nothing is recognised only to be thrown away on a stop.
      ahead_(size_ == 1 ? 1 : limits::kMaxPicturesAhead),
      results_(paths_.size()) {
  for (int i = 0; i < size_; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->number = i;
    slot->session = make_ocr_session(options.session);
    slots_.push_back(std::move(slot));
  }
  for (auto& slot : slots_) slot->thread = std::thread([this, s = slot.get()] { serve(*s); });
}

OcrPool::~OcrPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  // A helper in the middle of a picture ahead would otherwise finish it
  // first: its text is of no use any more.
  for (auto& slot : slots_) slot->session->abandon();
  for (auto& slot : slots_) slot->thread.join();
}

bool OcrPool::may_take(const Slot& slot) const {
  if (!started_ || next_ >= paths_.size() || next_ >= in_hand_ + ahead_) return false;
  // While a Word run of this process keeps a core busy, one helper fewer
  // takes new pictures (never fewer than one), so that run keeps its core.
  // A size the user forced is taken as it is.
  const int working = forced_ ? size_ : std::max(1, size_ - claimed_cores());
  return slot.number < working;
}

// Each helper's own thread: takes the next picture in list order, reads the
// file, waits for the helper's answer and leaves the result for text_of().
// It never writes or logs anything: that is the run's worker's business.
void OcrPool::serve(Slot& slot) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Wakes now and then as well: the cores other runs claim change
    // without a notification.
    changed_.wait_for(lock, std::chrono::milliseconds(200), [&] { return closing_ || may_take(slot); });
    if (closing_) return;
    if (!may_take(slot)) continue;
    const std::size_t index = next_++;
    lock.unlock();
    Result result;
    try {
      const std::string picture = read_picture_file(paths_[index]);
      result.text = slot.session->recognize(picture, paths_[index]);
      result.ok = true;
    } catch (const std::exception& e) {
      result.text = e.what();
    }
    lock.lock();
    if (closing_) return;
    results_[index] = std::move(result);
    changed_.notify_all();
  }
}

std::string OcrPool::text_of(std::size_t index) {
  if (index >= paths_.size()) throw std::out_of_range("OcrPool::text_of");
  std::unique_lock lock(mutex_);
  started_ = true;
  in_hand_ = index;
  next_ = std::max(next_, index);
  changed_.notify_all();
  changed_.wait(lock, [&] { return results_[index].has_value(); });
  Result result = std::move(*results_[index]);
  results_[index].reset();
  lock.unlock();
  changed_.notify_all();
  if (!result.ok) throw JobError(result.text);
  return std::move(result.text);
}

}  // namespace tavimo
