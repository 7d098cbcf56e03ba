#include <windows.h>

#include "core/paths.hpp"
#include "inputs/folder_listing.hpp"

namespace tavimo {

namespace {

struct FindCloser {
  HANDLE handle;
  ~FindCloser() { FindClose(handle); }
};

}  // namespace

// FindFirstFileExW hands over each entry's attributes with its name, so plain
// files and folders cost no call of their own (not every std::filesystem
// gives that: MinGW's looks each entry up again); only links to files are
// looked up, to follow them.
bool list_folder(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                 std::vector<std::string>& subfolders) {
  std::wstring pattern = to_fs(folder).native();
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  // Only an empty drive root has no entry at all (not even "." and "..").
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FindCloser closer{h};
  do {
    const wchar_t* w = data.cFileName;
    if (w[0] == L'.' && (w[1] == 0 || (w[1] == L'.' && w[2] == 0))) continue;
    std::string name = from_fs(std::filesystem::path(w));
    DWORD attrs = data.dwFileAttributes;
    bool folder_entry = attrs & FILE_ATTRIBUTE_DIRECTORY;
    bool link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    if (folder_entry) {
      if (!link) subfolders.push_back(join(folder, name));  // junctions are entered, links are not
    } else if (kind(name)) {
      std::string path = join(folder, name);
      if (!link || is_regular_file(path)) files.push_back(std::move(path));
    }
  } while (FindNextFileW(h, &data));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace tavimo
