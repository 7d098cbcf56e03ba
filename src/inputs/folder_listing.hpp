// One folder's listing for the folder walk. Internal to src/inputs.
#pragma once

#include <string>
#include <vector>

#include "inputs/input_list.hpp"

namespace tavimo {

// Reads a folder once, appending in listing order the paths (folder joined
// with the name) of its entries that are existing regular files (links
// followed) with a name of the kind to `files`, and of its subfolders that are
// not links to `subfolders`. Entry types come from the listing itself; only
// links and entries of unknown type cost a stat. False when the folder cannot
// be listed to its end (what was appended is then to be dropped).
bool list_folder(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                 std::vector<std::string>& subfolders);

// The same through std::filesystem only, built everywhere: the reference the
// platform listings are tested against.
bool list_folder_portable(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                          std::vector<std::string>& subfolders);

}  // namespace tavimo
