// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes away.
#pragma once

#include <string>
#include <string_view>

namespace tavimo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // UTF-8 path of the folder (no trailing separator).
  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(std::string_view name) const;
  // Writes bytes to a file below the folder (parents created); returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// Whole content of a file, or "" if it cannot be read.
std::string read_file(const std::string& path);

}  // namespace tavimo::testing
