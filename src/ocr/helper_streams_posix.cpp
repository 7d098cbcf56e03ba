/*
 * Gives the helper its side of the conversation on POSIX. take_over_standard_streams() copies the
 * original standard input and output to new descriptors for the protocol. It then points standard
 * output and error at an unnamed scratch file, or /dev/null, and standard input at /dev/null.
 * PosixStreams reads and writes the protocol on the copies, while clear_messages() and messages()
 * empty and read back the scratch file, flushing C stdio first so buffered text is included.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ocr/helper_streams.hpp"

namespace tavimo::ocr {

namespace {

constexpr std::size_t kMaxMessageBytes = 64 * 1024;

class PosixStreams : public HelperStreams {
 public:
  PosixStreams(int in, int out, int scratch) : in_(in), out_(out), scratch_(scratch) {}

  bool read_exact(void* buffer, std::size_t size) override {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t n = ::read(in_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool write_all(const void* data, std::size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(out_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void clear_messages() override {
    std::fflush(stdout);
    std::fflush(stderr);
    if (scratch_ < 0) return;
    // Standard output and error share the scratch file's offset.
    if (::ftruncate(scratch_, 0) == 0) ::lseek(scratch_, 0, SEEK_SET);
  }

  std::string messages() override {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    if (scratch_ < 0) return text;
    char buf[4096];
    // pread leaves the shared offset where writers expect it. Reading goes in 4 KB steps and stops
    // at 64 KB: a 70 000-byte file yields 16 blocks, 65 536 bytes.
    for (off_t at = 0; text.size() < kMaxMessageBytes;) {
      ssize_t n = ::pread(scratch_, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    if (text.size() > kMaxMessageBytes) text.resize(kMaxMessageBytes);
    return text;
  }

 private:
  int in_;
  int out_;
  int scratch_;
};

}  // namespace

std::unique_ptr<HelperStreams> HelperStreams::take_over_standard_streams() {
  // F_DUPFD_CLOEXEC with a minimum of 3 keeps the protocol copies off descriptors 0 to 2, which
  // are redirected below, and out of any program the helper might start.
  int in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  // An unnamed file: it disappears with the process. Without one, messages
  // go to the null device and failures fall back to our own words.
  int scratch = -1;
  // The FILE is never closed, so its descriptor stays valid for the life of the helper.
  if (std::FILE* f = std::tmpfile()) scratch = ::fileno(f);
  int sink = scratch >= 0 ? scratch : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (sink >= 0) {
    ::dup2(sink, STDOUT_FILENO);
    ::dup2(sink, STDERR_FILENO);
  }
  // Standard input reads from /dev/null, so a library that reads it cannot consume protocol bytes.
  if (null_in >= 0) {
    ::dup2(null_in, STDIN_FILENO);
    ::close(null_in);
  }
  return std::make_unique<PosixStreams>(in, out, scratch);
}

}  // namespace tavimo::ocr
