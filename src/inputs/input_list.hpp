// The input list of a tab: which files its next run processes, and the ways
// files get there (kind tests, folder walk, dropped paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// A file-kind test on a name or path; only the last component is looked at.
using KindTest = bool (*)(std::string_view name);

// Word kind: the name's extension, lowercased, is ".doc" or ".docx"
// ("Report.DOCX" yes; ".docx", "a.docm", "docx" no).
bool is_word_kind(std::string_view name);

// Image kind: the name, lowercased, ends with ".jpg", ".jpeg", ".png", ".bmp",
// ".tiff" or ".tif" (so a file named ".png" is one; "a.jpe" is not).
bool is_image_kind(std::string_view name);

// Paths that walk_folder or collect_dropped saw, moments ago, as existing
// regular files (links followed) of a kind. A vector of strings like any
// other; its type tells InputList::append that the stat was done already.
// Only built empty and filled, so a braced list never turns into one.
struct FoundFiles : std::vector<std::string> {
  FoundFiles() = default;
};

// Ordered list of unique absolute paths of existing regular files of one kind.
class InputList {
 public:
  // Appends, in order, the absolute form of each candidate that names an
  // existing regular file (links followed) of the kind and is not listed yet
  // (exact string comparison, earlier candidates of this call included).
  // Returns whether anything was added.
  bool append(const std::vector<std::string>& candidates, KindTest kind);

  // The same for files just found on disk: no second stat per file, which
  // for a large folder would cost more than walking it.
  bool append(const FoundFiles& found, KindTest kind);

  // Removes the entries at the given indices (duplicates and indices out of
  // range ignored). Returns whether any index was given at all, which is
  // when the caller rebuilds its view.
  bool remove_indices(std::vector<int> indices);

  // Empties the list.
  void clear();

  const std::vector<std::string>& paths() const { return paths_; }
  std::size_t size() const { return paths_.size(); }
  bool empty() const { return paths_.empty(); }

 private:
  // Adds path unless listed; true if added. `hash` is std::hash of path.
  bool insert_unique(std::string&& path, std::size_t hash);
  // Is there an entry equal to path? `hash` is std::hash of path.
  bool contains(const std::string& path, std::size_t hash) const;
  bool append_all(const std::vector<std::string>& candidates, KindTest kind, bool check_file);
  void rebuild_index();

  std::vector<std::string> paths_;
  // The duplicate test: an open-addressing table of entry numbers plus one
  // (0 = free), at most half full, and each entry's hash beside the list.
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> slots_;
};

// Existing regular files (links followed) of the kind below a folder,
// top-down: each folder's own files, then each subfolder, walked completely
// before the next. On Windows a folder's entries come in listing order (NTFS
// lists by name, as ntfs_name_less compares); elsewhere they are sorted into
// that order. Unlistable folders are skipped with all below them; linked
// subfolders are not entered.
// Paths are folder joined with the name. {} for a folder that cannot be listed.
// With `unlistable`, every folder skipped that way is appended to it.
FoundFiles walk_folder(const std::string& folder, KindTest kind,
                       std::vector<std::string>* unlistable = nullptr);

// The files a drop onto a list brings, in order: each path trimmed (empty ones
// skipped); an existing folder is walked, an existing regular file of the kind
// is taken as it is, anything else ignored.
FoundFiles collect_dropped(const std::vector<std::string>& paths, KindTest kind);

// The same for paths given exactly, such as command-line arguments: nothing
// is trimmed, and the folders the walk could not list are appended to
// `unlistable` instead of being skipped unseen.
FoundFiles collect_given(const std::vector<std::string>& paths, KindTest kind,
                         std::vector<std::string>& unlistable);

}  // namespace tavimo
