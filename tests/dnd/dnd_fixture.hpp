// Helpers of the drop tests: the app with the drop extension loaded, a way to
// deliver a payload exactly as tkdnd does, and child processes (a drag source,
// xdotool) that run while the test keeps Tk's event loop going.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"

extern char** environ;

namespace tavimo::testing {

// The app built with the drop extension; skipped where tkdnd is missing.
class DropTest : public GuiTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    make_app(real_jobs(), true);
    if (!DND_AVAILABLE) GTEST_SKIP() << "tkdnd is not installed";
    update();
  }

  // Runs widget w's <<Drop>> binding with %D standing for payload, the way
  // tkdnd runs it; returns the binding's result (the action).
  std::string deliver(const std::string& w, const std::string& payload) {
    interp_->set_var("::test_w", w);
    interp_->set_var("::test_payload", payload);
    return script("uplevel #0 [string map [list %W $::test_w %D [list $::test_payload] %% %] [bind $::test_w <<Drop>>]]");
  }
  // Runs the notebook's <<DropPosition>> binding for root position (x, y);
  // returns the action it answers.
  std::string position(int x, int y) {
    interp_->set_var("::test_x", std::to_string(x));
    interp_->set_var("::test_y", std::to_string(y));
    return script("uplevel #0 [string map [list %W .nb %X $::test_x %Y $::test_y %% %] [bind .nb <<DropPosition>>]]");
  }

  struct Point {
    int x, y;
  };
  // A root position well inside widget w (towards its lower right, away from
  // other windows that tests place at the top left of the screen).
  Point point_in(const std::string& w) {
    update();
    int x = std::stoi(tcl({"winfo", "rootx", w})), y = std::stoi(tcl({"winfo", "rooty", w}));
    int width = std::stoi(tcl({"winfo", "width", w})), height = std::stoi(tcl({"winfo", "height", w}));
    return {x + width * 7 / 8, y + height * 3 / 4};
  }
  std::string containing(Point p) { return tcl({"winfo", "containing", std::to_string(p.x), std::to_string(p.y)}); }
  // Fits the window into the screen at its lower right, leaving a strip of
  // 100 pixels on the right for a drag source.
  void place_window() {
    int sw = std::stoi(tcl({"winfo", "screenwidth", "."})), sh = std::stoi(tcl({"winfo", "screenheight", "."}));
    int w = std::min(800, sw - 100), h = std::min(600, sh - 20);
    tcl({"wm", "minsize", ".", "1", "1"});
    tcl({"wm", "geometry", ".",
         std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(sw - 100 - w) + "+" + std::to_string(sh - 10 - h)});
    update();
  }
  void show_page(const DocumentProcessorApp::Tab& t) {
    tcl({".nb", "select", t.traits.page});
    update();
  }
};

// Looks a program up on PATH; "" when it is not there.
inline std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// A child process, killed and reaped when the object goes away. With
// capture, its standard output can be read line by line without blocking.
class Child {
 public:
  Child(const std::vector<std::string>& argv, bool capture) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (capture && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
      posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) close(fds[1]);
    out_ = fds[0];
    if (out_ >= 0) fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  }
  ~Child() {
    if (running()) kill(pid_, SIGKILL);
    if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = status;
    }
    return !reaped_;
  }
  int exit_code() const { return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  // Complete lines written so far.
  const std::vector<std::string>& lines() {
    char buf[512];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0) partial_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1))
      lines_.push_back(partial_.substr(0, nl));
    return lines_;
  }
  bool said(const std::string& prefix) {
    for (const auto& l : lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

// "file://" followed by the UTF-8 path with every byte outside the unreserved
// characters and "/" percent-encoded, as a file manager offers a file.
inline std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace tavimo::testing
