// UTF-8 code points, one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavimo {

// Decodes the code point starting at s[i] into cp and returns its length in
// bytes, or 0 when no well-formed UTF-8 sequence starts there (bad lead or
// continuation byte, truncation, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& cp);

// Appends cp encoded as UTF-8.
void append_utf8(char32_t cp, std::string& out);

}  // namespace tavimo
