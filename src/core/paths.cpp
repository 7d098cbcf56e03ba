#include "core/paths.hpp"

#include "core/utf8.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace tavimo {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

bool is_sep(char c) { return c == '/' || (kWindows && c == '\\'); }

// Decodes one code point at s[i]; a byte that starts no UTF-8 sequence
// counts as one character of its own.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  std::size_t len = utf8_sequence(s, i, cp);
  if (len == 0) {
    cp = 0xFFFD;
    return 1;
  }
  return len;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D:
    case 0x1E: case 0x1F: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

#ifdef _WIN32
// Windows' classic file calls refuse a path of MAX_PATH (260) characters or
// more (248 for a folder to be created) unless long paths are switched on
// for the whole machine. The extended-length form ("\\?\C:\..." or
// "\\?\UNC\server\share\...") is passed on as it is, whatever its
// length; it takes an absolute path with backslashes only and without "."
// or ".." parts, so a long absolute path is brought into that shape. Short
// and relative paths stay as they are.
fs::path to_fs(std::string_view utf8) {
  fs::path p(std::u8string(utf8.begin(), utf8.end()));
  constexpr std::size_t kShortest = 248;
  // A UTF-8 text has at least as many bytes as its UTF-16 form has units.
  if (utf8.size() < kShortest) return p;
  std::wstring w = p.wstring();
  if (w.size() < kShortest || w.starts_with(L"\\\\?\\")) return p;
  auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive = w.size() > 2 && w[1] == L':' && sep(w[2]);
  const bool unc = w.size() > 2 && sep(w[0]) && sep(w[1]) && !sep(w[2]) && w[2] != L'?' && w[2] != L'.';
  if (!drive && !unc) return p;
  std::wstring normal = p.lexically_normal().make_preferred().wstring();
  return fs::path(drive ? L"\\\\?\\" + normal : L"\\\\?\\UNC\\" + normal.substr(2));
}

std::string from_fs(const fs::path& p) {
  std::u8string u = p.u8string();
  std::string s(u.begin(), u.end());
  // Names the program shows and compares are in the usual form.
  if (s.starts_with("\\\\?\\UNC\\")) return "\\\\" + s.substr(8);
  if (s.starts_with("\\\\?\\") && s.size() > 6 && s[5] == ':') return s.substr(4);
  return s;
}
#else
fs::path to_fs(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string from_fs(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
#endif

std::string trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    std::size_t len = decode(s, begin, cp);
    if (!is_unicode_space(cp)) break;
    begin += len;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    char32_t cp;
    std::size_t len = decode(s, i, cp);
    i += len;
    if (!is_unicode_space(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string file_name(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !is_sep(path[i - 1])) --i;
  if (kWindows && i == 0 && path.size() >= 2 && path[1] == ':') i = 2;
  return std::string(path.substr(i));
}

std::string extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  for (std::size_t i = 0; i < dot; ++i)
    if (name[i] != '.') return std::string(name.substr(dot));
  return {};
}

std::string stem(std::string_view name) {
  return std::string(name.substr(0, name.size() - extension(name).size()));
}

std::string without_extension(std::string_view path) {
  return std::string(path.substr(0, path.size() - extension(file_name(path)).size()));
}

std::string join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (!is_sep(out.back())) out += kWindows ? '\\' : '/';
  out += name;
  return out;
}

std::string absolute_form(std::string_view path) {
  std::error_code ec;
  fs::path p = fs::absolute(to_fs(path), ec);
  if (ec) p = to_fs(path);
  p = p.lexically_normal();
  std::string out = from_fs(p);
  // lexically_normal keeps a trailing separator ("a/b/" stays "a/b/"); drop it unless root.
  while (out.size() > 1 && is_sep(out.back()) && from_fs(p.root_path()) != out) out.pop_back();
  return out;
}

std::string folder_part(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !is_sep(path[i - 1])) --i;
  if (i == 0) {
    if (kWindows && path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    return {};
  }
  std::size_t keep = i - 1;  // drop the separator before the last component
  while (keep > 0 && is_sep(path[keep - 1])) --keep;
  // A root keeps its separator: "/" or "C:\".
  if (keep == 0) return std::string(path.substr(0, 1));
  if (kWindows && keep == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, keep));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_dir(std::string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(to_fs(path), ec);
}

bool is_regular_file(std::string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(to_fs(path), ec);
}

}  // namespace tavimo
