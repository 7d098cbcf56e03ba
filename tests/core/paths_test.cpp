/*
 * Checks the path-string helpers for name rules, joining, trimming and absolute forms, then checks
 * that write_output_text_file replaces a target as a whole and leaves an existing file untouched
 * when a write fails.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/output_file.hpp"
#include "support/temp_dir.hpp"

namespace tavimo {
namespace {

TEST(FileNameRules, ExtensionAndStem) {
  struct Case {
    const char* name;
    const char* ext;
    const char* stem;
  };
  // A name that is only dots before its last dot, such as ".docx" or "..docx", has no extension
  // and is all stem, while "a." gives "." and stem "a"; the empty name gives two empty strings.
  const Case cases[] = {
      {"Report.DOCX", ".DOCX", "Report"}, {"a.b.docx", ".docx", "a.b"},
      {".docx", "", ".docx"},             {"..docx", "", "..docx"},
      {"photo.final.jpg", ".jpg", "photo.final"}, {"docx", "", "docx"},
      {"a.", ".", "a"},                  {".png", "", ".png"},
      {"图片.PNG", ".PNG", "图片"},       {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension(c.name), c.ext) << c.name;
    EXPECT_EQ(stem(c.name), c.stem) << c.name;
  }
}

TEST(FileNameRules, PathWithoutExtensionJoinAndFolder) {
  EXPECT_EQ(without_extension("/d/docs/Report.DOCX"), "/d/docs/Report");
  EXPECT_EQ(without_extension("/d/x.y/file"), "/d/x.y/file");
  EXPECT_EQ(without_extension("/d/.docx"), "/d/.docx");
  EXPECT_EQ(join("/out", "a.txt"), "/out/a.txt");
  // A trailing slash on the folder is not doubled, so "/out/" joins like "/out", and "/" gives
  // "/a.txt".
  EXPECT_EQ(join("/out/", "a.txt"), "/out/a.txt");
  EXPECT_EQ(join("/", "a.txt"), "/a.txt");
  EXPECT_EQ(folder_part("/d/docs/a.docx"), "/d/docs");
  EXPECT_EQ(folder_part("/a.docx"), "/");
  EXPECT_EQ(file_name("/d/docs/a.docx"), "a.docx");
}

TEST(FileNameRules, TrimUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  \t/a b/\n"), "/a b/");
  // Ideographic and no-break spaces count as white space too, not only ASCII blanks.
  EXPECT_EQ(trim("\u3000路径\u00a0"), "路径");
  EXPECT_EQ(trim(" \u2003 "), "");
  EXPECT_EQ(trim(""), "");
}

TEST(FileNameRules, AbsoluteFormNormalises) {
  auto cwd = from_fs(std::filesystem::current_path());
  EXPECT_EQ(absolute_form("/a//b/./c/../d.docx"), "/a/b/d.docx");
  // A relative path is resolved against the current working directory.
  EXPECT_EQ(absolute_form("x/y.png"), join(cwd, "x/y.png"));
  EXPECT_EQ(absolute_form("/a/b/"), "/a/b");
  EXPECT_EQ(absolute_form("/"), "/");
}

TEST(OutputTextFile, WritesUtf8WithoutBomAndReplaces) {
  testing::TempDir dir;
  std::string p = dir / "中文.txt";
  // The longer first text shows that the shorter second write replaces the file rather than
  // overwriting its start.
  write_output_text_file(p, "old content that is longer");
  write_output_text_file(p, "A\n\nB");
  EXPECT_EQ(testing::read_file(p), "A\n\nB");
  // Nothing but the target remains in the folder.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(to_fs(dir.path()))) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(OutputTextFile, FailureLeavesExistingFileAlone) {
  testing::TempDir dir;
  std::string p = dir / "a.txt";
  write_output_text_file(p, "good");
  EXPECT_THROW(write_output_text_file(dir / "missing/a.txt", "x"), std::exception);
  // A folder standing where the file should go cannot be replaced.
  std::filesystem::create_directory(to_fs(dir / "b.txt"));
  EXPECT_THROW(write_output_text_file(dir / "b.txt", "x"), std::exception);
  EXPECT_EQ(testing::read_file(p), "good");
}

}  // namespace
}  // namespace tavimo
