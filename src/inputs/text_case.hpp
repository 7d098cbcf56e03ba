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

// The order in which NTFS lists a folder: names compared as UTF-16 code units
// after upper-casing each unit of the Basic Multilingual Plane (so "a10" <
// "A9" < "b" < "_x" < "é", and U+1F600 before U+FF21). Bytes that are not
// valid UTF-8 count as units U+DC80 to U+DCFF. Names that NTFS would take as
// equal (they differ only in case) fall back to their bytes, so the order
// stays total.
bool ntfs_name_less(std::string_view a, std::string_view b);

}  // namespace tavimo
