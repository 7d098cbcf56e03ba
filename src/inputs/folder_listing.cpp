/*
 * Lists one folder through std::filesystem alone, appending joined paths of matching regular files
 * and of subfolders that are not links. It returns false when opening or advancing the iterator
 * fails.
 */
#include <filesystem>
#include <system_error>

#include "core/paths.hpp"
#include "inputs/folder_listing.hpp"

namespace fs = std::filesystem;

namespace tavimo {

bool list_folder_portable(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                          std::vector<std::string>& subfolders) {
  std::error_code ec;
  fs::directory_iterator it(to_fs(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Where the library keeps the type the listing gave, only links cost a stat.
    std::error_code type_ec;
    bool link = entry.is_symlink(type_ec);
    // is_directory follows links, so a link to a folder lands here and is skipped rather than
    // walked.
    if (entry.is_directory(type_ec)) {
      if (!link) subfolders.push_back(join(folder, from_fs(entry.path().filename())));
      continue;
    }
    std::string name = from_fs(entry.path().filename());
    if (kind(name) && entry.is_regular_file(type_ec)) files.push_back(join(folder, name));
  }
  return !ec;
}

}  // namespace tavimo
