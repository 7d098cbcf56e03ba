// Tcl's own list splitting and quoting, as the app and the drop layer use them.
#pragma once

#include <tcl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::testing {

inline void init_tcl_library() {
  static const bool ready = (Tcl_FindExecutable(nullptr), true);
  (void)ready;
}

// Tcl_SplitList; nullopt for a malformed list.
inline std::optional<std::vector<std::string>> tcl_split(std::string_view data) {
  init_tcl_library();
  std::string s(data);
  int argc = 0;
  const char** argv = nullptr;
  if (Tcl_SplitList(nullptr, s.c_str(), &argc, &argv) != TCL_OK) return std::nullopt;
  std::vector<std::string> out(argv, argv + argc);
  Tcl_Free(reinterpret_cast<char*>(argv));
  return out;
}

// Tcl_Merge: the items as one well-formed Tcl list, quoted as Tcl quotes them.
inline std::string tcl_merge(const std::vector<std::string>& items) {
  init_tcl_library();
  std::vector<const char*> argv;
  for (const auto& i : items) argv.push_back(i.c_str());
  char* merged = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
  std::string out(merged);
  Tcl_Free(merged);
  return out;
}

}  // namespace tavimo::testing
