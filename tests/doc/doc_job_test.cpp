// The .doc job against a scripted Word: what is called in which order, how
// often Word is quit, how failures are worded, and that the temporary package
// never outlives the job. The .docx job behind it is the real one.
#include "word/doc_job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "support/docx_builder.hpp"
#include "support/temp_dir.hpp"

namespace tavimo {
namespace {

namespace fs = std::filesystem;
using testing::DocxBuilder;
using testing::TempDir;

const std::string kHint = "\n请确保已安装Microsoft Word，或尝试将文件转换为DOCX格式后再处理";

// What the scripted Word does and what it was asked.
struct Script {
  std::string fail_at;      // "create", "visible", "open", "save", "close" or "quit"
  bool quit_fails = false;  // every Quit fails
  std::string package;      // what SaveAs writes
  std::function<void()> during_save;
  std::vector<std::string> calls;
  std::string saved_path;
  int quits = 0;

  void step(const std::string& name, const std::string& detail = "") {
    calls.push_back(detail.empty() ? name : name + " " + detail);
    if (name == "quit") ++quits;
    if (fail_at == name || (name == "quit" && quit_fails)) throw std::runtime_error(name + " failed");
  }
};

class FakeDocument : public WordDocument {
 public:
  explicit FakeDocument(Script& s) : s_(s) {}
  void save_as(const std::string& path, int file_format) override {
    s_.saved_path = path;
    if (s_.during_save) s_.during_save();
    // Word may have written part of the file before it fails.
    std::ofstream(to_fs(path), std::ios::binary) << s_.package;
    s_.step("save", path + " " + std::to_string(file_format));
  }
  void close() override { s_.step("close"); }

 private:
  Script& s_;
};

class FakeWord : public WordApplication {
 public:
  explicit FakeWord(Script& s) : s_(s) {}
  void set_visible(bool visible) override { s_.step("visible", visible ? "true" : "false"); }
  std::unique_ptr<WordDocument> open(const std::string& abs_path) override {
    s_.step("open", abs_path);
    return std::make_unique<FakeDocument>(s_);
  }
  void quit() override { s_.step("quit"); }

 private:
  Script& s_;
};

WordFactory factory_for(Script& s) {
  return [&s]() -> std::unique_ptr<WordApplication> {
    s.step("create");
    return std::make_unique<FakeWord>(s);
  };
}

struct Logged {
  std::vector<std::string> lines;
  JobContext ctx() {
    JobContext c;
    c.log = [this](const std::string& l) { lines.push_back(l); };
    return c;
  }
};

std::string package_with_picture() {
  return DocxBuilder()
      .body(testing::paragraphs_xml({"第一段 text", "", "second"}))
      .image("rIdPic", "image1.png", "PNG-BYTES")
      .bytes();
}

// Names directly inside a folder.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(to_fs(folder))) names.push_back(from_fs(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DocJob, ConvertsThroughWordAndLeavesNoTemporaryFiles) {
  TempDir dir;
  std::string doc = dir.write("报告 report.doc", "legacy bytes");
  Script s;
  s.package = package_with_picture();
  Logged log;

  // Word gets the absolute form; the .docx job names its output after the
  // entry as given (entries are already absolute in a run).
  const std::string given = dir.path() + "//./报告 report.doc";
  process_doc_file(log.ctx(), given, "", factory_for(s));

  const std::string temp_folder = from_fs(to_fs(s.saved_path).parent_path());
  EXPECT_EQ(file_name(s.saved_path), "temp.docx");
  EXPECT_EQ(from_fs(to_fs(temp_folder).parent_path()), from_fs(fs::temp_directory_path().lexically_normal()))
      << "the package goes into the system's temporary directory";
  const std::vector<std::string> expected = {
      "create", "visible false", "open " + doc, "save " + s.saved_path + " 16", "close", "quit"};
  EXPECT_EQ(s.calls, expected);

