#include "inputs/common_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.hpp"
#include "inputs/text_case.hpp"

namespace tavimo {
namespace {

struct Case {
  std::vector<std::string> folders;
  std::string common;
};

TEST(CommonDir, WindowsRuleByWholeComponentsIgnoringCase) {
  const Case cases[] = {
      {{"D:\\a", "D:\\b"}, "D:\\"},
      {{"D:\\a", "D:\\a\\b"}, "D:\\a"},
      {{"D:\\docs", "D:\\docs2"}, "D:\\"},                      // components, not characters
      {{"D:\\Data", "d:\\data\\sub"}, "D:\\Data"},              // spelled as the first folder
      {{"d:\\data\\sub", "D:\\Data"}, "d:\\data"},
      {{"\\\\srv\\share\\a", "\\\\srv\\share\\b"}, "\\\\srv\\share\\"},  // the share's root
      {{"\\\\SRV\\Share\\a", "\\\\srv\\share\\a\\b"}, "\\\\SRV\\Share\\a"},
      {{"\\\\srv\\share"}, "\\\\srv\\share\\"},
      {{"\\\\srv\\one\\a", "\\\\srv\\two\\a"}, "\\\\srv\\one\\a"},  // other share: the first folder
      {{"C:\\"}, "C:\\"},                                       // a file at the root
      {{"C:\\", "C:\\x\\y"}, "C:\\"},
      {{"E:\\p", "D:\\q"}, "E:\\p"},                            // other drive: the first folder
      {{"D:\\a\\b", "\\\\srv\\share\\a\\b"}, "D:\\a\\b"},
      {{"D:/docs/a", "D:\\docs\\b"}, "D:\\docs"},               // forward slashes
      {{"D:/docs/a", "D:/docs/a"}, "D:\\docs\\a"},
      {{"D:\\a\\.\\b\\", "D:\\a\\\\b\\c"}, "D:\\a\\b"},         // "." and empty components dropped
      {{"D:\\报告\\2024", "d:\\报告\\2023"}, "D:\\报告"},
      {{"D:\\ＤＡＴＡ\\x", "d:\\ｄａｔａ\\y"}, "D:\\ＤＡＴＡ"},  // full-width letters have case too
      {{"D:\\ÄRGER\\Ⅳ\\x", "d:\\ärger\\ⅳ"}, "D:\\ÄRGER\\Ⅳ"},
      {{"docs\\a", "D:\\docs"}, "docs\\a"},                     // not absolute: the first folder
      {{"C:x", "C:\\x"}, "C:x"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& f : c.folders) joined += f + " | ";
    EXPECT_EQ(common_dir_windows(c.folders), c.common) << joined;
  }
}

TEST(CommonDir, PosixRuleComparesBytes) {
  const Case cases[] = {
      {{"/d/a", "/d/b"}, "/d"},
      {{"/d/docs", "/d/docs2"}, "/d"},
      {{"/d/Data", "/d/data/sub"}, "/d"},  // case matters here
      {{"/d/a/./b/", "/d/a//b/c"}, "/d/a/b"},
      {{"/x", "/y"}, "/"},
      {{"/"}, "/"},
      {{"/d/报告/x", "/d/报告/y"}, "/d/报告"},
      {{"rel/a", "/d/a"}, "rel/a"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(common_dir_posix(c.folders), c.common) << c.folders.front();
}

TEST(CommonDir, ComputedFromTheFoldersOfAbsolutePaths) {
#ifndef _WIN32
  std::string cwd = from_fs(std::filesystem::current_path());
  EXPECT_EQ(compute_common_dir({}), "");
  EXPECT_EQ(compute_common_dir({""}), "");
  EXPECT_EQ(compute_common_dir({"", "/d/a/x.png", "/d/a/b/y.png"}), "/d/a");
  EXPECT_EQ(compute_common_dir({"/d/a/../b/x.png", "/d/b/y.png"}), "/d/b");
  EXPECT_EQ(compute_common_dir({"/x.docx"}), "/");
  EXPECT_EQ(compute_common_dir({"x.png"}), cwd);
  // The image tab's automatic folder: no second separator after a root.
  EXPECT_EQ(join(compute_common_dir({"/x.png"}), "提取的文本"), "/提取的文本");
#else
  EXPECT_EQ(compute_common_dir({"D:\\a\\x.docx", "D:\\b\\y.docx"}), "D:\\");
  EXPECT_EQ(compute_common_dir({"C:\\x.docx"}), "C:\\");
  EXPECT_EQ(compute_common_dir({"E:\\p\\x.png", "D:\\q\\y.png"}), "E:\\p");
#endif
}

TEST(TextCase, FullUnicodeLowercase) {
  EXPECT_EQ(unicode_lower("Report.DOCX"), "report.docx");
  EXPECT_EQ(unicode_lower("ÀÉÎÕÜ ĀĒ Ωμέγα Привет"), "àéîõü āē ωμέγα привет");
  EXPECT_EQ(unicode_lower("ＡＢＣ Ⅻ Ⓐ 𐐀"), "ａｂｃ ⅻ ⓐ 𐐨");
  EXPECT_EQ(unicode_lower("İ"), "i\xCC\x87");  // two code points
  EXPECT_EQ(unicode_lower("报告"), "报告");
  EXPECT_EQ(unicode_lower("A\xFF\xC3"), "a\xFF\xC3");  // invalid bytes kept
  EXPECT_EQ(unicode_lower("\xE0\x80\xAF"), "\xE0\x80\xAF");  // overlong '/' is no letter
}

}  // namespace
}  // namespace tavimo
