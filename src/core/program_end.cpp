#include "core/program_end.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAVE_QUICK_EXIT)
#define TAVIMO_NO_QUICK_EXIT 1
#endif

namespace tavimo {

namespace {

struct Handlers {
  std::mutex mutex;
  std::vector<void (*)()> list;
  std::atomic<bool> ran{false};
};

// Never destroyed: handlers may be added or run while static objects go.
Handlers& handlers() {
  static Handlers* h = new Handlers;
  return *h;
}

void run_handlers() {
  Handlers& h = handlers();
  if (h.ran.exchange(true)) return;
  std::vector<void (*)()> list;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    list = h.list;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace

void on_program_end(void (*fn)()) {
  static const bool hooked = [] {
    std::atexit(run_handlers);
#ifndef TAVIMO_NO_QUICK_EXIT
    std::at_quick_exit(run_handlers);
#endif
    return true;
  }();
  (void)hooked;
  Handlers& h = handlers();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.list.push_back(fn);
}

void end_program_now(int status) {
#ifdef TAVIMO_NO_QUICK_EXIT
  run_handlers();
  std::_Exit(status);
#else
  std::quick_exit(status);
#endif
}

}  // namespace tavimo