  EXPECT_EQ(testing::read_file(dir / "报告 report.txt"), "第一段 text\n\nsecond");
  EXPECT_EQ(testing::read_file(dir / "报告 report_images/image_1.png"), "PNG-BYTES");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"报告 report.doc", "报告 report.txt", "报告 report_images"}));
  EXPECT_FALSE(fs::exists(to_fs(s.saved_path)));
  EXPECT_FALSE(fs::exists(to_fs(temp_folder)));

  // Log lines are those of the .docx job, named after the .doc entry.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "文本已保存到: " + without_extension(given) + ".txt");
  EXPECT_EQ(log.lines[1], "已提取 1 张图片到: " + without_extension(given) + "_images");
  for (const auto& line : log.lines) EXPECT_EQ(line.find("temp"), std::string::npos) << line;
}

TEST(DocJob, ChosenOutputFolderIsHandedToTheDocxJob) {
  TempDir dir;
  std::string doc = dir.write("in/a.doc", "x");
  Script s;
  s.package = package_with_picture();
  Logged log;
  process_doc_file(log.ctx(), doc, dir / "out/sub", factory_for(s));
  EXPECT_EQ(testing::read_file(dir / "out/sub/a.txt"), "第一段 text\n\nsecond");
  EXPECT_TRUE(fs::exists(to_fs(dir / "out/sub/a_images/image_1.png")));
  EXPECT_EQ(names_in(dir / "in"), std::vector<std::string>{"a.doc"});
}

