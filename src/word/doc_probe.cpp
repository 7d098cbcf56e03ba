#include "word/doc_probe.hpp"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/input_file.hpp"
#include "core/paths.hpp"

namespace tavimo {

namespace {

// Bounds on the walk through the compound file's tables: a real document has
// a handful of directory sectors; a corrupt one must not make us loop.
constexpr std::uint32_t kMaxDirectorySectors = 4096;
constexpr std::uint32_t kMaxFatSectors = 1u << 16;  // 512 MB of 4 KB sectors
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                            << 8);
}

class CompoundFile {
 public:
  explicit CompoundFile(const std::string& path) : in_(to_fs(path), std::ios::binary) {}

  // The first bytes of the stream named `name` (ASCII), or "".
  std::string stream_head(std::string_view name, std::size_t n) {
    std::string header = read_at(0, 512);
    if (header.size() < 512 || header.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) return "";
    const std::uint16_t shift = le16(header, 0x1E);
    if (shift != 9 && shift != 12) return "";
    sector_size_ = std::size_t{1} << shift;
    if (!load_fat(header)) return "";
    std::uint32_t sector = le32(header, 0x30);
    for (std::uint32_t visited = 0; sector < kEndOfChain && visited < kMaxDirectorySectors; ++visited) {
      std::string dir = read_sector(sector);
      if (dir.size() < sector_size_) return "";
      for (std::size_t e = 0; e + 128 <= dir.size(); e += 128) {
        const std::uint16_t name_bytes = le16(dir, e + 0x40);
        if (dir[e + 0x42] != 2 || name_bytes != 2 * (name.size() + 1)) continue;  // streams only
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
          same = dir[e + 2 * i] == name[i] && dir[e + 2 * i + 1] == 0;
        if (!same) continue;
        // Streams below the mini-stream cut-off live elsewhere; WordDocument never does.
        if (le32(dir, e + 0x78) < 4096) return "";
        return read_sector(le32(dir, e + 0x74)).substr(0, n);
      }
      if (sector >= fat_.size()) return "";
      sector = fat_[sector];
    }
    return "";
  }

 private:
  std::string read_at(std::uint64_t offset, std::size_t n) {
    std::string out(n, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<std::size_t>(in_ ? n : in_.gcount()));
    return out;
  }
  std::string read_sector(std::uint32_t sector) {
    return read_at((static_cast<std::uint64_t>(sector) + 1) * sector_size_, sector_size_);
  }
  // The sector allocation table, from the header's 109 entries and the
  // chain of further index sectors.
  bool load_fat(const std::string& header) {
    const std::uint32_t fat_sectors = le32(header, 0x2C);
    if (fat_sectors > kMaxFatSectors) return false;
    std::vector<std::uint32_t> where;
    for (std::size_t i = 0; i < 109 && where.size() < fat_sectors; ++i)
      where.push_back(le32(header, 0x4C + 4 * i));
    std::uint32_t index_sector = le32(header, 0x44);
    while (where.size() < fat_sectors && index_sector < kEndOfChain) {
      std::string s = read_sector(index_sector);
      if (s.size() < sector_size_) return false;
      for (std::size_t i = 0; i + 4 < sector_size_ && where.size() < fat_sectors; i += 4)
        where.push_back(le32(s, i));
      index_sector = le32(s, sector_size_ - 4);
    }
    for (std::uint32_t s : where) {
      std::string bytes = read_sector(s);
      if (bytes.size() < sector_size_) return false;
      for (std::size_t i = 0; i < sector_size_; i += 4) fat_.push_back(le32(bytes, i));
    }
    return true;
  }

  std::ifstream in_;
  std::size_t sector_size_ = 512;
  std::vector<std::uint32_t> fat_;
};

}  // namespace

bool is_encrypted_word_binary(const std::string& path) {
  // The file information block that opens the WordDocument stream: its
  // identifier, then at offset 10 the flags, of which 0x0100 is fEncrypted.
  std::string fib = CompoundFile(path).stream_head("WordDocument", 12);
  return fib.size() == 12 && le16(fib, 0) == 0xA5EC && (le16(fib, 0x0A) & 0x0100) != 0;
}

void check_doc_entry(const std::string& path) {
  if (check_input_file(path) == 0) throw std::runtime_error("文件为空 (0 字节): " + path);
  if (is_encrypted_word_binary(path)) throw std::runtime_error("文档受密码保护，无法转换: " + path);
}

}  // namespace tavimo
