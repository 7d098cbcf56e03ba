// The helper's side of its connection (used by ocr_helper_main.cpp only).
// The conversation runs over what were standard input and output; from then
// on standard output and error point at a private scratch file, so library
// messages neither reach the program's terminal nor corrupt the stream,
// and the engine's own words are at hand when it fails to start.
// Implemented in helper_streams_posix.cpp and helper_streams_win.cpp.
#pragma once

#include <memory>
#include <string>

#include "ocr/helper_protocol.hpp"

namespace tavimo::ocr {

class HelperStreams : public ByteStream {
 public:
  // Call once, first thing in main(), before any library can print.
  static std::unique_ptr<HelperStreams> take_over_standard_streams();

  // Forgets what was printed so far.
  virtual void clear_messages() = 0;
  // What was printed to standard output or error since the last
  // clear_messages() (at most the first 64 KB).
  virtual std::string messages() = 0;
};

}  // namespace tavimo::ocr
