#include "inputs/input_list.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/paths.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace tavimo {

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// ASCII case-insensitive "name ends with suffix"; suffix is lowercase ASCII.
// Full Unicode lowercasing would give the same answers: the only non-ASCII
// letters whose lowercase is an ASCII letter are KELVIN SIGN (k, in no
// extension) and U+0130 (lowercase "i" plus a combining dot, never a plain i).
bool ends_with_lower(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string_view last_component(std::string_view path) {
  std::size_t i = path.find_last_of(kSep == '\\' ? "\\/:" : "/");
  return i == std::string_view::npos ? path : path.substr(i + 1);
}

// Is `path` an existing regular file, links followed? The path is absolute.
bool regular_file(const std::string& path) {
#ifdef _WIN32
  return is_regular_file(path);
#else
  // One stat, without building a std::filesystem::path for it.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace

bool is_word_kind(std::string_view name) {
  std::string ext = ascii_lower(extension(last_component(name)));
  return ext == ".doc" || ext == ".docx";
}

bool is_image_kind(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kSuffixes = {".jpg", ".jpeg", ".png", ".bmp", ".tiff", ".tif"};
  std::string_view n = last_component(name);
  return std::any_of(kSuffixes.begin(), kSuffixes.end(), [&](std::string_view s) { return ends_with_lower(n, s); });
}

bool is_absolute_normal(std::string_view path) {
  std::size_t start;
#ifdef _WIN32
  // "X:\..." with backslashes only. Windows also drops trailing dots and
  // blanks of a component when it makes a path absolute: leave those out.
  bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (path.size() < 3 || !letter || path[1] != ':' || path[2] != '\\') return false;
  if (path.find('/') != std::string_view::npos) return false;
  start = 3;
#else
  if (path.empty() || path[0] != '/') return false;
  start = 1;
#endif
  if (path.size() == start) return true;  // the root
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

bool InputList::append(const std::vector<std::string>& candidates, KindTest kind) {
  bool added = false;
  for (const auto& candidate : candidates) {
    std::string path = is_absolute_normal(candidate) ? candidate : absolute_form(candidate);
    // Cheap tests first; the stat goes last.
    if (!kind(path) || listed_.contains(path) || !regular_file(path)) continue;
    listed_.insert(path);
    paths_.push_back(std::move(path));
    added = true;
  }
  return added;
}

bool InputList::remove_indices(std::vector<int> indices) {
  if (indices.empty()) return false;
  std::vector<bool> doomed(paths_.size(), false);
  for (int i : indices)
    if (i >= 0 && static_cast<std::size_t>(i) < paths_.size()) doomed[i] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (doomed[i]) {
      listed_.erase(paths_[i]);
    } else {
      if (kept != i) paths_[kept] = std::move(paths_[i]);
      ++kept;
    }
  }
  paths_.resize(kept);
  return true;
}

void InputList::clear() {
  paths_.clear();
  listed_.clear();
}

std::vector<std::string> walk_folder(const std::string& folder, KindTest kind) {
  std::vector<std::string> found;
  // Folders still to walk, the next one on top; pushing a folder's subfolders
  // in reverse makes each one walked completely before its next sibling.
  std::vector<std::string> pending{folder};
  std::vector<std::string> files, subfolders;
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    files.clear();
    subfolders.clear();
    std::error_code ec;
    fs::directory_iterator it(to_fs(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      // The entry's type comes from the listing itself; only links cost a stat.
      std::error_code type_ec;
      bool is_folder = entry.is_directory(type_ec);
      std::string name = from_fs(entry.path().filename());
      if (is_folder) {
        if (!entry.is_symlink(type_ec)) subfolders.push_back(join(dir, name));
      } else if (kind(name)) {
        files.push_back(join(dir, name));
      }
    }
    if (ec) continue;  // a listing that broke off counts as unlistable
    found.insert(found.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    for (auto s = subfolders.rbegin(); s != subfolders.rend(); ++s) pending.push_back(std::move(*s));
  }
  return found;
}

std::vector<std::string> collect_dropped(const std::vector<std::string>& paths, KindTest kind) {
  std::vector<std::string> collected;
  for (const auto& raw : paths) {
    std::string path = trim(raw);
    if (path.empty()) continue;
    if (is_dir(path)) {
      std::vector<std::string> walked = walk_folder(path, kind);
      collected.insert(collected.end(), std::make_move_iterator(walked.begin()), std::make_move_iterator(walked.end()));
    } else if (kind(path) && is_regular_file(path)) {
      collected.push_back(std::move(path));
    }
  }
  return collected;
}

}  // namespace tavimo
