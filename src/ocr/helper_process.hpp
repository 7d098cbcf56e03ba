// The program's side of tavimo-ocr-helper: starting it, talking to it, and
// noticing when it has died. Implemented in helper_process_posix.cpp and
// helper_process_win.cpp.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ocr/helper_protocol.hpp"

namespace tavimo::ocr {

// Name/value pairs added to (or replacing those in) the helper's environment.
using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

// File name of the helper program on this platform.
extern const char* const kHelperFileName;

class HelperProcess : public ByteStream {
 public:
  // Starts `program` (an argument vector, never a shell) with this process's
  // environment plus OMP_THREAD_LIMIT=1 and `overrides`; its standard input
  // and output are our stream, its standard error the null device. Throws
  // std::runtime_error with a readable message when it cannot be started.
  static std::unique_ptr<HelperProcess> start(const std::string& program,
                                              const EnvironmentOverrides& overrides);

  // Ends the conversation and the process (it ends by itself when its input
  // closes; it is killed if it has not after a grace period). Blocks until
  // it has ended.
  ~HelperProcess() override = default;

  // Closes the stream, waits for the process as the destructor does, and
  // says how it ended (exit status or signal), in Chinese.
  virtual std::string finish() = 0;

  // Ends the process at once, in the middle of a picture if need be; a read
  // or write on the stream then fails. May be called from another thread
  // while one thread reads or writes, but not during or after finish().
  virtual void terminate() = 0;
};

// Where the helper is: beside the running executable, else in the install
// tree's libexec folder, else where this build tree put it. Returns the
// first candidate when none exists, so the start failure names it.
std::string default_helper_path();

}  // namespace tavimo::ocr
