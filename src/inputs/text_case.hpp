// UTF-8 sequences and letter case, for comparing file names the way Windows does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace tavimo {

// Full Unicode lowercase of UTF-8 text ("ＤＡＴＡ Ⅳ" -> "ｄａｔａ ⅳ"); bytes that
// are not valid UTF-8 are kept as they are. "" for "".
std::string unicode_lower(std::string_view utf8);

}  // namespace tavimo
