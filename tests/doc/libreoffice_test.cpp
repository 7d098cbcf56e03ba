// The .doc job end to end through the LibreOffice stand-in for Word, and the
// stand-in's own promises: odd file names, a private profile, a silent stderr,
// a time limit that kills the whole converter, a clear failure when
// LibreOffice is missing. Skipped where soffice is not installed.
#ifndef _WIN32

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "support/docx_builder.hpp"
#include "support/temp_dir.hpp"
#include "word/doc_job.hpp"
#include "word/docx_job.hpp"
#include "word/lo_process.hpp"

namespace tavimo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Hint that ends the error a .doc entry raises when no converter can start; the
// missing-LibreOffice test compares the message's tail with it byte for byte.
const std::string kHint = "\n请确保已安装Microsoft Word，或尝试将文件转换为DOCX格式后再处理";

// Two 8x8 RGB pictures that differ.
const std::string kPngA(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
    "\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x6c\x49\x44\x41\x54\x78\xda\x15\xcd\x41\x15\x00\x51\x08"
    "\x42\x51\xa3\x18\x85\x28\x46\x79\x51\x88\x42\x14\xa2\xcc\x1f\x97\x5c\x0e\xce\x0c\x3b\x68\xb8\x81\xc1"
    "\x43\x86\x0e\x33\xcb\x2e\x5a\x6e\x61\xf1\x92\xa5\xfb\x40\xac\x90\x38\x81\xb0\x88\xa8\x1e\x1c\x7b\xe8"
    "\xb8\x83\xc3\x47\x8e\xde\x83\x7f\xe0\x55\x5f\xf8\x9f\x21\xd0\xf7\x6e\xcc\x1a\x99\xf3\x1f\xdb\xc4\xd4"
    "\x0f\xc2\x06\x85\xcb\x5f\x76\x48\x68\x1e\x94\x2d\x2a\xd7\x7f\xc2\x25\xa5\xe5\x03\xc6\x7b\x58\x01\x57"
    "\x39\x36\xf2\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    165);
const std::string kPngB(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
    "\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x7d\x49\x44\x41\x54\x78\xda\x0d\xc9\x21\x01\x44\x21\x14"
    "\x00\xb0\x27\x08\x82\x20\x08\x82\x20\x88\x0b\x82\x20\x08\x82\x20\x08\x82\x20\x16\xe4\xfe\xec\xe2\x17"
    "\x66\xd8\xe1\x06\x21\x85\x12\x5a\x88\x5f\x36\xb3\x9d\xdd\x4c\x96\xb2\x92\xb5\xfc\x45\x35\xab\x5d\xdd"
    "\x4a\x95\xaa\x52\xb5\xfa\x45\x37\xbb\xdd\xdd\x4e\x97\xba\xd2\xb5\xfe\xc5\x30\x87\x3d\xdc\xc1\x90\x86"
    "\x32\xb4\xf1\xc5\x32\x97\xbd\xdc\xc5\x92\x96\xb2\xb4\xf5\xc5\x31\x8f\x7d\xdc\xc3\x91\x8e\x72\xb4\xf3"
    "\xc5\x33\x9f\xfd\xdc\xc7\x93\x9e\xf2\xb4\xe7\x0f\x8b\x20\x72\x01\x51\x50\x86\x5c\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82",
    182);

// Wraps the text in one run of one paragraph; xml:space="preserve" keeps leading and trailing
// blanks, and the text is XML-escaped so the "& < >" in the report survives as characters.
std::string text_paragraph(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + testing::xml_escape(text) + "</w:t></w:r></w:p>";
}

// A paragraph holding one inline picture, as Word writes it.
std::string picture_paragraph(const std::string& rel_id, int id) {
  // The same number serves as both drawing ids and in both names, so calls with distinct ids give
  // distinct drawings; rel_id must match a relationship the builder registers. The extent of
  // 914400 EMU each way is one inch square.
  const std::string n = std::to_string(id);
  return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/>"
         "<wp:docPr id=\"" +
         n + "\" name=\"Picture " + n +
         "\"/>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
         n + "\" name=\"p" + n +
         ".png\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"" +
         rel_id +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
         "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A report with Chinese and English text and two pictures.
std::string report_docx() {
  // The body order fixes the expected results: the rIdA picture (kPngA) comes before the rIdB
  // picture (kPngB), so extraction in reading order must yield image_1.png as A and image_2.png as
  // B.
  std::string body = text_paragraph("季度报告 Quarterly report") +
                     text_paragraph("第二段：数字 42 与符号 & < >") + picture_paragraph("rIdA", 1) +
                     text_paragraph("Between the pictures") + picture_paragraph("rIdB", 2) +
                     text_paragraph("最后一段");
  // Declares every namespace prefix the paragraphs use (w, r, wp, a, pic); without one of them the
  // part would not be well-formed XML. The empty sectPr closes the body.
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
      body + "<w:sectPr/></w:body></w:document>";
  // The relationship ids given to image() are the ones picture_paragraph() embeds, which ties each
  // blip to its PNG bytes.
  return testing::DocxBuilder()
      .document(document)
      .image("rIdA", "a.png", kPngA)
      .image("rIdB", "b.png", kPngB)
      .bytes();
}

// Returns a folder's entry names, files and subfolders alike, sorted so listings compare whole and
// regardless of iteration order; a missing folder gives an empty list instead of an exception.
std::vector<std::string> sorted_names(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(to_fs(folder))) return names;
  for (const auto& e : fs::directory_iterator(to_fs(folder))) names.push_back(from_fs(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Collects every log line a job emits, in order. The callback captures this, so the Logged object
// must outlive any job given its ctx().
struct Logged {
  std::vector<std::string> lines;
  JobContext ctx() {
    JobContext c;
    c.log = [this](const std::string& l) { lines.push_back(l); };
    return c;
  }
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers whether the variable was set, and its old value, before overwriting, so the
  // destructor can restore exactly the prior state.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts the old value back, or unsets the variable if it was absent before, rather than leaving
  // it set to an empty string.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept and it is used again in the destructor, so the name it points to must
  // live as long as the object.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The suite setup makes the .doc once with the real soffice; each test then copies the files it
// needs into its own TempDir and leaves the shared ones untouched.
class LibreOfficeDoc : public ::testing::Test {
 protected:
  // One .doc made by LibreOffice from the report twin, shared by the tests.
  static void SetUpTestSuite() {
    // Without soffice nothing is prepared, and SetUp() then skips every test in the suite.
    soffice_ = find_on_path("soffice");
    if (soffice_.empty()) return;
    fixtures_ = new TempDir;
    twin_ = fixtures_->write("src/report.docx", report_docx());
    try {
      // The .doc is produced from the docx twin by LibreOffice itself. doc_ is assigned only after
      // the conversion returns, so it stays empty when the conversion throws.
      libreoffice_convert({soffice_}, twin_, "doc", *fixtures_ / "src/report.doc");
      doc_ = *fixtures_ / "src/report.doc";
    } catch (const std::exception& e) {
      // The reason is kept so that SetUp() can report it in each test, instead of the exception
      // escaping the suite setup.
      fixture_error_ = e.what();
    }
  }
  // fixtures_ lives on the heap so its directory lasts across all tests of the suite and is
  // removed only here.
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }
  void SetUp() override {
    if (soffice_.empty())
      GTEST_SKIP() << "soffice not found on PATH: LibreOffice (package libreoffice-writer-nogui) "
                      "is needed for the .doc stand-in tests";
    // soffice was found but could not make the fixture: that is a failure, not a skip.
    ASSERT_FALSE(doc_.empty()) << "LibreOffice could not make the .doc fixture: " << fixture_error_;
  }

  static inline std::string soffice_;
  static inline TempDir* fixtures_ = nullptr;
  static inline std::string twin_;
  static inline std::string doc_;
  static inline std::string fixture_error_;
};

TEST_F(LibreOfficeDoc, DocGivesTheSameTextAndPicturesAsItsDocxTwin) {
  TempDir work;
  // Automatic mode: outputs beside each source.
  fs::create_directories(to_fs(work / "docx"));
  fs::create_directories(to_fs(work / "doc"));
  fs::copy_file(to_fs(twin_), to_fs(work / "docx/report.docx"));
  fs::copy_file(to_fs(doc_), to_fs(work / "doc/report.doc"));
  Logged docx_log, doc_log;
  process_docx_file(docx_log.ctx(), work / "docx/report.docx", "", "");
  process_doc_file(doc_log.ctx(), work / "doc/report.doc", "");

  EXPECT_EQ(sorted_names(work / "doc"),
            (std::vector<std::string>{"report.doc", "report.txt", "report_images"}));
  const std::string text = read_file(work / "doc/report.txt");
  EXPECT_NE(text.find("季度报告 Quarterly report"), std::string::npos) << text;
  // Byte equality with the docx output shows that going through the converter neither adds nor
  // loses text.
  EXPECT_EQ(text, read_file(work / "docx/report.txt"));
  EXPECT_EQ(sorted_names(work / "doc/report_images"),
            (std::vector<std::string>{"image_1.png", "image_2.png"}));
  // Pictures must come out with their original bytes, numbered in document order.
  EXPECT_EQ(read_file(work / "doc/report_images/image_1.png"), kPngA);
  EXPECT_EQ(read_file(work / "doc/report_images/image_2.png"), kPngB);
  // Exactly two lines are expected, so any extra warning or message logged along the way fails the
  // test.
  EXPECT_EQ(doc_log.lines, (std::vector<std::string>{"文本已保存到: " + work / "doc/report.txt",
                                                     "已提取 2 张图片到: " + work / "doc/report_images"}));
}

// Checks that the converter is called the same way whatever the .doc is named, by holding every
// copy to the docx twin's text.
TEST_F(LibreOfficeDoc, OddFileNamesSurviveTheConverter) {
  TempDir work;
  Logged reference;
  fs::copy_file(to_fs(twin_), to_fs(work / "twin.docx"));
  process_docx_file(reference.ctx(), work / "twin.docx", "", "");
  // The expected text comes from the docx path, so each odd-named copy is held to the same bytes.
  const std::string want = read_file(work / "twin.txt");
  ASSERT_FALSE(want.empty());

  // Blanks, non-ASCII, a leading dash that could be read as an option, shell metacharacters and
  // both quote kinds, percent and entity look-alikes, and an upper-case extension.
  const std::vector<std::string> names = {"with blank.doc",       "中文 名称.doc",
                                          "-leading-dash.doc",    "$HOME 'single' \"double\".doc",
                                          "100%20 #hash&amp.doc", "UPPER.DOC"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Repeated create_directories calls are harmless; every copy lands in in/, while the outputs
    // go to the explicit out/ folder.
    fs::create_directories(to_fs(work / "in"));
    fs::copy_file(to_fs(doc_), to_fs(work / ("in/" + name)));
    Logged log;
    process_doc_file(log.ctx(), work / ("in/" + name), work / "out");
    // The text file is expected under the input's stem, e.g. "UPPER.DOC" gives out/UPPER.txt.
    EXPECT_EQ(read_file(work / ("out/" + stem(name) + ".txt")), want);
  }
}

// Checks that the converter writes nothing to stderr and keeps its profile out of the user's home.
TEST_F(LibreOfficeDoc, KeepsStderrSilentAndTheUsersProfileUntouched) {
  TempDir work, home;
  // HOME points at an empty temporary folder, so a profile made in the default place would appear
  // under it and be caught below.
  ScopedEnv env("HOME", home.path());
  fs::copy_file(to_fs(doc_), to_fs(work / "a.doc"));
  Logged log;
  ::testing::internal::CaptureStderr();
  process_doc_file(log.ctx(), work / "a.doc", "");
  // Stderr is captured around the whole job; anything written to it in that time makes err
  // non-empty.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_TRUE(fs::exists(to_fs(work / "a.txt")));
  // .config/libreoffice is LibreOffice's default user profile location under HOME.
  EXPECT_FALSE(fs::exists(to_fs(home / ".config/libreoffice"))) << "the user's own profile was used";
}

// Counts the connections made to a loopback port while it lives.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    // The thread polls with a 50 ms timeout so it sees done_ within about that time; each accepted
    // connection is counted and closed at once, so no client gets any data.
    thread_ = std::thread([this] {
      while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        ++connections_;
        close(c);
      }
    });
  }
  // done_ is set before the join so the loop exits after its current poll, and the socket is
  // closed only once the thread no longer uses it.
  ~LoopbackListener() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the test thread and the listener thread both touch these fields.
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Users keep RTF, HTML and flat ODT files named .doc; their own text
// converts, but what they link to, on the network or in other local files,
// is never fetched.
TEST_F(LibreOfficeDoc, DocumentsThatAreNotWordBinariesReachNoOtherFileNorTheNetwork) {
  // Three non-Word documents named .doc, each linking to local secret files and to the loopback
  // listener.
  TempDir work;
  LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port());
  // The secrets live outside in/, so only a relative or absolute link can reach them; "SECRET" is
  // searched for in every output.
  const std::string secret_png = work.write("secret/secret.png", kPngB);
  const std::string secret_txt = work.write("secret/secret.txt", "SECRET-TEXT\n");
  struct Case {
    std::string name;
    std::string content;
    std::string own_text;
    std::string cached_text;  // a disarmed field's cached result, still converted
    bool local_pictures_kept_out;
  };
  // An empty cached_text is always found, so only the RTF case checks a cached result: "relative",
  // the fldrslt of its relative picture field.
  const Case cases[] = {
      {"rtf.doc",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard own rtf text\\par\n"
       "\\pard{\\field{\\*\\fldinst INCLUDETEXT \"" +
           secret_txt +
           "\"}{\\fldrslt cached}}\\par\n"
           "\\pard{\\field{\\*\\fldinst INCLUDEPICTURE \"" +
           url + "/rtf.png\"}{\\fldrslt remote}}\\par\n"
           "\\pard{\\field{\\*\\fldinst INCLUDEPICTURE \"" +
           secret_png +
           "\"}{\\fldrslt local}}\\par\n"
           "\\pard{\\field{\\*\\fldinst INCLUDEPICTURE \"../secret/secret.png\"}{\\fldrslt relative}}\\par}\n",
       "own rtf text", "relative", true},
      {"html.doc",
       "<html><head><link rel=\"stylesheet\" href=\"" + url +
           "/style.css\"></head><body><p>own html text</p>"
           "<img src=\"" +
           url + "/html.png\"><img src=\"file://" + secret_png + "\"><img src=\"" + secret_png +
           "\">"
           "<iframe src=\"" +
           url + "/frame.html\"></iframe></body></html>\n",
       "own html text", "", true},
      {"fodt.doc",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
       "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
       "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
       "<text:p>own odt text</text:p>"
       "<text:p><draw:frame draw:name=\"a\" svg:width=\"2cm\" svg:height=\"2cm\"><draw:image "
       "xlink:href=\"file://" +
           secret_png +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>"
           "<text:p><draw:frame draw:name=\"b\" svg:width=\"2cm\" svg:height=\"2cm\"><draw:image "
           "xlink:href=\"" +
           url +
           "/odt.png\" xlink:type=\"simple\" xlink:show=\"embed\" "
           "xlink:actuate=\"onLoad\"/></draw:frame></text:p>"
           "<text:section text:name=\"S1\"><text:section-source xlink:href=\"file://" +
           secret_txt +
           "\" xlink:type=\"simple\"/><text:p>cached</text:p></text:section>"
           "<text:section text:name=\"S2\"><text:section-source xlink:href=\"" +
           url +
           "/section.html\" xlink:type=\"simple\"/><text:p>cached</text:p></text:section>"
           "</office:text></office:body></office:document>\n",
       "own odt text", "", true},
  };
  // Each case writes a fresh file into in/ and runs in automatic mode, so its outputs appear
  // beside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = work.write("in/" + c.name, c.content);
    Logged log;
    process_doc_file(log.ctx(), doc, "");
    const std::string text = read_file(work / ("in/" + stem(c.name) + ".txt"));
    EXPECT_NE(text.find(c.own_text), std::string::npos) << text;
    EXPECT_NE(text.find(c.cached_text), std::string::npos) << text;
    // Neither the included text file nor anything else carrying the marker may reach the converted
    // text.
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    const std::string pictures = work / ("in/" + stem(c.name) + "_images");
    // No picture at all: a local one re-encoded on the way would differ
    // from the file it came from.
    if (c.local_pictures_kept_out && fs::exists(to_fs(pictures)))
      for (const auto& e : fs::directory_iterator(to_fs(pictures))) ADD_FAILURE() << from_fs(e.path());
  }
  // Checked once after all cases: any fetch of a stylesheet, picture, frame or section by any of
  // the formats is counted.
  EXPECT_EQ(listener.connections(), 0);
}

