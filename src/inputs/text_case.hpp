// UTF-8 sequences and letter case, for comparing file names the way Windows does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavimo {

// Full Unicode lowercase of UTF-8 text ("ＤＡＴＡ Ⅳ" -> "ｄａｔａ ⅳ"); bytes that
// are not valid UTF-8 are kept as they are. "" for "".
std::string unicode_lower(std::string_view utf8);

// Length of the well-formed UTF-8 sequence starting at s[i] (i < s.size()),
// with its code point in cp; 0 when the bytes there are not UTF-8 (overlong
// forms and surrogates included).
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& cp);

// Appends the UTF-8 form of a code point (at most U+10FFFF) to out.
void append_utf8(char32_t cp, std::string& out);

}  // namespace tavimo
