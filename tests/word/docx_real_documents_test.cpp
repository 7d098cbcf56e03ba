// Documents written by real word processors, and the shared corpus of
// documents from other projects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"
#include "word/docx_job.hpp"
#include "word/docx_reader.hpp"

namespace tavimo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Runs the system Python with an import of docx; exit status 0 means the module is importable.
bool have_python_docx() { return std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0; }

// The shell's command -v succeeds only when soffice is found on PATH.
bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Looks only at regular files directly inside folder, not subfolders, and compares the lowercased
// extension, so ext must be lowercase with its dot: ".docx" matches "A.DOCX".
std::vector<std::string> files_with_extension(const std::string& folder, const std::string& ext) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(to_fs(folder)))
    if (e.is_regular_file() && ascii_lower(from_fs(e.path().extension())) == ext)
      out.push_back(from_fs(e.path()));
  // Sorting gives the same document order on every run, whatever order the directory yields.
  std::sort(out.begin(), out.end());
  return out;
}

// python-docx writes the documents, LibreOffice saves each again; both kinds
// must read as python-docx reads them (hyperlink text included).
TEST(DocxRealDocuments, SameTextAsPythonDocx) {
  if (!have_python_docx()) GTEST_SKIP() << "/usr/bin/python3 with python3-docx is not installed";
  TempDir dir;
  std::string script = std::string(TAVIMO_SOURCE_DIR) + "/tests/word/make_reference_docx.py";
  std::string cmd =
      "/usr/bin/python3 '" + script + "' '" + dir.path() + "'" + (have_soffice() ? " --libreoffice" : "");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::string> docs = files_with_extension(dir.path(), ".docx");
  // The script is expected to produce at least 13 documents; fewer means generation went wrong.
  ASSERT_GE(docs.size(), 13u);
  for (const auto& path : docs) {
    docx::Package pkg;
    docx::BodyText body;
    docx::Result r = pkg.open_file(path);
    if (r) r = pkg.read_body(body);
    ASSERT_TRUE(r) << path << ": " << r.description();
    // Drops the 5 characters of ".docx" and adds ".expected.txt", so "a.docx" pairs with
    // "a.expected.txt".
    std::string expected = read_file(path.substr(0, path.size() - 5) + ".expected.txt");
    EXPECT_EQ(std::string(body.joined()), expected) << path;
  }
  // Skipping after the loop still runs every check but marks the run as partial.
  if (!have_soffice()) GTEST_SKIP() << "soffice not found: only python-docx documents were checked";
}

// Every document of the shared corpus converts, text and pictures, or fails
// with the job's message; nothing lands outside the output folder.
TEST(DocxRealDocuments, CorpusConvertsOrFailsCleanly) {
  std::string corpus = TAVIMO_CORPUS;
  if (!is_dir(corpus + "/docx")) GTEST_SKIP() << "no corpus at " << corpus;
  struct Folder {
    std::string path;
    bool must_convert;
  };
  // Documents under docx must convert; those under bad may either convert or throw JobError.
  const Folder folders[] = {{corpus + "/docx", true}, {corpus + "/bad", false}};
  int converted = 0, failed = 0;
  for (const auto& folder : folders) {
    if (!is_dir(folder.path)) continue;
    for (const auto& path : files_with_extension(folder.path, ".docx")) {
      TempDir out;
      std::vector<std::string> log;
      JobContext ctx;
      ctx.log = [&](const std::string& line) { log.push_back(line); };
      // The stem is the base name the job gives its outputs, "name.txt" and "name_images".
      std::string name = stem(file_name(path));
      try {
        process_docx_file(ctx, path, "", out.path());
        ++converted;
        // Text line, picture line, and a note when only tables or text boxes hold text.
        bool noted = log.size() == 3 && log[1] == "文档正文段落中没有文字，表格和文本框中的文字不会导出";
        EXPECT_TRUE(log.size() == 2u || noted) << path;
        if (noted) {
          // find_first_not_of returns npos only when the text file holds nothing but whitespace.
          EXPECT_EQ(read_file(join(out.path(), name + ".txt")).find_first_not_of(" \t\r\n"),
                    std::string::npos)
              << path;
        }
        EXPECT_TRUE(is_regular_file(join(out.path(), name + ".txt"))) << path;
      } catch (const JobError& e) {
        ++failed;
        std::string msg = e.what();
        EXPECT_FALSE(folder.must_convert) << path << ": " << msg;
        // rfind with position 0 matches only at the start, so this checks the prefix.
        EXPECT_EQ(msg.rfind("处理DOCX文件时出错: ", 0), 0u) << msg;
        // Requires more than 4 bytes after the prefix, so the message carries some detail.
        EXPECT_GT(msg.size(), std::string("处理DOCX文件时出错: ").size() + 4) << msg;
      }
      // Any entry other than the two expected names is reported with its name.
      for (const auto& e : fs::directory_iterator(to_fs(out.path()))) {
        std::string n = from_fs(e.path().filename());
        EXPECT_TRUE(n == name + ".txt" || n == name + "_images") << path << " wrote " << n;
      }
    }
  }
  // At least one corpus document must convert.
  EXPECT_GT(converted, 0);
  std::printf("corpus: %d converted, %d failed with a message\n", converted, failed);
}

}  // namespace
}  // namespace tavimo
