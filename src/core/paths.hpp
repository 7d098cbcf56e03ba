// Path and file-name rules. Paths inside the program are UTF-8 std::string;
// to_fs()/from_fs() are the only conversions to and from std::filesystem::path
// (wide strings on Windows, never the ANSI code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// UTF-8 text to a native path, and back.
std::filesystem::path to_fs(std::string_view utf8);
std::string from_fs(const std::filesystem::path& p);

// Removes Unicode white space at both ends (UTF-8 aware; invalid bytes are kept).
std::string trim(std::string_view s);

// Last component of a path (either separator on Windows, '/' elsewhere), "" for "".
std::string file_name(std::string_view path);

// Extension of a file name: from its last dot, dot included, provided something
// other than dots stands before it; otherwise "". Case is kept.
std::string extension(std::string_view name);

// File name without its extension.
std::string stem(std::string_view name);

// The path with the extension of its last component cut off.
std::string without_extension(std::string_view path);

// Joins a folder and a name with one separator, none more when the folder
// already ends in one. An empty folder gives the name.
std::string join(std::string_view folder, std::string_view name);

// Absolute against the working directory and lexically normalised
// (redundant separators, "." and ".." removed; '\\' separators on Windows).
std::string absolute_form(std::string_view path);

// The path without its last component and the separator before it; a root
// stays with its separator ("/" for "/a", "C:\\" for "C:\\a.docx").
std::string folder_part(std::string_view path);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view s);

// Is `path` an existing folder / existing regular file (links followed)?
// Never throws.
bool is_dir(std::string_view path);
bool is_regular_file(std::string_view path);

}  // namespace tavimo
