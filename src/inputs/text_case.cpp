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

constexpr LowerRun kUpperRuns[] = {
#include "inputs/upper_table.inc"
};

// The mapping of one table of runs (the code point itself where none applies).
template <std::size_t N>
char32_t map_code_point(const LowerRun (&runs)[N], char32_t c) {
  // The runs are disjoint and sorted: the only candidate is the last run that starts at or before c.
  auto it = std::upper_bound(std::begin(runs), std::end(runs), c,
                             [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (it == std::begin(runs)) return c;
  --it;
  if (c > it->last || (c - it->first) % static_cast<char32_t>(it->stride) != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + it->delta);
}

char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  return map_code_point(kLowerRuns, c);
}

// Reads UTF-16 code units of a UTF-8 name one at a time, upper-cased as NTFS
// does: per unit, so letters outside the Basic Multilingual Plane keep their case.
class UpperUnits {
 public:
  explicit UpperUnits(std::string_view s) : s_(s) {}
  // The next unit, or -1 at the end.
  std::int32_t next() {
    if (low_ != 0) {
      std::int32_t u = low_;
      low_ = 0;
      return u;
    }
    if (i_ >= s_.size()) return -1;
    unsigned char byte = static_cast<unsigned char>(s_[i_]);
    if (byte < 0x80) {
      ++i_;
      return byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
    }
    char32_t cp = 0;
    std::size_t len = utf8_sequence(s_, i_, cp);
    if (len == 0) {
      ++i_;
      return 0xDC00 + byte;
    }
    i_ += len;
    if (cp < 0x10000) return static_cast<std::int32_t>(map_code_point(kUpperRuns, cp));
    cp -= 0x10000;
    low_ = static_cast<std::int32_t>(0xDC00 + (cp & 0x3FF));
    return static_cast<std::int32_t>(0xD800 + (cp >> 10));
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::int32_t low_ = 0;
};

}  // namespace

bool ntfs_name_less(std::string_view a, std::string_view b) {
  UpperUnits ua(a), ub(b);
  for (;;) {
    std::int32_t x = ua.next(), y = ub.next();
    if (x != y) return x < y;
    if (x < 0) return a < b;
  }
}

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
