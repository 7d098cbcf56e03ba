#include "core/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/paths.hpp"

namespace tavimo {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// An open input, closed however the reading ends.
class InputDescriptor {
 public:
  explicit InputDescriptor(const std::string& path) : path_(path) {
#ifdef _WIN32
    fd_ = ::_wopen(to_fs(path).c_str(), _O_RDONLY | _O_BINARY);
#else
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one; O_NOCTTY: a terminal never becomes ours.
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
#endif
    if (fd_ < 0) fail(errno_text(errno));
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) fail(errno_text(errno));
    if ((st.st_mode & _S_IFMT) != _S_IFREG) fail("不是普通文件");
#else
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno_text(errno));
    if (!S_ISREG(st.st_mode)) fail("不是普通文件");
    // A regular file never blocks; back to ordinary reads.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
#endif
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~InputDescriptor() { close_fd(); }
  InputDescriptor(const InputDescriptor&) = delete;
  InputDescriptor& operator=(const InputDescriptor&) = delete;

  std::uint64_t size() const { return size_; }

  // Hands the descriptor over to a FILE.
  std::FILE* release_as_file() {
#ifdef _WIN32
    std::FILE* f = ::_fdopen(fd_, "rb");
#else
    std::FILE* f = ::fdopen(fd_, "rb");
#endif
    if (!f) fail(errno_text(errno));
    fd_ = -1;
    return f;
  }

  // Up to `n` bytes; 0 at the end. Throws on a read error.
  std::size_t read(char* buf, std::size_t n) {
    for (;;) {
#ifdef _WIN32
      int got = ::_read(fd_, buf, static_cast<unsigned>(n));
#else
      ssize_t got = ::read(fd_, buf, n);
#endif
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw std::runtime_error("读取文件失败 " + path_ + ": " + errno_text(errno));
    }
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    close_fd();
    throw std::runtime_error("无法打开文件 " + path_ + ": " + why);
  }
  void close_fd() {
    if (fd_ < 0) return;
#ifdef _WIN32
    ::_close(fd_);
#else
    ::close(fd_);
#endif
    fd_ = -1;
  }

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

std::uint64_t check_input_file(const std::string& path) { return InputDescriptor(path).size(); }

std::string read_input_file(const std::string& path, std::size_t max_bytes) {
  InputDescriptor in(path);
  if (in.size() > max_bytes)
    throw std::runtime_error("文件过大 (" + std::to_string(in.size()) + " 字节): " + path);
  std::string data;
  data.reserve(static_cast<std::size_t>(in.size()));
  char buf[1 << 16];
  // The size may change under us: the bound holds for what is actually read.
  while (std::size_t n = in.read(buf, sizeof buf)) {
    data.append(buf, n);
    if (data.size() > max_bytes) throw std::runtime_error("文件过大: " + path);
  }
  return data;
}

std::FILE* open_input_file(const std::string& path) { return InputDescriptor(path).release_as_file(); }

}  // namespace tavimo
