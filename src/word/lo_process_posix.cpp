#include "word/lo_process.hpp"

#include "core/program_end.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavimo {

namespace {

// Process groups of the children running right now. At exit the groups still
// listed are killed, so closing the program mid-conversion leaves no converter
// behind. Never destroyed: worker threads may still be inside run_process
// while the exit handlers run.
struct ChildGroups {
  std::mutex mutex;
  std::set<pid_t> groups;
};

ChildGroups& child_groups() {
  static ChildGroups* groups = [] {
    auto* g = new ChildGroups;
    static void (*const kill_all)() = [] {
      ChildGroups& cg = child_groups();
      std::lock_guard<std::mutex> lock(cg.mutex);
      for (pid_t g : cg.groups) ::kill(-g, SIGKILL);
    };
    on_program_end(kill_all);  // also when the window program ends at once
    return g;
  }();
  return *groups;
}

std::string errno_text(int err) { return std::strerror(err); }

// posix_spawn's two attribute objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& output_path,
                          std::chrono::milliseconds time_limit) {
  if (argv.empty()) throw std::runtime_error("run_process: empty argument vector");

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors the program left inheritable (pipes of the GUI toolkit, say)
  // are none of the converter's business.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
  // Own process group, so a timeout can take down everything the converter
  // started; signals as a freshly started program would have them.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  ChildGroups& registry = child_groups();
  {
    // Registered under the same lock as the spawn, so the exit handler never
    // misses a group that exists.
    std::lock_guard<std::mutex> lock(registry.mutex);
    int rc = posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
    if (rc != 0) throw std::runtime_error("无法启动 " + argv[0] + ": " + errno_text(rc));
    registry.groups.insert(pid);
  }

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  auto pause = std::chrono::milliseconds(1);
  bool ours = true;  // false if someone else reaped the child (SIGCHLD ignored)
  for (;;) {
    // WNOWAIT leaves the child a zombie: its pid, and so its group id, cannot
    // be taken by another process while we still signal the group below.
    siginfo_t info{};
    int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == -1 && errno == EINTR) continue;
    if (r == -1) {
      ours = false;
      break;
    }
    if (info.si_pid == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  int status = 0;
  pid_t reaped = -1;
  if (ours) {
    // Stragglers after a normal end, or everything after a timeout.
    ::kill(-pid, SIGKILL);
    do {
      reaped = ::waitpid(pid, &status, 0);
    } while (reaped == -1 && errno == EINTR);
  }
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.groups.erase(pid);
  }
  if (reaped == pid && !result.timed_out) {
    if (WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  return result;
}

std::string find_on_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  const char* env = std::getenv("PATH");
  std::string path = env != nullptr ? env : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      std::error_code ec;
      auto abs = std::filesystem::absolute(candidate, ec);
      return ec ? candidate : abs.string();
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

std::string file_url(const std::string& abs_path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : abs_path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return url;
}

}  // namespace tavimo
