/*
 * Starts the recognition helper on POSIX with posix_spawn and wraps the program's end of it as a
 * PosixHelper. One Unix stream socket serves as both the helper's standard input and output.
 * start() checks the file, builds the environment with helper_environment, spawns the child and
 * hands the socket and pid to the wrapper. Reads and writes then use recv and send on that socket
 * until finish() closes it and reaps the child. terminate() may kill the child from another
 * thread, after which reads and writes fail. The destructor calls finish(), so dropping the object
 * waits for the child.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/paths.hpp"
#include "ocr/helper_process.hpp"

extern char** environ;

namespace tavimo::ocr {

const char* const kHelperFileName = "tavimo-ocr-helper";

namespace {

// The environment of this process with `overrides` replacing or adding
// variables, as "NAME=value" strings.
std::vector<std::string> helper_environment(const EnvironmentOverrides& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    // An entry is dropped when it starts with an override's name followed by '=', compared
    // case-sensitively: overriding OMP_THREAD_LIMIT drops "OMP_THREAD_LIMIT=8" but keeps
    // "OMP_THREAD_LIMITS=1".
    for (const auto& [name, value] : overrides)
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

class PosixHelper : public HelperProcess {
 public:
  PosixHelper(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~PosixHelper() override { finish(); }

  // Loops until every byte has arrived. recv returning 0 means the helper closed its end, which
  // gives false. After finish() fd_ is -1, so any non-empty read fails.
  bool read_exact(void* buffer, std::size_t size) override {
    auto* p = static_cast<char*>(buffer);
    while (size > 0 && fd_ >= 0) {
      ssize_t n = ::recv(fd_, p, size, 0);
      // A signal interrupting the wait is not a failure; the call is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return size == 0;
  }

  bool write_all(const void* data, std::size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
      // MSG_NOSIGNAL: a dead helper must not take the program down with SIGPIPE.
      ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return size == 0;
  }

  void terminate() override {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  // Closing the socket first gives the helper end of input, so it can exit by itself. waitpid is
  // polled every 5 ms for up to 3 s, then the child gets SIGKILL and a blocking wait. A second
  // call finds pid_ at -1 and only describes the stored status again.
  std::string finish() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (pid_ <= 0) return describe(status_);
    // The helper ends when its input closes; give it a moment, then insist.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(3);
    for (;;) {
      pid_t r = ::waitpid(pid_, &status_, WNOHANG);
      // Stops once the child is reaped, or when waitpid fails for a reason other than a signal.
      if (r == pid_ || (r < 0 && errno != EINTR)) break;
      if (steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    pid_ = -1;
    return describe(status_);
  }

 private:
  // Turns a waitpid status into a Chinese message. A signal gives its number plus the strsignal
  // text when there is one; a normal exit gives the exit code.
  static std::string describe(int status) {
    if (WIFSIGNALED(status)) {
      const char* name = ::strsignal(WTERMSIG(status));
      return "文字识别进程被信号 " + std::to_string(WTERMSIG(status)) +
             (name ? std::string(" (") + name + ")" : "") + " 终止";
    }
    if (WIFEXITED(status))
      return "文字识别进程意外退出（退出码 " + std::to_string(WEXITSTATUS(status)) + "）";
    return "文字识别进程意外结束";
  }

  pid_t pid_;
  int fd_;
  // Starts at 0, which WIFEXITED reads as exit code 0 until waitpid fills it.
  int status_ = 0;
};

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const std::string& program,
                                                    const EnvironmentOverrides& overrides) {
  // Checked before spawning so a missing path gives a readable message; S_ISREG also rejects
  // folders.
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error("找不到文字识别程序: " + program);

  // A socket rather than pipes, so that writing to a dead helper fails with
  // EPIPE instead of raising SIGPIPE. Both ends close on exec: no other
  // child of this program may hold the helper's end open.
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw std::runtime_error(std::string("无法启动文字识别程序: ") + std::strerror(errno));

  // OMP_THREAD_LIMIT comes first so the caller's overrides are appended after it.
  EnvironmentOverrides all{{"OMP_THREAD_LIMIT", "1"}};
  all.insert(all.end(), overrides.begin(), overrides.end());
  std::vector<std::string> env = helper_environment(all);
  std::vector<char*> envp;
  // envp points into the strings of env, so env must stay alive until posix_spawn returns.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Copied because argv needs non-const char pointers.
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's socket end becomes both stdin and stdout. dup2 clears close-on-exec on the new
  // descriptors, so they survive exec while sv[1] itself closes.
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and SIGPIPE at its default action, whatever mask or
  // disposition this program has.
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  if (rc != 0) {
    ::close(sv[0]);
    throw std::runtime_error("无法启动文字识别程序 " + program + ": " + std::strerror(rc));
  }
  return std::make_unique<PosixHelper>(pid, sv[0]);
}

// Candidates are tried in order: the folder of /proc/self/exe, the install libexec folder, then
// the build path. The first that is an executable regular file wins; with no candidates at all,
// the bare file name is returned.
std::string default_helper_path() {
  std::vector<std::string> candidates;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(join(from_fs(self.parent_path()), kHelperFileName));
#ifdef TAVIMO_INSTALL_LIBEXEC
  candidates.push_back(join(TAVIMO_INSTALL_LIBEXEC, kHelperFileName));
#endif
#ifdef TAVIMO_OCR_HELPER_BUILD_PATH
  candidates.push_back(TAVIMO_OCR_HELPER_BUILD_PATH);
#endif
  for (const auto& c : candidates)
    if (::access(c.c_str(), X_OK) == 0 && is_regular_file(c)) return c;
  return candidates.empty() ? std::string(kHelperFileName) : candidates.front();
}

}  // namespace tavimo::ocr