// Runs everywhere: LibreOffice is hidden by an empty PATH.
TEST(LibreOfficeMissing, DocEntriesFailAndDocxEntriesStillConvert) {
  // A fresh empty directory as PATH leaves no soffice to find, so this test runs whether or not
  // LibreOffice is installed.
  TempDir work, empty_path;
  // The content need not be a real .doc; the job is expected to fail for lack of a converter.
  const std::string doc = work.write("a.doc", "legacy bytes");
  const std::string docx = work.write("b.docx", report_docx());
  ScopedEnv env("PATH", empty_path.path());
  Logged log;
  try {
    process_doc_file(log.ctx(), doc, "");
    FAIL() << "no error";
  } catch (const JobError& e) {
    const std::string msg = e.what();
    // rfind from position 0 tests only the prefix: the message must start with the DOC-open error
    // wrapping the Word.Application error, name soffice somewhere, and end with kHint.
    EXPECT_EQ(msg.rfind("无法打开DOC文件: 无法创建 Word.Application: ", 0), 0u) << msg;
    EXPECT_NE(msg.find("soffice"), std::string::npos) << msg;
    EXPECT_EQ(msg.substr(msg.size() - kHint.size()), kHint);
  }
  // The failed entry must leave no text file behind.
  EXPECT_FALSE(fs::exists(to_fs(work / "a.txt")));
  // With PATH still empty, a .docx converts anyway because it needs no converter.
  process_docx_file(log.ctx(), docx, "", "");
  EXPECT_TRUE(fs::exists(to_fs(work / "b.txt")));
}

