// Stands in for tavimo-ocr-helper in tests of picture runs: it speaks the
// helper's protocol, and each "picture" is a line telling it what to do:
//   TEXT          answer "read: {line}\n"
//   SLEEP {ms}    wait, then answer the same way
//   WAIT {path}   wait until the file exists, then answer
//   HANG          never answer
//   BAD           answer that the picture cannot be read
//   DIE           kill itself after reading the request
// It appends its process id to $FAKE_STATE/started when it starts,
// "{pid} {line}" to $FAKE_STATE/requests when a request arrives, and
// "{line}" to $FAKE_STATE/answered once it has answered.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ocr/helper_streams.hpp"

namespace {

void append(const std::string& name, const std::string& line) {
  const char* state = std::getenv("FAKE_STATE");
  if (state == nullptr) return;
  std::ofstream(std::string(state) + "/" + name, std::ios::app) << line << '\n' << std::flush;
}

}  // namespace

int main() {
  using namespace tavimo::ocr;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
  auto streams = HelperStreams::take_over_standard_streams();
  const std::string pid = std::to_string(::getpid());
  append("started", pid);
  while (auto request = read_request(*streams)) {
    const std::string line = request->substr(0, request->find('\n'));
    append("requests", pid + " " + line);
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (verb == "DIE") ::kill(::getpid(), SIGKILL);
    if (verb == "HANG") ::pause();
    if (verb == "SLEEP") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
    while (verb == "WAIT" && !std::filesystem::exists(arg))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ok = verb != "BAD";
    if (!write_reply(*streams, ok ? ReplyStatus::kText : ReplyStatus::kPictureError,
                     ok ? "read: " + line + "\n" : "无法解码图片"))
      break;
    append("answered", line);
  }
  return 0;
}
