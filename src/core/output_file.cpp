#include "core/output_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

#ifdef _WIN32
constexpr std::string_view kLineSeparator = "\r\n";
#else
constexpr std::string_view kLineSeparator = "\n";
#endif

std::string errno_text() { return std::strerror(errno); }

std::string temp_name_for(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(rd() % 1000000) + "-" + std::to_string(counter++);
  return from_fs(tmp);
}

void write_atomically(const std::string& path, std::string_view bytes) {
  fs::path target = to_fs(path);
  std::string tmp = temp_name_for(target);
  {
    std::ofstream out(to_fs(tmp), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("无法写入文件 " + path + ": " + errno_text());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::string why = errno_text();
      out.close();
      std::error_code ec;
      fs::remove(to_fs(tmp), ec);
      throw std::runtime_error("无法写入文件 " + path + ": " + why);
    }
  }
  std::error_code ec;
  fs::rename(to_fs(tmp), target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(to_fs(tmp), ignored);
    throw std::runtime_error("无法写入文件 " + path + ": " + ec.message());
  }
}

}  // namespace

void write_output_text_file(const std::string& path, std::string_view text) {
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
  std::ifstream in(to_fs(path), std::ios::binary);
  if (!in) throw std::runtime_error("无法打开文件 " + path + ": " + errno_text());
  std::error_code ec;
  auto size = fs::file_size(to_fs(path), ec);
  if (!ec && size > max_bytes)
    throw std::runtime_error("文件过大 (" + std::to_string(size) + " 字节): " + path);
  std::string data;
  if (!ec) data.reserve(static_cast<std::size_t>(size));
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (data.size() > max_bytes) throw std::runtime_error("文件过大: " + path);
  }
  if (in.bad()) throw std::runtime_error("读取文件失败 " + path + ": " + errno_text());
  return data;
}

}  // namespace tavimo
