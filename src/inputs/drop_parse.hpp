// Turning the data of one drop (a Tcl list of paths from the drop layer) into
// path strings. Nothing here checks that a path exists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// Splits a payload as a Tcl list; nullopt when it is not a well-formed list.
// The app passes the interpreter's Tcl_SplitList.
using TclListSplitter = std::function<std::optional<std::vector<std::string>>(std::string_view)>;

// The lenient brace parser, for payloads that are not a well-formed Tcl list:
// items are separated by plain blanks outside braces, "{...}" groups (no
// nesting; text right before '{' is dropped), each item trimmed, empty items
// left out. {} for "".
std::vector<std::string> parse_dnd_paths(std::string_view data);

// Cleans split items in order: empty items are skipped, the others trimmed and
// stripped of a leading "file://" (on Windows "file:///"; lowercase only).
// Items that become empty are kept (every handler skips them).
std::vector<std::string> normalise_dnd_items(const std::vector<std::string>& items);

// The paths of one drop payload, in payload order: split with tcl_split (none
// given, a malformed list or no item: parse_dnd_paths instead), then
// normalise_dnd_items.
std::vector<std::string> get_dnd_paths(std::string_view data, const TclListSplitter& tcl_split);

// Undoes the drop layer's Latin-1 reading of UTF-8 file names (seen with tkdnd
// 2.6 on X11): when every code point of s is at most U+00FF and those code
// points, read as bytes, are valid UTF-8 different from s, returns that UTF-8;
// otherwise s unchanged ("ä¸­æ\u0096\u0087" -> "中文", "café" stays).
std::string repair_latin1_mojibake(std::string_view s);

}  // namespace tavimo
