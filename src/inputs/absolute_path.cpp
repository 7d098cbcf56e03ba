#include "inputs/absolute_path.hpp"

#include "core/paths.hpp"

namespace tavimo {

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// Components of path from `start` on: none empty, "." or "..", and on Windows
// none ending in a dot or blank (Windows drops those when it makes a path
// absolute).
bool plain_components(std::string_view path, std::size_t start) {
  while (start <= path.size()) {
    std::size_t end = path.find(kSep, start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(start, end - start);
    if (c.empty() || c == "." || c == "..") return false;
#ifdef _WIN32
    if (c.back() == '.' || c.back() == ' ') return false;
#endif
    start = end + 1;
  }
  return true;
}

}  // namespace

bool is_absolute_normal(std::string_view path) {
#ifdef _WIN32
  if (path.find('/') != std::string_view::npos) return false;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share[\...]; "\\?\" and "\\.\" are device paths, not shares.
    if (path.size() > 2 && (path[2] == '?' || path[2] == '.')) return false;
    if (path.find('\\', 2) == std::string_view::npos) return false;  // a server without a share
    return plain_components(path, 2);
  }
  char d = path.empty() ? 0 : path[0];
  bool letter = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
  if (path.size() < 3 || !letter || path[1] != ':' || path[2] != '\\') return false;
  return path.size() == 3 || plain_components(path, 3);
#else
  if (path.empty() || path[0] != '/') return false;
  return path.size() == 1 || plain_components(path, 1);
#endif
}

std::string absolute_path(std::string_view path) {
  return is_absolute_normal(path) ? std::string(path) : absolute_form(path);
}

}  // namespace tavimo