// Every failing step: the wording, Word quit exactly once, nothing closed
// after the failure, no output and no temporary package left.
TEST(DocJob, FailureAtEachStep) {
  struct Case {
    std::string fail_at;
    bool quit_fails;
    std::string cause;               // what follows "无法打开DOC文件: "
    std::vector<std::string> calls;  // call names, details dropped
  };
  const Case cases[] = {
      {"create", false, "create failed", {"create"}},
      // Not hidden: still a running Word, so it is quit; the cause stays.
      {"visible", false, "visible failed", {"create", "visible", "quit"}},
      {"visible", true, "visible failed", {"create", "visible", "quit"}},
      {"open", false, "处理DOC文件时出错: open failed", {"create", "visible", "open", "quit"}},
      {"save", false, "处理DOC文件时出错: save failed", {"create", "visible", "open", "save", "quit"}},
      {"close",
       false,
       "处理DOC文件时出错: close failed",
       {"create", "visible", "open", "save", "close", "quit"}},
      // The quit of the way to success fails: it is not tried again.
      {"quit",
       false,
       "处理DOC文件时出错: quit failed",
       {"create", "visible", "open", "save", "close", "quit"}},
      // Quitting after a failure fails: that failure is the cause, unwrapped.
      {"open", true, "quit failed", {"create", "visible", "open", "quit"}},
      {"save", true, "quit failed", {"create", "visible", "open", "save", "quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at + (c.quit_fails ? " (quit fails too)" : ""));
    TempDir dir;
    std::string doc = dir.write("a.doc", "x");
    Script s;
    s.fail_at = c.fail_at;
    s.quit_fails = c.quit_fails;
    s.package = package_with_picture();
    Logged log;
    try {
      process_doc_file(log.ctx(), doc, "", factory_for(s));
      ADD_FAILURE() << "no error";
    } catch (const JobError& e) {
      EXPECT_EQ(std::string(e.what()), "无法打开DOC文件: " + c.cause + kHint);
    }
    std::vector<std::string> names;
    for (const auto& call : s.calls) names.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(names, c.calls);
    EXPECT_EQ(s.quits, c.fail_at == "create" ? 0 : 1);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.doc"});
    EXPECT_TRUE(log.lines.empty());
    if (!s.saved_path.empty()) {
      EXPECT_FALSE(fs::exists(to_fs(s.saved_path)));
      EXPECT_FALSE(fs::exists(to_fs(s.saved_path).parent_path()));
    }
  }
}

TEST(DocJob, DocxJobFailureNestsAllPrefixesAndWordIsNotCalledAgain) {
  TempDir dir;
  std::string doc = dir.write("a.doc", "x");
  // The text file cannot be written: a folder stands where it would go.
  fs::create_directory(to_fs(dir / "a.txt"));
  Script s;
  s.package = package_with_picture();
  Logged log;
  try {
    process_doc_file(log.ctx(), doc, "", factory_for(s));
    FAIL() << "no error";
  } catch (const JobError& e) {
    const std::string msg = e.what();
    const std::string head = "无法打开DOC文件: 处理DOC文件时出错: 处理DOCX文件时出错: ";
    EXPECT_EQ(msg.substr(0, head.size()), head) << msg;
    EXPECT_GT(msg.size(), head.size() + kHint.size()) << "the file system's message is kept";
    EXPECT_EQ(msg.substr(msg.size() - kHint.size()), kHint);
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  }
  EXPECT_EQ(s.quits, 1);
  EXPECT_EQ(s.calls.back(), "quit");
  EXPECT_FALSE(fs::exists(to_fs(s.saved_path).parent_path()));
}

TEST(DocJob, UnreadablePackageFromWordFailsInsideTheDocxJob) {
  TempDir dir;
  std::string doc = dir.write("a.doc", "x");
  Script s;
  s.package = "not a zip";
  Logged log;
  try {
    process_doc_file(log.ctx(), doc, "", factory_for(s));
    FAIL() << "no error";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("无法打开DOC文件: 处理DOC文件时出错: 处理DOCX文件时出错: ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(s.quits, 1);
  EXPECT_FALSE(fs::exists(to_fs(s.saved_path).parent_path()));
}

TEST(DocJob, StopBeforeTheEntryStartsNoWord) {
  TempDir dir;
  std::string doc = dir.write("a.doc", "x");
  StopEvent stop;
  stop.set();
  Script s;
  Logged log;
  JobContext ctx = log.ctx();
  ctx.stop = &stop;
  process_doc_file(ctx, doc, "", factory_for(s));
  EXPECT_TRUE(s.calls.empty());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.doc"});
}

// A run stops after the file in hand: a stop while Word converts still gets
// the entry its text; only the pictures are left out.
TEST(DocJob, StopWhileWordConvertsStillWritesTheText) {
  TempDir dir;
  std::string doc = dir.write("a.doc", "x");
  StopEvent stop;
  Script s;
  s.package = package_with_picture();
  s.during_save = [&stop] { stop.set(); };
  Logged log;
  JobContext ctx = log.ctx();
  ctx.stop = &stop;
  process_doc_file(ctx, doc, "", factory_for(s));  // returns normally
  EXPECT_EQ(s.quits, 1);
  EXPECT_EQ(s.calls.back(), "quit");
  EXPECT_EQ(log.lines.front(), "文本已保存到: " + dir / "a.txt");
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "第一段 text\n\nsecond");
  EXPECT_FALSE(fs::exists(to_fs(dir / "a_images/image_1.png")));
  EXPECT_FALSE(fs::exists(to_fs(s.saved_path).parent_path()));
}

// A Word binary with the least a compound file needs: a header, one sector of
// the allocation table, one directory sector (root and "WordDocument") and
// the 4096-byte WordDocument stream whose first bytes are the file
// information block with the given flags.
std::string word_binary(std::uint16_t fib_flags) {
  auto put16 = [](std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
  };
  std::string header(512, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put16(header, 0x18, 0x3E);
  put16(header, 0x1A, 3);
  put16(header, 0x1C, 0xFFFE);
  put16(header, 0x1E, 9);
  put16(header, 0x20, 6);
  put32(header, 0x2C, 1);           // one allocation-table sector
  put32(header, 0x30, 1);           // directory in sector 1
  put32(header, 0x38, 4096);        // mini-stream cut-off
  put32(header, 0x3C, 0xFFFFFFFE);  // no mini allocation table
  put32(header, 0x44, 0xFFFFFFFE);  // no further index sectors
  for (std::size_t i = 0; i < 109; ++i) put32(header, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  std::string fat(512, '\xFF');
  put32(fat, 0, 0xFFFFFFFD);
  put32(fat, 4, 0xFFFFFFFE);
  for (std::uint32_t s = 2; s < 9; ++s) put32(fat, 4 * s, s + 1);
  put32(fat, 4 * 9, 0xFFFFFFFE);
  std::string dir(512, '\0');
  auto entry = [&](std::size_t at, const std::string& name, char type, std::uint32_t start,
                   std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) dir[at + 2 * i] = name[i];
    put16(dir, at + 0x40, static_cast<std::uint32_t>(2 * (name.size() + 1)));
    dir[at + 0x42] = type;
    put32(dir, at + 0x44, 0xFFFFFFFF);
    put32(dir, at + 0x48, 0xFFFFFFFF);
    put32(dir, at + 0x4C, 0xFFFFFFFF);
    put32(dir, at + 0x74, start);
    put32(dir, at + 0x78, size);
  };
  entry(0, "Root Entry", 5, 0xFFFFFFFE, 0);
  entry(128, "WordDocument", 2, 2, 4096);
  put32(dir, 0x4C, 1);  // the root's child
  std::string stream(4096, '\0');
  put16(stream, 0, 0xA5EC);
  put16(stream, 2, 0xC1);
  put16(stream, 0x0A, fib_flags);
  return header + fat + dir + stream;
}

// Entries Word must not be given fail before it starts, each with its own
// reason and without the hint about installing Word.
TEST(DocJob, EntriesRefusedBeforeWordStarts) {
  TempDir dir;
  const std::string empty = dir.write("empty.doc", "");
  const std::string locked = dir.write("locked.doc", word_binary(0x0100 | 0x0200));
  const std::string fifo = dir / "fifo.doc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir / "device.doc";
  fs::create_symlink("/dev/zero", to_fs(device));
  struct Case {
    std::string path;
    std::string cause;
  } cases[] = {
      {empty, "文件为空 (0 字节): " + empty},
      {locked, "文档受密码保护，无法转换: " + locked},
      {fifo, "无法打开文件 " + fifo + ": 不是普通文件"},
      {device, "无法打开文件 " + device + ": 不是普通文件"},
      {dir / "gone.doc", "无法打开文件 " + dir / "gone.doc" + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    Script s;
    Logged log;
    try {
      process_doc_file(log.ctx(), c.path, "", factory_for(s));
      ADD_FAILURE() << c.path;
    } catch (const JobError& e) {
      EXPECT_EQ(std::string(e.what()), "无法打开DOC文件: " + c.cause);
    }
    EXPECT_TRUE(s.calls.empty()) << c.path;
  }
  // Without the encryption flag the same file goes to Word.
  const std::string plain = dir.write("plain.doc", word_binary(0x0200));
  Script s;
  s.package = package_with_picture();
  Logged log;
  process_doc_file(log.ctx(), plain, "", factory_for(s));
  EXPECT_EQ(s.calls.front(), "create");
  EXPECT_EQ(testing::read_file(dir / "plain.txt"), "第一段 text\n\nsecond");
}

TEST(DocJob, FactoryReturningNothingIsAFailureNotACrash) {
  TempDir dir;
  std::string doc = dir.write("a.doc", "x");
  Logged log;
  WordFactory none = [] { return std::unique_ptr<WordApplication>(); };
  try {
    process_doc_file(log.ctx(), doc, "", none);
    FAIL() << "no error";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("无法打开DOC文件: ", 0), 0u);
  }
}

}  // namespace
}  // namespace tavimo
