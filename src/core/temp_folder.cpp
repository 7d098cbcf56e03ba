#include "core/temp_folder.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/paths.hpp"
#include "core/program_end.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

// Folders that still stand. Never destroyed: a worker may be making or
// removing one while the exit handlers run. The handlers keep the lock, so
// no folder is made after they ran.
struct LiveFolders {
  std::mutex mutex;
  std::set<fs::path> folders;
};

LiveFolders& live_folders() {
  static LiveFolders* live = [] {
    auto* l = new LiveFolders;
    static void (*const remove_all_live)() = [] {
      LiveFolders& lf = live_folders();
      lf.mutex.lock();  // held to the end of the process
      for (const auto& f : lf.folders) {
        // A worker may be removing files in it at this moment: what vanished
        // under us makes remove_all give up, so go again.
        std::error_code ec;
        for (int attempt = 0; attempt < 3 && fs::remove_all(f, ec) == static_cast<std::uintmax_t>(-1);
             ++attempt) {
        }
      }
      lf.folders.clear();
    };
    on_program_end(remove_all_live);
    return l;
  }();
  return *live;
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  LiveFolders& live = live_folders();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long r = (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^ counter++;
    fs::path candidate = base / to_fs(std::string(prefix) + std::to_string(r));
    std::error_code ec;
    std::lock_guard<std::mutex> lock(live.mutex);
    // create_directory is atomic: false means the name is taken, try another.
    if (fs::create_directory(candidate, ec)) {
      // Others on a shared temporary directory must not read or plant files here.
      fs::permissions(candidate, fs::perms::owner_all, ec);
      live.folders.insert(candidate);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("无法在临时目录中创建文件夹: " + from_fs(base));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  // Under the lock, so the exit handlers never race this removal.
  LiveFolders& live = live_folders();
  std::lock_guard<std::mutex> lock(live.mutex);
  std::error_code ec;
  fs::remove_all(path_, ec);
  live.folders.erase(path_);
}

fs::path TempFolder::release() {
  if (!path_.empty()) {
    LiveFolders& live = live_folders();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.folders.erase(path_);
  }
  return std::exchange(path_, fs::path());
}

}  // namespace tavimo
