// Checks of the Windows path rules of the inputs core, for a Windows machine.
// Here it is only cross-compiled and linked (see tests.cmake).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "inputs/absolute_path.hpp"
#include "inputs/common_dir.hpp"
#include "inputs/drop_parse.hpp"
#include "inputs/folder_listing.hpp"
#include "inputs/input_list.hpp"

namespace {

// Count of failed checks; wmain prints it at the end and turns it into the exit status, so a
// single failure makes the run exit with 1.
int failed = 0;

// A failed check is printed with its label and counted without stopping, so every later check
// still runs.
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failed;
  }
}

}  // namespace

int wmain() {
  using namespace tavimo;
  check(compute_common_dir({"D:\\a\\x.docx", "D:/b/y.docx"}) == "D:\\", "common folder of two drive folders");
  check(compute_common_dir({"C:\\x.docx"}) == "C:\\", "file at a drive root");
  // Paths on different drives share no folder; the expected result is then the first file's own
  // folder, E:\p.
  check(compute_common_dir({"E:\\p\\x.png", "D:\\q\\y.png"}) == "E:\\p", "different drives");
  // For UNC paths the expected common folder is the share root, written with a trailing backslash.
  check(compute_common_dir({"\\\\srv\\share\\a\\x.png", "\\\\srv\\share\\b\\y.png"}) == "\\\\srv\\share\\", "share root");
  check(normalise_dnd_items({"file:///C:/a.docx"}) == std::vector<std::string>{"C:/a.docx"}, "file URI");
  const char* known[] = {"C:\\", "C:\\a\\b.docx", "\\\\srv\\share", "\\\\srv\\share\\a\\报告.docx"};
  // Each spelling here must be rejected: forward slashes, a component ending in a dot or a space,
  // a trailing separator, a drive-relative path, a server without a share, a share with a trailing
  // separator, device-namespace prefixes and a path without a drive.
  const char* unknown[] = {"C:/a/b.docx", "C:\\a.\\b", "C:\\a \\b", "C:\\a\\", "C:a", "\\\\srv",
                           "\\\\srv\\share\\", "\\\\?\\C:\\a", "\\\\.\\pipe\\x", "\\a"};
  // A known path must also come back unchanged from absolute_path.
  for (const char* p : known) check(is_absolute_normal(p) && absolute_path(p) == p, p);
  for (const char* p : unknown) check(!is_absolute_normal(p), p);
  check(is_word_kind("C:\\d\\Report.DOCX") && !is_word_kind("C:\\x.docx\\a.txt"), "word kind on Windows paths");
  check(walk_folder("C:\\no such folder\\at all", is_word_kind).empty(), "walk of a missing folder");

  // A small tree with a Chinese name: walked, appended, spelled two ways.
  std::string root = from_fs(std::filesystem::temp_directory_path() / "tavimo-inputs-driver");
  // Clears anything an earlier run left, so the walk sees only the three files made below.
  std::filesystem::remove_all(to_fs(root));
  std::filesystem::create_directories(to_fs(root + "\\sub"));
  // Only the two Word files, one of them with an upper-case extension in sub, should pass
  // is_word_kind; x.txt is the control.
  for (const char* name : {"\\报告.docx", "\\x.txt", "\\sub\\b.DOC"}) std::ofstream(to_fs(root + name)) << "x";
  FoundFiles found = walk_folder(root, is_word_kind);
  check(found == std::vector<std::string>{root + "\\报告.docx", root + "\\sub\\b.DOC"}, "walk order and names");
  // The spelling with a trailing backslash must list exactly as the plain root does.
  for (const std::string& dir : {root, root + "\\sub", root + "\\"}) {
    std::vector<std::string> files, subfolders, files2, subfolders2;
    check(list_folder(dir, is_word_kind, files, subfolders), "native listing");
    check(list_folder_portable(dir, is_word_kind, files2, subfolders2), "portable listing");
    check(files == files2 && subfolders == subfolders2, "native and portable listings agree");
  }
  std::vector<std::string> none, none2;
  check(!list_folder(root + "\\missing", is_word_kind, none, none2), "missing folder is unlistable");
  InputList list;
  check(list.append(found, is_word_kind) && list.size() == 2, "append found files");
  std::string slashed = root + "/sub/b.DOC";
  // The forward-slash spelling of a file already in the list, together with a non-Word file, is
  // expected to make append return false.
  check(!list.append(std::vector<std::string>{slashed, root + "\\x.txt"}, is_word_kind), "same file, other spelling");
  // The surrounding spaces of the dropped name are expected not to stop the file being found.
  check(collect_dropped({" " + root + "\\报告.docx "}, is_word_kind).size() == 1, "dropped file");
  std::filesystem::remove_all(to_fs(root));
  std::printf("%d failed\n", failed);
  return failed == 0 ? 0 : 1;
}
