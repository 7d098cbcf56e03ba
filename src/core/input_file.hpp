// Reading an input file that may have changed since it was listed. In the
// window a list is built long before its run, and by then a listed name may
// stand for a FIFO or a device: opening one of those the ordinary way blocks
// for ever, or reads without end. Inputs are therefore opened without
// blocking and checked to be regular files before a byte is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavimo {

// Opens `path` for reading without blocking and checks that it is a regular
// file (links followed). Returns its size. Throws std::runtime_error naming
// the path: "无法打开文件 {path}: {reason}", the reason being the file
// system's words or "不是普通文件".
std::uint64_t check_input_file(const std::string& path);

// The whole file as bytes, after the same checks; refuses files above
// max_bytes ("文件过大 ({size} 字节): {path}"). Throws std::runtime_error.
std::string read_input_file(const std::string& path, std::size_t max_bytes);

// The file opened after the same checks, as a stream for binary reading;
// the caller closes it with fclose. Throws std::runtime_error as above.
std::FILE* open_input_file(const std::string& path);

}  // namespace tavimo
