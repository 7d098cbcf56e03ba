#include "inputs/common_dir.hpp"

#include <algorithm>
#include <string_view>

#include "core/paths.hpp"
#include "inputs/absolute_path.hpp"
#include "inputs/text_case.hpp"

namespace tavimo {

namespace {

// An absolute Windows folder cut into its drive ("D:" or "\\\\server\\share")
// and its components; `ok` is false for anything that is not absolute.
struct WindowsFolder {
  bool ok = false;
  std::string drive;
  std::vector<std::string> components;
};

std::vector<std::string> split_components(std::string_view rest, char sep) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find(sep, i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view c = rest.substr(i, j - i);
    if (!c.empty() && c != ".") out.emplace_back(c);
    i = j + 1;
  }
  return out;
}

// `s` uses backslashes only.
WindowsFolder split_windows_folder(std::string_view s) {
  WindowsFolder f;
  std::string_view rest;
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    // A share: both the server and the share name must be there.
    std::size_t server_end = s.find('\\', 2);
    if (server_end == std::string_view::npos || server_end == 2) return f;
    std::size_t share_end = s.find('\\', server_end + 1);
    if (share_end == server_end + 1) return f;
    if (share_end == std::string_view::npos) share_end = s.size();
    f.drive = std::string(s.substr(0, share_end));
    rest = s.substr(share_end);
  } else if (s.size() >= 3 && s[1] == ':' && s[2] == '\\') {
    f.drive = std::string(s.substr(0, 2));
    rest = s.substr(2);
  } else {
    return f;  // relative, or relative to a drive's current folder ("C:x")
  }
  f.components = split_components(rest, '\\');
  f.ok = true;
  return f;
}

std::string backslashed(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Number of leading components shared by all lists.
std::size_t shared_prefix(const std::vector<std::vector<std::string>>& lists) {
  std::size_t n = lists.front().size();
  for (const auto& l : lists) {
    std::size_t k = 0;
    while (k < n && k < l.size() && l[k] == lists.front()[k]) ++k;
    n = k;
  }
  return n;
}

std::string joined(std::string prefix, const std::vector<std::string>& components, std::size_t n, char sep) {
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) prefix += sep;
    prefix += components[k];
  }
  return prefix;
}

}  // namespace

std::string common_dir_windows(const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  std::string drive;
  std::vector<std::vector<std::string>> lowered;
  for (const auto& folder : folders) {
    WindowsFolder f = split_windows_folder(unicode_lower(backslashed(folder)));
    if (!f.ok) return folders.front();
    if (lowered.empty()) drive = f.drive;
    else if (f.drive != drive) return folders.front();
    lowered.push_back(std::move(f.components));
  }
  // Spelled as the first folder: its own drive and components, in its own case.
  WindowsFolder first = split_windows_folder(backslashed(folders.front()));
  std::size_t n = std::min(shared_prefix(lowered), first.components.size());
  return joined(first.drive + '\\', first.components, n, '\\');
}

std::string common_dir_posix(const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  std::vector<std::vector<std::string>> split;
  for (const auto& folder : folders) {
    if (folder.empty() || folder[0] != '/') return folders.front();
    split.push_back(split_components(folder, '/'));
  }
  return joined("/", split.front(), shared_prefix(split), '/');
}

std::string compute_common_dir(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  try {
    for (const auto& p : paths) {
      if (p.empty()) continue;
      std::string folder = folder_part(absolute_path(p));
      if (folder.empty()) return {};
      // Files of one folder usually stand together: a repeat adds nothing.
      if (!folders.empty() && folders.back() == folder) continue;
      folders.push_back(std::move(folder));
    }
    if (folders.empty()) return {};
#ifdef _WIN32
    return common_dir_windows(folders);
#else
    return common_dir_posix(folders);
#endif
  } catch (...) {
    // Whatever goes wrong in the comparison, the first folder is a sound answer.
    return folders.empty() ? std::string() : folders.front();
  }
}

}  // namespace tavimo
