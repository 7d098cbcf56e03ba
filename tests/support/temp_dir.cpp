/*
 * Gives each test its own scratch folder, named from a random number plus a process-wide counter,
 * and deletes the folder and everything in it when the TempDir is destroyed; write and read_file
 * copy bytes unchanged in binary mode.
 */
#include "support/temp_dir.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace tavimo::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    // create_directory returns false when the name is already taken, so the loop moves on to the
    // next random and counter pair.
    fs::path p = base / ("tavimo-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = from_fs(p);
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first: tests may leave read-only folders behind.
  for (auto it = fs::recursive_directory_iterator(to_fs(path_), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // Errors go into ec, so the destructor never throws, even if some entry is left behind.
  fs::remove_all(to_fs(path_), ec);
}

std::string TempDir::operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  std::string p = *this / name;
  fs::create_directories(to_fs(p).parent_path());
  std::ofstream out(to_fs(p), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream in(to_fs(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tavimo::testing
