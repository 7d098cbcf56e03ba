// Exercises the Windows side of the helper process code (built by the MinGW
// cross compiler; run under Wine where it is installed). Started plainly, it
// starts itself as a helper, sends two requests and checks the replies; as
// the helper (TAVIMO_DRIVER_ROLE=helper) it takes over its standard streams
// and answers with what it received, what it printed to standard error in
// between, and the OMP_THREAD_LIMIT it was given.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/paths.hpp"
#include "ocr/helper_process.hpp"
#include "ocr/helper_streams.hpp"

using namespace tavimo::ocr;

static int helper_role() {
  auto streams = HelperStreams::take_over_standard_streams();
  std::fprintf(stderr, "noise");
  while (auto request = read_request(*streams)) {
    const std::string said = streams->messages();
    streams->clear_messages();
    std::fprintf(stderr, "more");
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    write_reply(*streams, ReplyStatus::kText,
                "got " + std::to_string(request->size()) + " bytes; said " + said + "; limit " +
                    (limit ? limit : "none"));
  }
  return 0;
}

int wmain() {
  wchar_t role[16] = {};
  if (GetEnvironmentVariableW(L"TAVIMO_DRIVER_ROLE", role, 16) > 0) return helper_role();

  int failed = 0;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what.c_str());
      ++failed;
    }
  };
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  try {
    auto helper = HelperProcess::start(tavimo::from_fs(self), {{"TAVIMO_DRIVER_ROLE", "helper"}});
    check(write_request(*helper, "hello"), "first request");
    auto first = read_reply(*helper);
    check(first && first->text == "got 5 bytes; said noise; limit 1",
          "first reply: " + (first ? first->text : ""));
    check(write_request(*helper, std::string(3 << 20, 'x')), "large request");
    auto second = read_reply(*helper);
    check(second && second->text == "got 3145728 bytes; said more; limit 1",
          "second reply: " + (second ? second->text : ""));
    const std::string how = helper->finish();
    check(how.find("0") != std::string::npos, "exit: " + how);
    check(!write_request(*helper, "after the end"), "request after finish");
  } catch (const std::exception& e) {
    check(false, e.what());
  }
  try {
    HelperProcess::start("C:\\no\\such\\helper.exe", {});
    check(false, "missing helper started");
  } catch (const std::exception&) {
  }
  std::printf("%d failed\n", failed);
  return failed == 0 ? 0 : 1;
}
