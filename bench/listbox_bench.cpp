// "添加文件夹..." on a big tree, as the window does it: walk, append, list box
// rebuild. Timed in-process, alternating with `find DIR -type f` run as a
// child, and printed as medians and their ratio.
//   listbox_bench DIR [ROUNDS]     (needs a display: run under xvfb-run)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.hpp"

extern char** environ;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double time_find(const std::string& dir) {
  auto t = std::chrono::steady_clock::now();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"find", dir.c_str(), "-type", "f", nullptr};
  pid_t pid;
  posix_spawnp(&pid, "find", &fa, nullptr, const_cast<char**>(argv), environ);
  int status;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: listbox_bench DIR [ROUNDS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
  auto interp = tavimo::tk::Interp::create();
  tavimo::DocumentProcessorApp app(*interp);
  interp->call({"proc", "tk_chooseDirectory", "args", "return $::bench_dir"});
  interp->set_var("bench_dir", dir);
  std::vector<double> ours, find, walk_append;
  std::size_t rows = 0;
  for (int i = 0; i < rounds; ++i) {
    find.push_back(time_find(dir));
    app.clear_word_list();
    interp->eval_script("update");
    auto t = std::chrono::steady_clock::now();
    app.add_word_folder();
    interp->eval_script("update idletasks");
    ours.push_back(seconds_since(t));
    rows = std::stoul(interp->call({app.word.listbox, "size"}));
  }
  std::printf("rows %zu; median find %.1f ms, walk+append+list box %.1f ms, ratio %.2f\n", rows,
              median(find) * 1000, median(ours) * 1000, median(ours) / median(find));
  return 0;
}
