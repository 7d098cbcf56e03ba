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

// Scratch folders that still stand, removed with their contents when the
// program ends. A worker may be removing files in one at that moment: what
// vanishes under remove_all makes it give up, so it goes again.
void remove_folder(const fs::path& f) {
  std::error_code ec;
  for (int attempt = 0; attempt < 3 && fs::remove_all(f, ec) == static_cast<std::uintmax_t>(-1); ++attempt) {
  }
}
using LiveFolders = LivePaths<remove_folder>;

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  LiveFolders& live = LiveFolders::instance();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long r = (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^ counter++;
    fs::path candidate = base / to_fs(std::string(prefix) + std::to_string(r));
    std::error_code ec;
    std::lock_guard<std::mutex> lock(live.lock());
    // create_directory is atomic: false means the name is taken, try another.
    if (fs::create_directory(candidate, ec)) {
      // Others on a shared temporary directory must not read or plant files here.
      fs::permissions(candidate, fs::perms::owner_all, ec);
      live.add(candidate);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("无法在临时目录中创建文件夹: " + from_fs(base));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  // Under the lock, so the exit handlers never race this removal.
  LiveFolders& live = LiveFolders::instance();
  std::lock_guard<std::mutex> lock(live.lock());
  std::error_code ec;
  fs::remove_all(path_, ec);
  live.forget(path_);
}

fs::path TempFolder::release() {
  if (!path_.empty()) {
    LiveFolders& live = LiveFolders::instance();
    std::lock_guard<std::mutex> lock(live.lock());
    live.forget(path_);
  }
  return std::exchange(path_, fs::path());
}

}  // namespace tavimo
