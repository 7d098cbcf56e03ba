/*
 * Tests the input side of the program on real files in temporary folders: telling a file's kind
 * from its name, InputList keeping absolute, unique, existing files of one kind, walking folders
 * in the order Windows lists them, and turning dropped items into list entries. Paths come from
 * walk_folder or collect_dropped and go into InputList::append, which takes a kind test and
 * reports whether anything was added. The POSIX-only tests build links, FIFOs and locked folders,
 * and run the walk in a forked unprivileged child when the tests run as root. The last test sends
 * awkward names through the walk, Tcl list quoting, the brace parser and the list, and expects
 * them back unchanged.
 */
#include "inputs/input_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/paths.hpp"
#include "inputs/absolute_path.hpp"
#include "inputs/drop_parse.hpp"
#include "inputs/folder_listing.hpp"
#include "inputs/text_case.hpp"
#include "support/temp_dir.hpp"
#include "tcl_lists.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavimo {
namespace {

using Paths = std::vector<std::string>;
using testing::TempDir;

// Word files are told by a .doc or .docx extension in any case, so ".docx" and "..docx" are not
// Word files, while images go by how the name ends, so ".png" and "..png" are. Only the last
// component counts: "/d/x.docx/a.txt" is neither, and "/d/a.png/" with its trailing separator is
// not an image.
TEST(FileKinds, WordByExtensionImageByEnding) {
  const struct {
    const char* name;
    bool word;
    bool image;
  } cases[] = {
      {"Report.DOCX", true, false}, {"a.b.doc", true, false},    {"a.Doc", true, false},
      {".docx", false, false},      {"..docx", false, false},    {"a.docm", false, false},
      {"a.dotx", false, false},     {"docx", false, false},      {"a.docx.txt", false, false},
      {"Scan.TIF", false, true},    {"photo.JPEG", false, true}, {"a.jpe", false, false},
      {".png", false, true},        {"..png", false, true},      {"图片.Png", false, true},
      {"x.bmp", false, true},       {"x.tiff", false, true},     {"x.png.txt", false, false},
      {"/d/x.docx/a.txt", false, false}, {"/d/报告.docx", true, false}, {"/d/a.png/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // Each name is checked against both tests, and no name in the table passes both.
    EXPECT_EQ(is_word_kind(c.name), c.word) << c.name;
    EXPECT_EQ(is_image_kind(c.name), c.image) << c.name;
  }
}

// Where is_absolute_normal says yes, absolute_form must return the path unchanged. A no only means
// the shortcut does not know, so "/a//b" or "/a/b/" still have an absolute form. "/.../x" passes
// because "..." is an ordinary name, and the backslash is an ordinary character here.
TEST(InputList, AbsoluteNormalShortcutAgreesWithAbsoluteForm) {
  const struct {
    const char* path;
    bool known;
  } cases[] = {
      {"/", true},          {"/a/b.docx", true},   {"/a b/报告.docx", true}, {"/a//b", false},
      {"/a/./b", false},    {"/a/../b", false},    {"/a/b/", false},         {"a/b", false},
      {"", false},          {"/a/.", false},       {"/.../x", true},         {"/a\\b.docx", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_absolute_normal(c.path), c.known) << c.path;
    if (c.known) {
      EXPECT_EQ(absolute_form(c.path), c.path) << c.path;
    }
  }
}

// Restores the working directory when it goes out of scope.
struct WorkingDirectory {
  // Members are initialised before the constructor body runs, so saved holds the old directory
  // before the change.
  fs::path saved = fs::current_path();
  explicit WorkingDirectory(const std::string& dir) { fs::current_path(to_fs(dir)); }
  ~WorkingDirectory() { fs::current_path(saved); }
};

// append reports whether it added anything; each path is made absolute and normal first, so a file
// is listed once however it is spelled.
TEST(InputList, AppendsAbsoluteUniqueExistingFilesOfTheKind) {
  TempDir dir;
  std::string a = dir.write("docs/a.docx", "x");
  // A.docx is a separate name from a.docx and gets an entry of its own.
  std::string upper = dir.write("docs/A.docx", "x");
  dir.write("docs/.docx", "x");
  dir.write("docs/b.txt", "x");
  dir.write("docs/p.png", "x");
  // A folder whose name ends in .docx, rejected because it is not a file.
  fs::create_directories(to_fs(dir / "docs/folder.docx"));

  InputList list;
  EXPECT_FALSE(list.append(Paths{}, is_word_kind));
  // The doubled separator and the ./x/.. detour normalise in the text to a, although x does not
  // exist, so of these five paths only a and upper are added, in that order.
  EXPECT_TRUE(list.append({a, dir / "docs//a.docx", dir / "docs/./x/../a.docx", upper, a}, is_word_kind));
  EXPECT_EQ(list.paths(), (Paths{a, upper}));  // one entry per spelling of a; case makes two
  // Nothing new: missing, no extension, wrong kind, folder, already listed.
  EXPECT_FALSE(list.append({dir / "docs/missing.docx", dir / "docs/.docx", dir / "docs/b.txt", dir / "docs/p.png",
                            dir / "docs/folder.docx", a, "", "   "},
                           is_word_kind));
  EXPECT_EQ(list.size(), 2u);
  {
    // Relative paths are made absolute against the working directory at the time of the call;
    // "p.png" and "./p.png" name one file, so it is added once.
    WorkingDirectory cwd(dir / "docs");
    EXPECT_TRUE(list.append({"p.png", "./p.png"}, is_image_kind));
  }
  EXPECT_EQ(list.paths().back(), dir / "docs/p.png");
  EXPECT_EQ(list.size(), 3u);
}

#ifndef _WIN32
// A link is judged by its target but listed under its own path; the dangling link, the link to a
// folder and the FIFO are each left out.
TEST(InputList, LinksCountAsWhatTheyPointTo) {
  TempDir dir;
  std::string target = dir.write("real.docx", "x");
  fs::create_symlink(to_fs(target), to_fs(dir / "link.docx"));
  fs::create_symlink(to_fs(dir / "gone.docx"), to_fs(dir / "broken.docx"));
  fs::create_directories(to_fs(dir / "d"));
  fs::create_directory_symlink(to_fs(dir / "d"), to_fs(dir / "dirlink.docx"));
  ASSERT_EQ(mkfifo((dir / "pipe.docx").c_str(), 0600), 0);

  InputList list;
  EXPECT_TRUE(list.append({dir / "link.docx", dir / "broken.docx", dir / "dirlink.docx", dir / "pipe.docx"},
                          is_word_kind));
  EXPECT_EQ(list.paths(), Paths{dir / "link.docx"});
}
#endif

// walk_folder returns a FoundFiles, for which append skips only the existence check; the kind test
// and the duplicate check still apply.
TEST(InputList, FoundFilesSkipOnlyTheStat) {
  TempDir dir;
  dir.write("a.docx", "x");
  std::string p = dir.write("p.png", "x");
  FoundFiles found = walk_folder(dir.path(), is_image_kind);
  // A trailing separator on the folder gives the same result.
  ASSERT_EQ(found, FoundFiles(walk_folder(dir.path() + "/", is_image_kind)));
  InputList list;
  EXPECT_FALSE(list.append(found, is_word_kind));  // still of the list's kind only
  EXPECT_TRUE(list.append(found, is_image_kind));
  EXPECT_FALSE(list.append(found, is_image_kind));  // still no duplicates
  EXPECT_EQ(list.paths(), Paths{p});
  // The same list grows past its first index table without losing the test.
  Paths many;
  for (int i = 0; i < 100; ++i) many.push_back(dir.write("m/" + std::to_string(i) + ".png", ""));
  FoundFiles walked = walk_folder(dir / "m", is_image_kind);
  EXPECT_TRUE(list.append(walked, is_image_kind));
  EXPECT_FALSE(list.append(many, is_image_kind));
  EXPECT_FALSE(list.append(walked, is_image_kind));
  // One picture from the first walk plus the 100 from m.
  EXPECT_EQ(list.size(), 101u);
}

TEST(InputList, RemovesIndicesAndClears) {
  TempDir dir;
  Paths files;
  for (const char* n : {"A.docx", "B.docx", "C.docx", "D.docx"}) files.push_back(dir.write(n, "x"));
  InputList list;
  ASSERT_TRUE(list.append(files, is_word_kind));

  // An empty index set removes nothing and reports false.
  EXPECT_FALSE(list.remove_indices({}));
  EXPECT_EQ(list.size(), 4u);
  // Indices 2 and 0 are removed once each, 99 and -1 are ignored; of A B C D, B and D remain.
  EXPECT_TRUE(list.remove_indices({2, 0, 2, 99, -1}));  // repeats and strays ignored
  EXPECT_EQ(list.paths(), (Paths{files[1], files[3]}));
  EXPECT_TRUE(list.remove_indices({7}));
  EXPECT_EQ(list.size(), 2u);
  // Removed entries can come back, at the end.
  EXPECT_TRUE(list.append(files, is_word_kind));
  EXPECT_EQ(list.paths(), (Paths{files[1], files[3], files[0], files[2]}));

  list.clear();
  EXPECT_TRUE(list.empty());
  // After clear, files listed earlier can be added again.
  EXPECT_TRUE(list.append({files[3]}, is_word_kind));
  EXPECT_EQ(list.paths(), Paths{files[3]});
}

#ifndef _WIN32
// Builds a tree holding links to folders and to a file, a dangling link, a FIFO and a folder named
// like a Word file.
TEST(FolderWalk, TopDownInListingOrderWithoutEnteringLinks) {
  TempDir dir;
  for (const char* n : {"t/z.docx", "t/a.doc", "t/m.txt", "t/s1/c.docx", "t/s1/deep/d.DOCX", "t/s1/deep/e.docx",
                        "t/s2/f.docx", "t/s2/x.png", "t/s3/g.docx", "t/s1/h.docx", "t/empty/.keep"})
    dir.write(n, "x");
  fs::create_directory_symlink(to_fs(dir / "t/s1"), to_fs(dir / "t/s4"));   // not entered
  // l.docx points at a folder, so it is neither taken as a file nor entered.
  fs::create_directory_symlink(to_fs(dir / "t/s1"), to_fs(dir / "t/l.docx"));  // a folder, not a file
  fs::create_symlink(to_fs(dir / "t/z.docx"), to_fs(dir / "t/zlink.docx"));  // a file entry
  fs::create_symlink(to_fs(dir / "t/gone.docx"), to_fs(dir / "t/s2/broken.docx"));  // dangling: left out
  ASSERT_EQ(mkfifo((dir / "t/s3/pipe.docx").c_str(), 0600), 0);                  // not a regular file
  fs::create_directories(to_fs(dir / "t/dir.docx"));

  // A folder's own regular files (links followed), then each subfolder that
  // is not a link, each folder's entries by name.
  Paths walked = walk_folder(dir / "t", is_word_kind);
  // The files of t come first (a.doc, z.docx, zlink.docx), then s1 with its own files before deep,
  // then s2 and s3; s4, l.docx, dir.docx and empty add nothing.
  EXPECT_EQ(walked, (Paths{dir / "t/a.doc", dir / "t/z.docx", dir / "t/zlink.docx", dir / "t/s1/c.docx",
                           dir / "t/s1/h.docx", dir / "t/s1/deep/d.DOCX", dir / "t/s1/deep/e.docx",
                           dir / "t/s2/f.docx", dir / "t/s3/g.docx"}));
  // The listing Windows uses agrees with the readdir one, folder by folder.
  for (const char* sub : {"t", "t/s1", "t/s2", "t/s3"}) {
    Paths files, subfolders, files2, subfolders2;
    ASSERT_TRUE(list_folder(dir / sub, is_word_kind, files, subfolders));
    ASSERT_TRUE(list_folder_portable(dir / sub, is_word_kind, files2, subfolders2));
    EXPECT_EQ(files, files2) << sub;
    EXPECT_EQ(subfolders, subfolders2) << sub;
  }
  // s1 can also be reached through s4 and l.docx, but since links are not entered its files appear
  // once.
  EXPECT_EQ(std::count(walked.begin(), walked.end(), dir / "t/s1/c.docx"), 1);
  // A trailing separator is not doubled.
  EXPECT_EQ(walk_folder(dir / "t/s2/", is_word_kind), Paths{dir / "t/s2/f.docx"});
  EXPECT_EQ(walk_folder(dir / "t/s2", is_image_kind), Paths{dir / "t/s2/x.png"});
  // A file path or a missing folder yields an empty result rather than an error.
  EXPECT_TRUE(walk_folder(dir / "t/z.docx", is_word_kind).empty());
  EXPECT_TRUE(walk_folder(dir / "missing", is_word_kind).empty());
}

// Runs walk_folder as an unprivileged user when we are root (who can list any
// folder), so a folder without permissions really cannot be listed.
Paths walk_without_privileges(const std::string& folder, KindTest kind) {
  // Without root, the folder's permissions already apply, so the walk runs directly.
  if (geteuid() != 0) return walk_folder(folder, kind);
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // setgid must come first: once setuid gives up root, the process can no longer change its
    // group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string out;
    for (const auto& p : walk_folder(folder, kind)) out += p + '\n';
    // _exit skips exit handlers inherited from the parent; the child reports success only if every
    // byte of the listing was written.
    _exit(write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  // The parent closes its copy of the write end, so read returns 0 once the child has exited.
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A failed child yields a single marker line that cannot equal any expected path list, so the
  // caller's comparison fails.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child failed"};
  Paths lines;
  // Splits on line feeds; every path ends with one, so no empty entry is left at the end.
  for (std::size_t i = 0, j; (j = text.find('\n', i)) != std::string::npos; i = j + 1) lines.push_back(text.substr(i, j - i));
  return lines;
}

// ext4 lists a folder in hash order; the walk puts each folder's entries in
// the order NTFS lists them: names compared case-insensitively by upper-cased
// UTF-16 units, not naturally ("a10" before "a9"), files before subfolders.
TEST(FolderWalk, EachFolderInTheOrderWindowsListsIt) {
  TempDir dir;
  const Paths names = {"a10.docx",
                       "A9.docx",
                       "a_b.docx",
                       "B.docx",
                       "b1.docx",
                       "Z.docx",
                       "_x.docx",
                       "é.docx",
                       "É2.docx",
                       "\xEF\xBC\xA1.docx" /* U+FF21 */,
                       "\xF0\x9F\x98\x80.docx" /* U+1F600 */,
                       "\xEF\xBD\x82.docx" /* U+FF42 */};
  for (const auto& n : names) dir.write("t/" + n, "x");
  for (const char* sub : {"t/b/1.docx", "t/A/1.docx", "t/a2/1.docx", "t/_/1.docx"}) dir.write(sub, "x");
  // "a10" comes before "A9" because '1' sorts below '9'; "_x" follows "Z" because upper-casing
  // leaves '_' (0x5F) above 'Z' (0x5A); U+1F600 is the UTF-16 pair D83D DE00, whose first unit
  // sorts below FF21, so it precedes the full-width letters; U+FF42 upper-cases to U+FF22 and
  // follows U+FF21. Subfolders come after all files and are ordered the same way.
  const Paths expected_names = {"a10.docx",          "A9.docx",
                                "a_b.docx",          "B.docx",
                                "b1.docx",           "Z.docx",
                                "_x.docx",           "é.docx",
                                "É2.docx",           "\xF0\x9F\x98\x80.docx",
                                "\xEF\xBC\xA1.docx", "\xEF\xBD\x82.docx",
                                "A/1.docx",          "a2/1.docx",
                                "b/1.docx",          "_/1.docx"};
  Paths expected;
  for (const auto& n : expected_names) expected.push_back(dir / ("t/" + n));
  EXPECT_EQ(walk_folder(dir / "t", is_word_kind), expected);

  // '.' sorts below '_'; "A" and "a" are equal once upper-cased, so the bytes decide and 0x41
  // comes first; a prefix sorts before a longer name, and the empty name before any other.
  const struct {
    const char* a;
    const char* b;
  } less[] = {{"a.docx", "a_b.docx"},
              {"A", "a"} /* same to NTFS: bytes decide */,
              {"abc", "ABCD"},
              {"\xFF", "\xEF\xBC\xA1"} /* invalid byte: U+DCFF, below U+FF21 */,
              {"", "a"}};
  for (const auto& c : less) {
    EXPECT_TRUE(ntfs_name_less(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(ntfs_name_less(c.b, c.a)) << c.b << " > " << c.a;
  }
  // A name is never less than itself.
  EXPECT_FALSE(ntfs_name_less("a", "a"));
}

TEST(FolderWalk, UnlistableFolderSkippedWithEverythingBelow) {
  TempDir dir;
  dir.write("t/a.docx", "x");
  dir.write("t/locked/b.docx", "x");
  dir.write("t/locked/sub/c.docx", "x");
  dir.write("t/open/d.docx", "x");
  // Others get read and search access to the temporary root, so the unprivileged child can reach
  // t.
  fs::permissions(to_fs(dir.path()), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  // locked loses every permission, so listing it fails for the child.
  fs::permissions(to_fs(dir / "t/locked"), fs::perms::none);
  Paths walked = walk_without_privileges(dir / "t", is_word_kind);
  // Only which files were found matters here, so the order is taken out by sorting.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (Paths{dir / "t/a.docx", dir / "t/open/d.docx"}));
}
#endif

// collect_dropped trims each item, including Unicode blanks such as U+3000, walks folders whatever
// their name and keeps existing files of the kind; duplicates survive until InputList drops them.
TEST(DroppedPaths, FoldersWalkedFilesOfTheKindTaken) {
  TempDir dir;
  std::string inner = dir.write("in/folder.docx/inner.docx", "x");
  std::string a = dir.write("in/a.docx", "x");
  std::string other = dir.write("in/other.docx", "x");
  dir.write("in/p.png", "x");
  Paths dropped = {" " + dir / "in/folder.docx" + " ", "", "\u3000", a, dir / "in/p.png", dir / "in/missing.docx",
                   other + "\t", a};
  Paths collected = collect_dropped(dropped, is_word_kind);
  // folder.docx is walked and gives inner; the blank items, the picture and the missing file drop
  // out; other loses its tab; a appears twice.
  EXPECT_EQ(collected, (Paths{inner, a, other, a}));
  InputList list;
  EXPECT_TRUE(list.append(collected, is_word_kind));
  EXPECT_EQ(list.paths(), (Paths{inner, a, other}));
  EXPECT_TRUE(collect_dropped({dir / "in/p.png", "", "  "}, is_word_kind).empty());
}

// Names that shells, Tcl and path code like to mangle.
TEST(Safety, AwkwardNamesPassThroughUnchanged) {
  TempDir dir;
  const char* names[] = {"{braced}.docx", "}{.docx",        "[x] (1).docx", "$HOME $x.docx", "back\\slash.docx",
                         "quote\"d.docx", "it's.docx",      "a b  c.docx",  "-rf.docx",      "--x.docx",
                         "报告 2024.docx", "semi;colon&.docx", "%20.docx",    "#hash.docx",    "~tilde.docx"};
  Paths paths;
  for (const char* n : names) paths.push_back(dir.write(std::string("in/") + n, "x"));

  // Walked: every name as it is.
  Paths walked = walk_folder(dir / "in", is_word_kind);
  // The walk returns names in NTFS name order, not in the order they were written, so both lists
  // are sorted before comparing.
  Paths sorted_walk = walked, sorted_paths = paths;
  std::sort(sorted_walk.begin(), sorted_walk.end());
  std::sort(sorted_paths.begin(), sorted_paths.end());
  EXPECT_EQ(sorted_walk, sorted_paths);

  // Dropped as a Tcl list quoted by Tcl itself, then split back.
  std::string payload = testing::tcl_merge(paths);
  Paths split = get_dnd_paths(payload, testing::tcl_split);
  EXPECT_EQ(split, paths) << payload;

  // Dropped one by one in braces through the brace parser (which cannot carry braces).
  for (const auto& p : paths) {
    // A path holding { or } cannot be wrapped in braces for the brace parser, so it is skipped.
    if (p.find_first_of("{}") != std::string::npos) continue;
    EXPECT_EQ(get_dnd_paths("{" + p + "}", nullptr), Paths{p});
  }

  InputList list;
  EXPECT_TRUE(list.append(collect_dropped(split, is_word_kind), is_word_kind));
  // The list keeps the names unchanged and in the order given.
  EXPECT_EQ(list.paths(), paths);
  for (const auto& p : list.paths()) EXPECT_TRUE(fs::is_regular_file(to_fs(p))) << p;
}

}  // namespace
}  // namespace tavimo
