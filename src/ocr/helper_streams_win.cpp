/*
 * Gives the helper its side of the conversation on Windows. take_over_standard_streams()
 * duplicates descriptors 0 and 1 for the protocol in binary mode. It then redirects descriptors 1
 * and 2, and the Win32 standard handles, to a scratch file that is deleted on close (or to NUL),
 * and reads descriptor 0 from NUL. WinStreams uses the CRT _read and _write on those copies.
 * messages() reads the scratch file back from the start and restores its file pointer;
 * clear_messages() empties it. Both flush C stdio first.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "ocr/helper_streams.hpp"

namespace tavimo::ocr {

namespace {

constexpr std::size_t kMaxMessageBytes = 64 * 1024;

class WinStreams : public HelperStreams {
 public:
  WinStreams(int in, int out, int scratch) : in_(in), out_(out), scratch_(scratch) {}

  bool read_exact(void* buffer, std::size_t size) override {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
      // _read takes an unsigned count and returns an int, so each call asks for at most INT_MAX
      // bytes.
      int n = _read(in_, p, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool write_all(const void* data, std::size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      int n = _write(out_, p, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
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
    // Standard output and error are duplicates of the scratch file's handle
    // and share its file pointer.
    if (_chsize_s(scratch_, 0) == 0) _lseeki64(scratch_, 0, SEEK_SET);
  }

  std::string messages() override {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    if (scratch_ < 0) return text;
    // The file pointer is shared with standard output and error. Its end is remembered and
    // restored after reading, so later messages still append.
    const __int64 end = _lseeki64(scratch_, 0, SEEK_END);
    _lseeki64(scratch_, 0, SEEK_SET);
    char buf[4096];
    while (text.size() < kMaxMessageBytes) {
      int n = _read(scratch_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    _lseeki64(scratch_, end, SEEK_SET);
    if (text.size() > kMaxMessageBytes) text.resize(kMaxMessageBytes);
    return text;
  }

 private:
  int in_;
  int out_;
  int scratch_;
};

// A fresh file in the temporary folder that disappears when closed.
int open_scratch_file() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // GetTempFileNameW creates a uniquely named file with the prefix "tvo". _O_TEMPORARY deletes it
  // when closed, and _O_NOINHERIT keeps it out of child processes.
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"tvo", 0, name) == 0) return -1;
  int fd = -1;
  if (_wsopen_s(&fd, name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC | _O_NOINHERIT, _SH_DENYNO,
                _S_IREAD | _S_IWRITE) != 0)
    return -1;
  return fd;
}

}  // namespace

std::unique_ptr<HelperStreams> HelperStreams::take_over_standard_streams() {
  // Binary mode stops CR/LF translation from altering frame bytes and lengths.
  int in = _dup(0), out = _dup(1);
  _setmode(in, _O_BINARY);
  _setmode(out, _O_BINARY);
  int scratch = open_scratch_file();
  int sink = scratch >= 0 ? scratch : _open("NUL", _O_WRONLY | _O_NOINHERIT);
  if (sink >= 0) {
    _dup2(sink, 1);
    _dup2(sink, 2);
    // Code that writes to the Win32 handles directly lands there too.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  }
  // Standard input reads from NUL, so a library that reads it cannot consume protocol bytes.
  int null_in = _open("NUL", _O_RDONLY | _O_NOINHERIT);
  if (null_in >= 0) {
    _dup2(null_in, 0);
    _close(null_in);
  }
  return std::make_unique<WinStreams>(in, out, scratch);
}

}  // namespace tavimo::ocr
