// What can be told about a .doc entry before Word is started: whether it is
// a file at all, empty, or a Word binary that a password protects. Word would
// answer the first two with a misleading message, and the last with a
// password prompt that a hidden Word shows to no one.
#pragma once

#include <string>

namespace tavimo {

// Throws std::runtime_error with a message naming the path when the entry
// cannot be handed to Word: not a readable regular file ("无法打开文件 ..."),
// empty, or encrypted. Anything else, including files that are not Word
// binaries at all (RTF, HTML saved as .doc), passes.
void check_doc_entry(const std::string& path);

// Is the file an OLE compound file whose WordDocument stream says that it is
// encrypted (a password to open)? False when it cannot be told.
bool is_encrypted_word_binary(const std::string& path);

}  // namespace tavimo