// A converter that misbehaves, in place of soffice.
class FakeConverter : public ::testing::Test {
 protected:
  // Writes an sh script named soffice in dir_ and makes it owner-executable; each call overwrites
  // the same file, so every case gets its own body.
  std::string script(const std::string& body) {
    std::string path = dir_.write("soffice", "#!/bin/sh\n" + body);
    fs::permissions(to_fs(path), fs::perms::owner_all);
    return path;
  }
  TempDir dir_;
};

bool process_gone(pid_t pid) {
  // Signal 0 only probes for the process; any failure of kill, including lack of permission, is
  // taken as gone.
  if (::kill(pid, 0) != 0) return true;
  // Killed but not yet reaped by its new parent.
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state field follows the last ')' in /proc/<pid>/stat, after one space, because the command
  // name in parentheses may itself hold ')' or blanks; 'Z' marks a zombie.
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z';
}

TEST_F(FakeConverter, HangingConverterIsKilledWithItsChildrenAtTheTimeLimit) {
  const std::string pid_file = dir_ / "child.pid";
  // Only the conversion hangs; the version query and the profile set-up fail
  // at once. The converter starts a child of its own that would outlive it.
  std::string soffice = script(
      "case \"$*\" in *--convert-to*) ;; *) exit 1 ;; esac\n"
      "sleep 300 &\necho $! > '" +
      pid_file + "'\nwait\n");
  std::string doc = dir_.write("a.doc", "x");
  auto word = make_libreoffice_application({soffice, std::chrono::milliseconds(1500)});
  // open() is expected not to throw even though the script fails every other call; the hang comes
  // only in save_as.
  auto document = word->open(doc);
  auto start = std::chrono::steady_clock::now();
  try {
    document->save_as(dir_ / "out.docx", kWordFormatDocumentDefault);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The 1500 ms limit is expected to appear in the message as 1 second.
    EXPECT_NE(std::string(e.what()).find("超过 1 秒"), std::string::npos) << e.what();
  }
  // 30 s is far below the 300 s sleep, so passing shows that the limit, not the script, ended the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  const pid_t child = static_cast<pid_t>(std::stol(read_file(pid_file)));
  // Up to 100 checks 20 ms apart, about 2 s, for the kill to reach the orphaned child.
  for (int i = 0; i < 100 && !process_gone(child); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(process_gone(child)) << "the converter's own child survived";
  // A killed conversion must leave no output file.
  EXPECT_FALSE(fs::exists(to_fs(dir_ / "out.docx")));
}

TEST_F(FakeConverter, ConverterFailuresCarryItsOwnWords) {
  struct Case {
    std::string body;
    std::vector<std::string> expected_parts;
  };
  // An error line on stdout with exit 0, stderr noise with exit code 3, and death by signal; each
  // must still fail and quote the converter's own words.
  const Case cases[] = {
      {"echo 'Error: source file could not be loaded'\n",
       {"LibreOffice 无法转换文件", "source file could not be loaded"}},
      {"echo 'Warning: failed to launch javaldx' >&2\necho 'broken pipe' >&2\nexit 3\n",
       {"退出码 3", "broken pipe"}},
      {"kill -SEGV $$\n", {"信号 11"}},
  };
  std::string doc = dir_.write("a.doc", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The same guard as in the hanging case, so only the conversion call runs the case body.
    std::string soffice = script("case \"$*\" in *--convert-to*) ;; *) exit 1 ;; esac\n" + c.body);
    auto word = make_libreoffice_application({soffice, std::chrono::seconds(20)});
    try {
      word->open(doc)->save_as(dir_ / "out.docx", kWordFormatDocumentDefault);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      const std::string msg = e.what();
      for (const auto& part : c.expected_parts) EXPECT_NE(msg.find(part), std::string::npos) << msg;
      // The javaldx warning is dropped from every message, while the other stderr lines, such as
      // "broken pipe", are kept.
      EXPECT_EQ(msg.find("javaldx"), std::string::npos) << msg;
    }
  }
}

TEST_F(FakeConverter, OpenRefusesWhatCannotBeRead) {
  // The script always succeeds, so both throws must come from open() checking the path itself: a
  // missing file and a directory named .doc.
  auto word = make_libreoffice_application({script("exit 0\n"), std::chrono::seconds(5)});
  EXPECT_THROW(word->open(dir_ / "missing.doc"), std::runtime_error);
  fs::create_directory(to_fs(dir_ / "folder.doc"));
  EXPECT_THROW(word->open(dir_ / "folder.doc"), std::runtime_error);
}

}  // namespace
}  // namespace tavimo

#endif  // _WIN32
