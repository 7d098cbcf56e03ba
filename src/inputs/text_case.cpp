#include "inputs/text_case.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tavimo {

namespace {

struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::int32_t stride;
};

constexpr LowerRun kLowerRuns[] = {
#include "inputs/lower_table.inc"
};

char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // The runs are disjoint and sorted: the only candidate is the last run that starts at or before c.
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (it == std::begin(kLowerRuns)) return c;
  --it;
  if (c > it->last || (c - it->first) % static_cast<char32_t>(it->stride) != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + it->delta);
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_sequence(utf8, i, cp);
    if (len == 0) {
      out += utf8[i++];
    } else if (cp == 0x130) {
      // Capital I with dot above is the one letter whose lowercase is two code points.
      out += "i\xCC\x87";
      i += len;
    } else {
      append_utf8(lower_code_point(cp), out);
      i += len;
    }
  }
  return out;
}

}  // namespace tavimo
