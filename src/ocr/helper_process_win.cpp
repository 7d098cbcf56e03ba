/*
 * Starts the recognition helper on Windows with CreateProcessW, joined by two anonymous pipes, and
 * wraps the program's end of it as a WinHelper. start() builds a sorted environment block and
 * passes the child only its own pipe ends and a NUL handle, through an explicit inheritance list.
 * The child is created suspended, placed into a shared job object that caps its memory and kills
 * it when this process ends, and only then resumed. Reads and writes use ReadFile and WriteFile in
 * chunks of at most 1 MiB. finish() closes both pipes, waits up to three seconds, terminates the
 * helper if needed and keeps its exit code; the destructor calls it too.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/limits.hpp"
#include "core/paths.hpp"
#include "ocr/helper_process.hpp"

namespace tavimo::ocr {

const char* const kHelperFileName = "tavimo-ocr-helper.exe";

namespace {

// Both conversions go through the program's path helpers, so strings and wide strings agree with
// how paths are converted elsewhere.
std::wstring wide(const std::string& utf8) { return to_fs(utf8).wstring(); }
std::string utf8(const std::wstring& w) { return from_fs(std::filesystem::path(w)); }

// FormatMessageW allocates the text, which is freed with LocalFree. The trailing line break and
// spaces of system messages are stripped. A code without text gives "error " and its number, e.g.
// "error 5".
std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = text ? text : L"";
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return w.empty() ? "error " + std::to_string(code) : utf8(w);
}

// Owns one HANDLE and closes it on reset or destruction; it can be moved but not copied.
// INVALID_HANDLE_VALUE is stored as null, so a failed CreateFileW and an empty Handle both test
// false.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h = o.h;
      o.h = nullptr;
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h) CloseHandle(h);
    h = nullptr;
  }
};

// Case-insensitive ordinal comparison, the way Windows treats variable names: "Path" and "PATH"
// count as the same.
bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// This process's environment with `overrides` replacing or adding
// variables, as a sorted CreateProcessW environment block.
std::wstring environment_block(const EnvironmentOverrides& overrides) {
  std::vector<std::pair<std::wstring, std::wstring>> vars;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      // "=C:=C:\dir" entries keep the current folder per drive; their name starts with '='.
      std::size_t eq = entry.find(L'=', 1);
      // Entries with no '=' after their first character are skipped.
      if (eq == std::wstring::npos) continue;
      vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(env);
  }
  // Each override first removes every variable of that name, in any case, so a later override of
  // the same name wins. For example, a caller's OMP_THREAD_LIMIT replaces the default "1".
  for (const auto& [name, value] : overrides) {
    const std::wstring n = wide(name);
    vars.erase(std::remove_if(vars.begin(), vars.end(), [&](const auto& v) { return same_name(v.first, n); }),
               vars.end());
    vars.emplace_back(n, wide(value));
  }
  // CreateProcessW expects the block sorted by name, case-insensitively and in Unicode order.
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
    return CompareStringOrdinal(a.first.c_str(), static_cast<int>(a.first.size()), b.first.c_str(),
                                static_cast<int>(b.first.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& [name, value] : vars) {
    block += name + L"=" + value;
    block.push_back(L'\0');
  }
  // The extra NUL ends the block, so the last entry is followed by two: "A=1\0B=2\0\0".
  block.push_back(L'\0');
  return block;
}

// The job object every helper runs in. Its handle is never closed: when
// this process ends, however it ends, the system closes it and the job kills
// the helpers (a helper must not outlive the program, busy with a picture
// nobody waits for). It also caps the memory one helper may commit.
HANDLE helper_job() {
  // Created on the first call only; the static's initialisation is thread-safe. If creation fails,
  // this and every later call return null, and start() then fails for each helper. Dying on an
  // unhandled exception ends a crashed helper instead of leaving it waiting on an error report.
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return j;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    info.ProcessMemoryLimit = limits::kHelperMemoryBytes;
    SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info);
    return j;
  }();
  return job;
}

class WinHelper : public HelperProcess {
 public:
  WinHelper(Handle process, Handle to_helper, Handle from_helper)
      : process_(std::move(process)), to_(std::move(to_helper)), from_(std::move(from_helper)) {}
  ~WinHelper() override { finish(); }

  // ReadFile takes a DWORD length, so large reads go in 1 MiB chunks. A failed call or 0 bytes
  // means the pipe broke, usually because the helper ended. After finish() from_ is null and the
  // loop does not run.
  bool read_exact(void* buffer, std::size_t size) override {
    auto* p = static_cast<char*>(buffer);
    while (size > 0 && from_.h) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      if (!ReadFile(from_.h, p, chunk, &n, nullptr) || n == 0) return false;
      p += n;
      size -= n;
    }
    return size == 0;
  }

  bool write_all(const void* data, std::size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && to_.h) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      if (!WriteFile(to_.h, p, chunk, &n, nullptr) || n == 0) return false;
      p += n;
      size -= n;
    }
    return size == 0;
  }

  void terminate() override {
    if (process_.h) TerminateProcess(process_.h, 1);
  }

  // Closing to_ gives the helper end of input. After 3000 ms without an exit it is terminated with
  // code 1, and the wait goes on without a limit. A second call finds process_ null and describes
  // the stored exit code again.
  std::string finish() override {
    to_.reset();
    from_.reset();
    if (process_.h) {
      // The helper ends when its input closes; give it a moment, then insist.
      if (WaitForSingleObject(process_.h, 3000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.h, 1);
        WaitForSingleObject(process_.h, INFINITE);
      }
      GetExitCodeProcess(process_.h, &exit_code_);
      process_.reset();
    }
    // Exit codes of 0xC0000000 and above are NTSTATUS error values, as a crash leaves them, and
    // are printed in hex: 3221225477 prints as "0xC0000005".
    if (exit_code_ >= 0xC0000000u) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exit_code_));
      return std::string("文字识别进程异常终止（错误代码 ") + code + "）";
    }
    // A helper ended by terminate() or by finish()'s timeout reports exit code 1 here.
    return "文字识别进程意外退出（退出码 " + std::to_string(exit_code_) + "）";
  }

 private:
  Handle process_;
  Handle to_;
  Handle from_;
  DWORD exit_code_ = 0;
};

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const std::string& program,
                                                    const EnvironmentOverrides& overrides) {
  if (!is_regular_file(program)) throw std::runtime_error("找不到文字识别程序: " + program);
  // Reads GetLastError when the exception is built, so it must be called right after the failing
  // call, before anything else can change the last error.
  auto fail = [&](const char* what) {
    return std::runtime_error("无法启动文字识别程序 " + program + " (" + what +
                              "): " + system_message(GetLastError()));
  };

  // Our ends are not inherited; the child's ends are, but only by this
  // child (the handle list below), not by anything else started meanwhile.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) throw fail("CreatePipe");
  Handle child_in(r), to_helper(w);
  if (!CreatePipe(&r, &w, &inherit, 0)) throw fail("CreatePipe");
  Handle from_helper(r), child_out(w);
  // Both pipes are created inheritable, so the program's own ends are switched off afterwards and
  // only the child's ends stay inheritable.
  SetHandleInformation(to_helper.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(from_helper.h, HANDLE_FLAG_INHERIT, 0);
  // An inheritable write handle to NUL becomes the child's standard error.
  Handle null_device(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
  if (!null_device.h) throw fail("NUL");

  // Even with bInheritHandles TRUE, the child inherits only these three handles.
  HANDLE inherited[] = {child_in.h, child_out.h, null_device.h};
  SIZE_T list_size = 0;
  // This first call only measures the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) throw fail("attribute list");
  // Deletes the attribute list on every way out, throws included.
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~ListGuard() { DeleteProcThreadAttributeList(l); }
  } guard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr))
    throw fail("handle list");

  STARTUPINFOEXW si{};
  // The size of the whole STARTUPINFOEXW, which EXTENDED_STARTUPINFO_PRESENT requires.
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = child_in.h;
  si.StartupInfo.hStdOutput = child_out.h;
  si.StartupInfo.hStdError = null_device.h;
  si.lpAttributeList = list;

  EnvironmentOverrides all{{"OMP_THREAD_LIMIT", "1"}};
  all.insert(all.end(), overrides.begin(), overrides.end());
  std::wstring env = environment_block(all);
  const std::wstring application = wide(program);
  // The quoted path keeps a path with spaces as a single argv[0]. CreateProcessW may write into
  // the command line, hence a mutable buffer.
  std::wstring command_line = L"\"" + application + L"\"";
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so not one instruction runs outside it.
  // CREATE_NO_WINDOW: a console program started from the window program must
  // not flash a console window.
  if (!CreateProcessW(
          application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
          env.data(), nullptr, &si.StartupInfo, &pi))
    throw fail("CreateProcessW");
  // Owning both handles here means any throw below closes them; the thread handle is closed once
  // start() returns.
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  HANDLE job = helper_job();
  // The helper has not run yet; it is terminated so that no process lives outside the job.
  if (!job || !AssignProcessToJobObject(job, process.h)) {
    auto error = fail("job object");
    TerminateProcess(process.h, 1);
    throw error;
  }
  ResumeThread(thread.h);
  return std::make_unique<WinHelper>(std::move(process), std::move(to_helper), std::move(from_helper));
}

// GetModuleFileNameW returns the full buffer size when the path is cut short. The buffer then
// doubles, 260 to 520 and so on, until the result is shorter than the buffer. A result of 0 adds
// no candidate.
std::string default_helper_path() {
  std::vector<std::string> candidates;
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) break;
    if (n < self.size()) {
      self.resize(n);
      candidates.push_back(join(from_fs(std::filesystem::path(self).parent_path()), kHelperFileName));
      break;
    }
    self.resize(self.size() * 2);
  }
#ifdef TAVIMO_OCR_HELPER_BUILD_PATH
  candidates.push_back(TAVIMO_OCR_HELPER_BUILD_PATH);
#endif
  for (const auto& c : candidates)
    if (is_regular_file(c)) return c;
  return candidates.empty() ? std::string(kHelperFileName) : candidates.front();
}

}  // namespace tavimo::ocr
