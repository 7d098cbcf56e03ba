// Output text files: UTF-8 without a byte-order mark, every line feed written
// as the platform's line separator (CR LF on Windows), written to a temporary
// file beside the target and renamed over it, so a failed write never leaves
// half a file where a good one stood.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// Throws std::runtime_error (or std::filesystem::filesystem_error) with the
// file system's message when the file cannot be written.
void write_output_text_file(const std::string& path, std::string_view text);

// Same temporary-file-and-rename write, bytes unchanged (pictures).
void write_file_bytes(const std::string& path, std::string_view bytes);

// Reads a whole file as bytes, refusing files above max_bytes, with the
// checks of read_input_file (input_file.hpp). Throws std::runtime_error with
// a readable message on failure.
std::string read_file_bytes(const std::string& path, std::size_t max_bytes);

// A temporary file being written in the target's folder. Its name is short
// and fixed in length whatever the target's (a target name near the system's
// limit still gets one) and is created exclusively, so it never opens a file
// or link that someone put there. Until it is committed or dropped it is
// listed for removal when the program ends early (see termination.hpp).
class PendingFile {
 public:
  // Creates the file in `folder` ("" for the working directory). Throws
  // std::runtime_error naming `target` (the file it is meant to become).
  PendingFile(const std::string& folder, const std::string& target);
  // Removes the file unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  void write(std::string_view bytes);
  // Closes the file and renames it over the target.
  void commit();
  const std::string& path() const { return path_; }

 private:
  void discard();
  std::string target_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace tavimo
