#include "inputs/drop_parse.hpp"

#include "core/paths.hpp"
#include "inputs/text_case.hpp"

namespace tavimo {

std::vector<std::string> parse_dnd_paths(std::string_view data) {
  std::vector<std::string> out;
  std::string collected;
  bool in_braces = false;
  // Emits the collected text trimmed, unless that is empty; true if emitted.
  auto emit = [&] {
    std::string item = trim(collected);
    if (item.empty()) return false;
    out.push_back(std::move(item));
    return true;
  };
  // Braces and the blank are ASCII, so going byte by byte never splits a
  // multi-byte character.
  for (char c : data) {
    if (c == '{') {
      in_braces = true;
      // Text collected before an opening brace is discarded, so "ab{c d}" yields only "c d".
      collected.clear();
    } else if (c == '}') {
      in_braces = false;
      emit();
      collected.clear();
    } else if (c == ' ' && !in_braces) {
      // When only blanks were collected, nothing is emitted or cleared, so a run of blanks never
      // makes an empty item.
      if (emit()) collected.clear();
    } else {
      collected += c;
    }
  }
  emit();
  return out;
}

std::vector<std::string> normalise_dnd_items(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& raw : items) {
    if (raw.empty()) continue;
    std::string item = trim(raw);
    std::string_view v = item;
#ifdef _WIN32
    // "file:///C:/x" names C:/x.
    if (v.starts_with("file:///")) v.remove_prefix(8);
    else if (v.starts_with("file://")) v.remove_prefix(7);
#else
    // "file:///home/x" names /home/x: the third slash is the root and stays.
    if (v.starts_with("file://")) v.remove_prefix(7);
#endif
    out.emplace_back(v);
  }
  return out;
}

std::vector<std::string> get_dnd_paths(std::string_view data, const TclListSplitter& tcl_split) {
  std::vector<std::string> items;
  if (tcl_split) {
    if (auto split = tcl_split(data)) items = std::move(*split);
  }
  if (items.empty()) items = parse_dnd_paths(data);
  return normalise_dnd_items(items);
}

std::string repair_latin1_mojibake(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  bool changed = false;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_sequence(s, i, cp);
    // A malformed sequence or a code point above U+00FF shows s was not read as Latin-1, so it
    // comes back as it is.
    if (len == 0 || cp > 0xFF) return std::string(s);
    changed = changed || cp >= 0x80;
    bytes += static_cast<char>(cp);
    i += len;
  }
  if (!changed) return std::string(s);
  // The bytes must also decode as UTF-8: in "café" the "é" becomes one byte that starts no valid
  // sequence, so s stays.
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_sequence(bytes, i, cp);
    if (len == 0) return std::string(s);
    i += len;
  }
  return bytes;
}

}  // namespace tavimo
