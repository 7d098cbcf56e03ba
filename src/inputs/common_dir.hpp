// The common folder of an input list: where the output field points in
// automatic mode.
#pragma once

#include <string>
#include <vector>

namespace tavimo {

// Longest common folder of absolute Windows folders, by whole components,
// compared as Windows does (letter case ignored, '/' taken as '\\'), spelled as
// the first folder: "D:\\Data" for {"D:\\Data", "d:\\data\\sub"}, a root as
// "D:\\" or "\\\\srv\\share\\". The first folder when the drives (letter or
// server and share) differ or a folder is not absolute; "" for no folders.
std::string common_dir_windows(const std::vector<std::string>& folders);

// Longest common folder of absolute POSIX folders, by whole components compared
// byte for byte ("/" when only the root is shared). The first folder when one
// is not absolute; "" for no folders.
std::string common_dir_posix(const std::vector<std::string>& folders);

// Common folder of the folders of the given paths (each made absolute; empty
// paths ignored) by this platform's rule; "" for no paths. Never throws.
std::string compute_common_dir(const std::vector<std::string>& paths);

}  // namespace tavimo
