// The absolute form of input paths, without redoing it for paths that have it.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// True when absolute_form(path) == path is certain from the text alone:
// absolute ("/..." here; "X:\\..." or "\\\\server\\share\\..." on Windows,
// backslashes only), no empty, "." or ".." component, no trailing separator
// except the root's, and on Windows no component ending in a dot or blank.
// False only means "not known".
bool is_absolute_normal(std::string_view path);

// absolute_form(path), skipping the work when is_absolute_normal(path).
std::string absolute_path(std::string_view path);

}  // namespace tavimo
