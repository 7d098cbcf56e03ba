// Adding a large dropped folder to an input list: the walk, then the append
// that checks every file again. Run by bench/walk_bench.sh beside `find`.
//
//   walk_bench DIR [--phases] [--recheck]
// walks DIR for Word files and appends them; --phases prints the time of each
// phase, --recheck appends them as plain paths (a second stat per file).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "inputs/input_list.hpp"

namespace {

// Where the list box rebuild (`_refresh_word_listbox`) goes once the Tk side
// measures it too; the core work ends here.
void refresh_listbox_hook(const tavimo::InputList& list) { (void)list; }

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--phases]\n", argv[0]);
    return 2;
  }
  bool phases = false, recheck = false;
  for (int i = 2; i < argc; ++i) {
    phases = phases || std::strcmp(argv[i], "--phases") == 0;
    recheck = recheck || std::strcmp(argv[i], "--recheck") == 0;
  }
  auto t0 = std::chrono::steady_clock::now();
  tavimo::FoundFiles walked = tavimo::walk_folder(argv[1], tavimo::is_word_kind);
  double walk_ms = ms_since(t0);
  auto t1 = std::chrono::steady_clock::now();
  tavimo::InputList list;
  if (recheck)
    list.append(static_cast<const std::vector<std::string>&>(walked), tavimo::is_word_kind);
  else
    list.append(walked, tavimo::is_word_kind);  // found files: no second stat
  double append_ms = ms_since(t1);
  auto t2 = std::chrono::steady_clock::now();
  refresh_listbox_hook(list);
  double refresh_ms = ms_since(t2);
  if (phases)
    std::printf("files %zu listed %zu  walk %.1f ms  append %.1f ms  refresh hook %.1f ms\n", walked.size(), list.size(),
                walk_ms, append_ms, refresh_ms);
  // Leave without freeing 100,000 strings twice over: the app keeps its list,
  // and tearing it down is no part of adding files.
  std::fflush(stdout);
  std::_Exit(list.size() == walked.size() ? 0 : 1);
}
