#include "inputs/input_list.hpp"

#include <algorithm>
#include <array>

#include "core/paths.hpp"
#include "inputs/absolute_path.hpp"
#include "inputs/folder_listing.hpp"
#include "inputs/text_case.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavimo {

namespace {

#ifndef _WIN32
// Puts paths[from..] (all of them folder joined with a name) in the order in
// which NTFS lists names. Windows lists a folder that way already; other file
// systems list in an order of their own (ext4: by hash), which would make a
// dropped folder fill the list in a random-looking order.
void sort_as_windows_lists(const std::string& folder, std::vector<std::string>& paths, std::size_t from) {
  const std::size_t prefix = join(folder, "x").size() - 1;
  std::sort(paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end(),
            [prefix](const std::string& a, const std::string& b) {
              return ntfs_name_less(std::string_view(a).substr(prefix), std::string_view(b).substr(prefix));
            });
}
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
#ifdef _WIN32
  std::size_t i = path.find_last_of("\\/:");
#else
  std::size_t i = path.rfind('/');
#endif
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
  static constexpr std::array<std::string_view, 6> kSuffixes = {".jpg", ".jpeg", ".png",
                                                                ".bmp", ".tiff", ".tif"};
  std::string_view n = last_component(name);
  return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                     [&](std::string_view s) { return ends_with_lower(n, s); });
}

bool InputList::append(const std::vector<std::string>& candidates, KindTest kind) {
  return append_all(candidates, kind, true);
}

// Files found by a walk were seen to be regular files as they were found.
bool InputList::append(const FoundFiles& found, KindTest kind) {
  paths_.reserve(paths_.size() + found.size());
  hashes_.reserve(paths_.size() + found.size());
  return append_all(found, kind, false);
}

bool InputList::append_all(const std::vector<std::string>& candidates, KindTest kind, bool check_file) {
  bool added = false;
  for (const auto& candidate : candidates) {
    std::string path = absolute_path(candidate);
    // Cheap tests first; the stat goes last.
    if (!kind(path)) continue;
    std::size_t hash = std::hash<std::string>{}(path);
    if (check_file && (contains(path, hash) || !regular_file(path))) continue;
    added = insert_unique(std::move(path), hash) || added;
  }
  return added;
}

bool InputList::contains(const std::string& path, std::size_t hash) const {
  if (slots_.empty()) return false;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    std::size_t entry = slots_[i] - 1;
    if (hashes_[entry] == hash && paths_[entry] == path) return true;
  }
  return false;
}

bool InputList::insert_unique(std::string&& path, std::size_t hash) {
  if (2 * (paths_.size() + 1) > slots_.size()) {
    if (contains(path, hash)) return false;
    paths_.push_back(std::move(path));
    hashes_.push_back(hash);
    rebuild_index();  // grows the table, and places the new entry too
    return true;
  }
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    std::size_t entry = slots_[i] - 1;
    if (hashes_[entry] == hash && paths_[entry] == path) return false;
  }
  paths_.push_back(std::move(path));
  hashes_.push_back(hash);
  slots_[i] = static_cast<std::uint32_t>(paths_.size());
  return true;
}

void InputList::rebuild_index() {
  std::size_t size = 16;
  while (size < 2 * paths_.size() + 2) size *= 2;
  slots_.assign(size, 0);
  std::size_t mask = size - 1;
  for (std::size_t entry = 0; entry < paths_.size(); ++entry) {
    std::size_t i = hashes_[entry] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(entry + 1);
  }
}

bool InputList::remove_indices(std::vector<int> indices) {
  if (indices.empty()) return false;
  std::vector<bool> doomed(paths_.size(), false);
  for (int i : indices)
    if (i >= 0 && static_cast<std::size_t>(i) < paths_.size()) doomed[i] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (doomed[i]) continue;
    if (kept != i) {
      paths_[kept] = std::move(paths_[i]);
      hashes_[kept] = hashes_[i];
    }
    ++kept;
  }
  paths_.resize(kept);
  hashes_.resize(kept);
  rebuild_index();
  return true;
}

void InputList::clear() {
  paths_.clear();
  hashes_.clear();
  slots_.clear();
}

FoundFiles walk_folder(const std::string& folder, KindTest kind, std::vector<std::string>* unlistable) {
  FoundFiles found;
  // Folders still to walk, the next one on top; pushing a folder's subfolders
  // in reverse makes each one walked completely before its next sibling.
  std::vector<std::string> pending{folder};
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    std::size_t before = found.size();
    subfolders.clear();
    if (!list_folder(dir, kind, found, subfolders)) {
      found.resize(before);  // a listing that broke off counts as unlistable
      if (unlistable) unlistable->push_back(std::move(dir));
      continue;
    }
#ifndef _WIN32
    sort_as_windows_lists(dir, found, before);
    sort_as_windows_lists(dir, subfolders, 0);
#endif
    for (auto s = subfolders.rbegin(); s != subfolders.rend(); ++s) pending.push_back(std::move(*s));
  }
  return found;
}

namespace {

FoundFiles collect(const std::vector<std::string>& paths, KindTest kind, bool trimmed,
                   std::vector<std::string>* unlistable) {
  FoundFiles collected;
  for (const auto& raw : paths) {
    std::string path = trimmed ? trim(raw) : raw;
    if (path.empty()) continue;
    if (is_dir(path)) {
      FoundFiles walked = walk_folder(path, kind, unlistable);
      collected.insert(collected.end(), std::make_move_iterator(walked.begin()),
                       std::make_move_iterator(walked.end()));
    } else if (kind(path) && is_regular_file(path)) {
      collected.push_back(std::move(path));
    }
  }
  return collected;
}

}  // namespace

FoundFiles collect_dropped(const std::vector<std::string>& paths, KindTest kind) {
  return collect(paths, kind, true, nullptr);
}

FoundFiles collect_given(const std::vector<std::string>& paths, KindTest kind,
                         std::vector<std::string>& unlistable) {
  return collect(paths, kind, false, &unlistable);
}

}  // namespace tavimo
