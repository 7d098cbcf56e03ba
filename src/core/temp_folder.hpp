// Scratch folders in the system's temporary directory.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavimo {

// A new, uniquely named folder in the system's temporary directory, removed
// with its contents when the object goes, and also when the program ends
// (exit or quick_exit) while the folder still stands, such as when the window
// closes in the middle of a conversion.
class TempFolder {
 public:
  // Throws std::runtime_error when no folder can be made.
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty once released.
  const std::filesystem::path& path() const { return path_; }
  // Keeps the folder on disk; from now on it is the caller's to remove.
  std::filesystem::path release();

 private:
  std::filesystem::path path_;
};

}  // namespace tavimo
