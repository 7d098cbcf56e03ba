#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/paths.hpp"
#include "inputs/folder_listing.hpp"

namespace tavimo {

namespace {

// Closes the directory stream however the listing ends.
struct DirCloser {
  DIR* dir;
  ~DirCloser() { closedir(dir); }
};

}  // namespace

// readdir with d_type: one getdents per many entries and no stat for plain
// files and folders, which is what keeps a 100,000-file walk close to `find`.
bool list_folder(const std::string& folder, KindTest kind, std::vector<std::string>& files,
                 std::vector<std::string>& subfolders) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  DirCloser closer{dir};
  int fd = dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e) return errno == 0;
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    unsigned char type = e->d_type;
    bool link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      struct stat own;
      if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      link = S_ISLNK(own.st_mode);
      type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (link) {
      // A link counts as what it points to; one pointing to a folder is not entered.
      struct stat target;
      if (fstatat(fd, name, &target, 0) != 0) continue;  // dangling
      if (S_ISREG(target.st_mode) && kind(name)) files.push_back(join(folder, name));
    } else if (type == DT_DIR) {
      subfolders.push_back(join(folder, name));
    } else if (type == DT_REG && kind(name)) {
      files.push_back(join(folder, name));
    }
  }
}

}  // namespace tavimo
