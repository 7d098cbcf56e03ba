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

// Reads a whole file as bytes, refusing files above max_bytes. Throws
// std::runtime_error with a readable message on failure.
std::string read_file_bytes(const std::string& path, std::size_t max_bytes);

}  // namespace tavimo
