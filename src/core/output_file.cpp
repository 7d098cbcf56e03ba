/*
 * Writes output files through PendingFile: a uniquely named temporary file is created exclusively
 * in the target's folder, filled by write, then closed and renamed over the target by commit.
 * Until it is committed or discarded it stays listed in LiveFiles for the program-end handlers,
 * and every failure path discards it before throwing.
 */
#include "core/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/input_file.hpp"
#include "core/paths.hpp"
#include "core/program_end.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

#ifdef _WIN32
constexpr std::string_view kLineSeparator = "\r\n";
#else
constexpr std::string_view kLineSeparator = "\n";
#endif

std::string errno_text(int err) { return std::strerror(err); }

// Temporary files that still stand, removed when the program ends before
// their write finished (exit, quick_exit, and through quick_exit the signals
// of termination.hpp).
void remove_file(const fs::path& f) {
  std::error_code ec;
  fs::remove(f, ec);
}
using LiveFiles = LivePaths<remove_file>;

int close_fd(int fd) {
#ifdef _WIN32
  return ::_close(fd);
#else
  return ::close(fd);
#endif
}

}  // namespace

PendingFile::PendingFile(const std::string& folder, const std::string& target) : target_(target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  LiveFiles& live = LiveFiles::instance();
  int err = 0;
  // Only EEXIST, meaning the name is taken, earns another of up to 100 tries; any other error ends
  // the loop and is reported.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The counter times an odd constant varies the name between attempts and calls; %08x keeps it
    // at eight hex digits whatever the target.
    const unsigned r = rd() ^ (counter++ * 2654435761u);
    std::snprintf(name, sizeof name, ".tavimo-%08x.tmp", r);
    std::string candidate = folder.empty() ? std::string(name) : join(folder, name);
    // Listed before it exists, under the lock the exit handlers take, so a
    // file can never be made after they ran and then left behind.
    std::lock_guard<std::mutex> lock(live.lock());
#ifdef _WIN32
    fd_ =
        ::_wopen(to_fs(candidate).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
    if (fd_ >= 0) {
      live.add(to_fs(candidate));
      path_ = std::move(candidate);
      return;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  throw std::runtime_error("无法写入文件 " + target_ + ": " + errno_text(err));
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    // _write takes an unsigned count, so the bytes go in chunks of at most 1 GiB, and short writes
    // loop until all are written.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    int n = ::_write(fd_, bytes.data(), chunk);
#else
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and is reported as ENOSPC; any failure deletes the
    // temporary file before throwing.
    if (n <= 0) {
      std::string why = errno_text(n < 0 ? errno : ENOSPC);
      discard();
      throw std::runtime_error("无法写入文件 " + target_ + ": " + why);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PendingFile::commit() {
  // fd_ is reset before discard so that the descriptor whose close failed is not closed a second
  // time.
  if (close_fd(fd_) != 0) {
    fd_ = -1;
    std::string why = errno_text(errno);
    discard();
    throw std::runtime_error("无法写入文件 " + target_ + ": " + why);
  }
  fd_ = -1;
  std::error_code ec;
  fs::rename(to_fs(path_), to_fs(target_), ec);
  if (ec) {
    discard();
    throw std::runtime_error("无法写入文件 " + target_ + ": " + ec.message());
  }
  LiveFiles& live = LiveFiles::instance();
  std::lock_guard<std::mutex> lock(live.lock());
  // After the rename the temporary name is gone, so it is only delisted; clearing path_ makes the
  // destructor's discard do nothing.
  live.forget(to_fs(path_));
  path_.clear();
}

void PendingFile::discard() {
  if (fd_ >= 0) close_fd(fd_);
  fd_ = -1;
  // An empty path_ means committed or already discarded, so a repeated call, including the
  // destructor's, stops here.
  if (path_.empty()) return;
  LiveFiles& live = LiveFiles::instance();
  std::lock_guard<std::mutex> lock(live.lock());
  std::error_code ec;
  fs::remove(to_fs(path_), ec);
  live.forget(to_fs(path_));
  path_.clear();
}

namespace {

void write_atomically(const std::string& path, std::string_view bytes) {
  PendingFile tmp(folder_part(path), path);
  tmp.write(bytes);
  tmp.commit();
}

}  // namespace

void write_output_text_file(const std::string& path, std::string_view text) {
  // On POSIX the text is written unchanged; on Windows each line feed becomes CR LF, so "a\nb" is
  // written as "a\r\nb".
  if (kLineSeparator == "\n") {
    write_atomically(path, text);
    return;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += kLineSeparator;
    else
      out += c;
  }
  write_atomically(path, out);
}

void write_file_bytes(const std::string& path, std::string_view bytes) { write_atomically(path, bytes); }

std::string read_file_bytes(const std::string& path, std::size_t max_bytes) {
  return read_input_file(path, max_bytes);
}

}  // namespace tavimo
