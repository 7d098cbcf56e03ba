#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "core/program_end.hpp"
#include "core/termination.hpp"

namespace tavimo {

namespace {

// The handler only writes the signal's number into a pipe: everything else
// (locks, removing files, killing process groups) is not safe inside a
// signal handler, so a thread of its own reads the pipe and does the work.
int g_signal_pipe[2] = {-1, -1};

extern "C" void forward_signal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

void watch_signals(StopEvent* first_interrupt) {
  bool interrupted = false;
  for (;;) {
    unsigned char signo = 0;
    ssize_t n = ::read(g_signal_pipe[0], &signo, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    if (signo == SIGINT && first_interrupt != nullptr && !interrupted) {
      interrupted = true;
      first_interrupt->set();
      continue;
    }
    end_program_now(128 + signo);
  }
}

}  // namespace

void end_cleanly_on_signals(StopEvent* first_interrupt) {
  if (g_signal_pipe[0] >= 0) return;
  if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;  // keep the default actions
  std::thread(watch_signals, first_interrupt).detach();
  struct sigaction sa {};
  sa.sa_handler = forward_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signo : {SIGINT, SIGHUP, SIGTERM}) ::sigaction(signo, &sa, nullptr);
}

}  // namespace tavimo
