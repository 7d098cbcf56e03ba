#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "core/program_end.hpp"
#include "core/termination.hpp"

namespace tavimo {

namespace {

StopEvent* g_first_interrupt = nullptr;
std::atomic<bool> g_interrupted{false};

// Windows runs console control handlers on a thread of their own, so the
// handler may take locks and remove files. After a close, log-off or
// shut-down event the system ends the process a few seconds later anyway;
// quick_exit gets the clean-up done within that time.
BOOL WINAPI on_console_event(DWORD type) {
  if (type == CTRL_C_EVENT && g_first_interrupt != nullptr && !g_interrupted.exchange(true)) {
    g_first_interrupt->set();
    return TRUE;
  }
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      end_program_now(130);
    default:
      return FALSE;
  }
}

}  // namespace

void end_cleanly_on_signals(StopEvent* first_interrupt) {
  g_first_interrupt = first_interrupt;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace tavimo
