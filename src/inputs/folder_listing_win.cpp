#include "inputs/folder_listing.hpp"

namespace tavimo {

// FindFirstFile/FindNextFile behind std::filesystem already give each entry's
// attributes, so the portable listing makes no extra call per entry.
bool list_folder(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                 std::vector<std::string>& subfolders) {
  return list_folder_portable(folder, kind, files, subfolders);
}

}  // namespace tavimo
