#include "word/docx_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "support/docx_builder.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <malloc.h>
#endif

namespace tavimo {
namespace {

namespace fs = std::filesystem;
using testing::DocxBuilder;
using testing::read_file;
using testing::TempDir;

#ifdef _WIN32
constexpr const char* kSep = "\r\n";
#else
constexpr const char* kSep = "\n";
#endif

// A run's side of one job call: the log, the stop flag, the check box.
struct Harness {
  std::vector<std::string> log;
  StopEvent stop;
  std::atomic<bool> pictures{true};
  std::function<void(const std::string&)> on_log;

  JobContext ctx() {
    JobContext c;
    c.log = [this](const std::string& line) {
      log.push_back(line);
      if (on_log) on_log(line);
    };
    c.stop = &stop;
    c.extract_images = &pictures;
    return c;
  }
  void run(const std::string& docx, const std::string& original = "", const std::string& out_dir = "") {
    process_docx_file(ctx(), docx, original, out_dir);
  }
};

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(to_fs(folder))) out.insert(from_fs(e.path().filename()));
  return out;
}

TEST(DocxJob, TextFileAndLogLines) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string body;
    std::string text;
    bool note_outside = false;  // the extra line about tables and text boxes
  };
  const std::string table = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  const std::string text_box =
      "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>"
      "<w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
  const Case cases[] = {
      {"A, empty, B", testing::paragraphs_xml({"A", "", "B"}), std::string("A") + kSep + kSep + "B"},
      {"empty document", "", ""},
      {"table only", table, "", true},
      {"text box only, in an empty paragraph", text_box, "", true},
      {"table of empty cells", "<w:tbl><w:tr><w:tc><w:p><w:r><w:t> </w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       ""},
      {"table beside body text", table + testing::paragraphs_xml({"body"}), "body"},
      {"hyperlink and content control",
       "<w:p><w:hyperlink "
       "r:id=\"rId1\"><w:r><w:t>link</w:t></w:r></w:hyperlink><w:sdt><w:sdtContent><w:r><w:t> cc"
       "</w:t></w:r></w:sdtContent></w:sdt></w:p>",
       "link cc"},
      {"tracked deletion left out",
       "<w:p><w:r><w:t>kept</w:t></w:r><w:del><w:r><w:delText> deleted</w:delText></w:r></w:del></w:p>",
       "kept"},
      {"line break inside a paragraph", "<w:p><w:r><w:t>1</w:t><w:br/><w:t>2</w:t></w:r></w:p>",
       std::string("1") + kSep + "2"},
  };
  for (const auto& c : cases) {
    std::string docx = DocxBuilder().body(c.body).write(dir / "in/doc.docx");
    Harness h;
    h.pictures = false;
    h.run(docx);
    std::string txt = dir / "in/doc.txt";
    EXPECT_EQ(read_file(txt), c.text) << c.what;
    std::vector<std::string> expected{"文本已保存到: " + txt};
    if (c.note_outside) expected.push_back("文档正文段落中没有文字，表格和文本框中的文字不会导出");
    EXPECT_EQ(h.log, expected) << c.what;
    EXPECT_FALSE(fs::exists(to_fs(dir / "in/doc_images"))) << "check box off: no folder";
  }
  // No temporary file is left beside the text.
  EXPECT_EQ(names_in(dir / "in"), (std::set<std::string>{"doc.docx", "doc.txt"}));
}

TEST(DocxJob, OutputNamesInBothModes) {
  TempDir dir;
  std::string body = testing::paragraphs_xml({"x"});
  {
    Harness h;
    h.run(DocxBuilder().body(body).write(dir / "a/Report.DOCX"));
    EXPECT_EQ(h.log,
              (std::vector<std::string>{"文本已保存到: " + (dir / "a/Report.txt"), "文档中未发现图片"}));
    EXPECT_TRUE(is_dir(dir / "a/Report_images")) << "folder made even without pictures";
  }
  {
    Harness h;
    h.run(DocxBuilder().body(body).write(dir / "a/a.b.docx"));
    EXPECT_EQ(read_file(dir / "a/a.b.txt"), "x");
    EXPECT_TRUE(is_dir(dir / "a/a.b_images"));
  }
  {
    // Manual mode: missing folders are made; names come from the source path,
    // not from the package actually read (the .doc job hands in a temporary one).
    Harness h;
    std::string tmp = DocxBuilder().body(body).write(dir / "tmp/converted.docx");
    std::string out = dir / "out/deeper";
    h.run(tmp, dir / "src/旧报告.doc", out);
    std::string txt = join(out, "旧报告.txt");
    std::string images = join(out, "旧报告_images");
    EXPECT_EQ(h.log, (std::vector<std::string>{"文本已保存到: " + txt, "文档中未发现图片"}));
    EXPECT_EQ(read_file(txt), "x");
    EXPECT_TRUE(is_dir(images));
    EXPECT_EQ(names_in(dir / "tmp"), std::set<std::string>{"converted.docx"});
    EXPECT_FALSE(fs::exists(to_fs(dir / "src")));
  }
  {
    // Automatic mode with a source path: outputs beside the source.
    Harness h;
    h.pictures = false;
    fs::create_directories(to_fs(dir / "src2"));
    h.run(DocxBuilder().body(body).write(dir / "tmp2/t.docx"), dir / "src2/r.doc");
    EXPECT_EQ(read_file(dir / "src2/r.txt"), "x");
  }
}

TEST(DocxJob, PicturesFollowRelationshipOrder) {
  TempDir dir;
  std::string docx =
      DocxBuilder()
          .body(testing::paragraphs_xml({"pics"}))
          .relationship("rId1", testing::kStylesRelType, "styles.xml")
          .image("rId7", "image3.png", "third")
          .relationship("rId2", testing::kHyperlinkRelType, "http://example.com", true)
          .image("rId8", "image1.jpeg", "first")
          .relationship("rId9", testing::kImageRelType, "http://example.com/linked.png", true)
          .relationship("rId10", testing::kImageRelType, "media/image3.png")
          .image("rId11", "noext", "bare")
          .relationship("rId12", "http://example.com/IMAGE-upper-case-type", "media/image1.jpeg")
          .write(dir / "d.docx");
  Harness h;
  h.run(docx);
  std::string images = dir / "d_images";
  EXPECT_EQ(h.log,
            (std::vector<std::string>{"文本已保存到: " + (dir / "d.txt"), "已提取 4 张图片到: " + images}));
  EXPECT_EQ(names_in(images),
            (std::set<std::string>{"image_1.png", "image_2.jpeg", "image_3.png", "image_4"}));
  EXPECT_EQ(read_file(images + "/image_1.png"), "third");
  EXPECT_EQ(read_file(images + "/image_2.jpeg"), "first");
  EXPECT_EQ(read_file(images + "/image_3.png"), "third") << "two relationships to one part give two files";
  EXPECT_EQ(read_file(images + "/image_4"), "bare");

  // A second document numbers from 1 again and leaves other files alone.
  std::string second = DocxBuilder().image("rId1", "z.gif", "gif").write(dir / "d2/d.docx");
  Harness h2;
  h2.run(second, "", images + "/..");
  EXPECT_EQ(names_in(images),
            (std::set<std::string>{"image_1.gif", "image_1.png", "image_2.jpeg", "image_3.png", "image_4"}));
}

TEST(DocxJob, HostilePictureNamesStayInsideTheFolder) {
  TempDir dir;
  std::string docx = DocxBuilder()
                         .relationship("rId1", testing::kImageRelType, "media/a.p:n*g")
                         .part("word/media/a.p:n*g", "1")
                         .relationship("rId2", testing::kImageRelType, "media/b.x\\..\\..\\y")
                         .part("word/media/b.x\\..\\..\\y", "2")
                         .relationship("rId3", testing::kImageRelType, "media/c.png%2F..%2F..%2Fz")
                         .part("word/media/c.png/../../z", "3")
                         .relationship("rId4", testing::kImageRelType, "../../../../../outside.png")
                         .part("outside.png", "4")
                         .relationship("rId5", testing::kImageRelType, "media/image4.exe")
                         .part("word/media/image4.exe", "MZ")
                         .relationship("rId6", testing::kImageRelType, "media/page.HTML")
                         .part("word/media/page.HTML", "<script>")
                         .relationship("rId7", testing::kImageRelType, "media/clip.MP4")
                         .part("word/media/clip.MP4", "7")
                         .write(dir / "in/h.docx");
  Harness h;
  h.run(docx);
  // Only picture and media extensions are kept; anything else becomes .bin.
  EXPECT_EQ(names_in(dir / "in/h_images"),
            (std::set<std::string>{"image_1.bin", "image_2.bin", "image_3", "image_4.png", "image_5.bin",
                                   "image_6.bin", "image_7.MP4"}));
  EXPECT_EQ(read_file(dir / "in/h_images/image_5.bin"), "MZ");
  EXPECT_EQ(read_file(dir / "in/h_images/image_3"), "3");
  EXPECT_EQ(names_in(dir / "in"), (std::set<std::string>{"h.docx", "h.txt", "h_images"}));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"in"});
}

TEST(DocxJob, StopRequests) {
  TempDir dir;
  std::string docx =
      DocxBuilder().body(testing::paragraphs_xml({"s"})).image("rId1", "a.png", "a").write(dir / "s.docx");
  {
    Harness h;
    h.stop.set();
    h.run(docx);
    EXPECT_TRUE(h.log.empty());
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"s.docx"}) << "nothing written";
  }
  {
    // Stop arrives right after the text: the walk sees it before the first
    // relationship.
    Harness h;
    h.on_log = [&](const std::string&) { h.stop.set(); };
    h.run(docx);
    EXPECT_EQ(h.log, (std::vector<std::string>{"文本已保存到: " + (dir / "s.txt"), "文档中未发现图片"}));
    EXPECT_TRUE(names_in(dir / "s_images").empty());
  }
}

TEST(DocxJob, StopDuringThePictureWalkKeepsWhatWasCopied) {
  TempDir dir;
  // Twenty relationships to one large part: each copy takes long enough for a
  // watcher thread to see the first picture and ask for a stop.
  DocxBuilder b;
  b.part("word/media/big.png", std::string(16 << 20, 'p'));
  for (int i = 0; i < 20; ++i)
    b.relationship("rId" + std::to_string(i), testing::kImageRelType, "media/big.png");
  std::string docx = b.write(dir / "w.docx");
  std::string images = dir / "w_images";
  Harness h;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done && !fs::exists(to_fs(images + "/image_1.png"))) std::this_thread::yield();
    h.stop.set();
  });
  h.run(docx);
  done = true;
  watcher.join();
  std::size_t copied = names_in(images).size();
  ASSERT_GE(copied, 1u);
  EXPECT_LT(copied, 20u) << "the stop ended the walk early";
  for (std::size_t i = 1; i <= copied; ++i)
    EXPECT_TRUE(fs::exists(to_fs(images + "/image_" + std::to_string(i) + ".png"))) << i;
  ASSERT_EQ(h.log.size(), 2u);
  EXPECT_EQ(h.log[1], "已提取 " + std::to_string(copied) + " 张图片到: " + images);
}

TEST(DocxJob, PictureFlagIsReadOnceBeforeTheWalk) {
  TempDir dir;
  std::string docx =
      DocxBuilder().image("rId1", "a.png", "a").image("rId2", "b.png", "b").write(dir / "f.docx");
  Harness h;
  // The check box is read after the text line: clearing it from that line's
  // callback already counts for this document.
  h.on_log = [&](const std::string&) { h.pictures = false; };
  h.run(docx);
  EXPECT_EQ(h.log.size(), 1u);
  EXPECT_FALSE(fs::exists(to_fs(dir / "f_images")));
}

TEST(DocxJob, FailureWhileWritingAPictureKeepsEarlierWork) {
  TempDir dir;
  std::string docx = DocxBuilder()
                         .body(testing::paragraphs_xml({"text"}))
                         .image("rId1", "one.png", "1")
                         .image("rId2", "two.png", "2")
                         .image("rId3", "three.png", "3")
                         .write(dir / "e.docx");
  // A folder where the second picture goes makes its write fail.
  fs::create_directories(to_fs(dir / "e_images/image_2.png/blocker"));
  Harness h;
  try {
    h.run(docx);
    FAIL() << "expected a JobError";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("处理DOCX文件时出错: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("image_2.png"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(dir / "e.txt"), "text");
  EXPECT_EQ(read_file(dir / "e_images/image_1.png"), "1");
  EXPECT_FALSE(fs::exists(to_fs(dir / "e_images/image_3.png")));
  EXPECT_EQ(h.log, std::vector<std::string>{"文本已保存到: " + (dir / "e.txt")}) << "no count line";
}

TEST(DocxJob, BadInputFailsOneDocumentAndWritesNothing) {
  TempDir dir;
  std::string good = DocxBuilder().body(testing::paragraphs_xml({"A"})).bytes();
  struct Case {
    const char* what;
    std::string bytes;
    const char* cause;  // part of the message
  };
  const Case cases[] = {
      {"not a zip", "just text", "ZIP"},
      {"truncated zip", good.substr(0, good.size() / 2), "ZIP"},
      {"no main part", DocxBuilder().without_package_relationships().bytes(), "_rels/.rels"},
      {"encrypted package (OLE container)",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0') +
           std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32) + std::string(600, '\0'),
       "文档已加密（受密码保护）"},
      {"binary .doc named .docx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1200, 'x'),
       "旧版Word（OLE）格式"},
      {"malformed XML", DocxBuilder().document("<w:document><w:body><w:p></w:body></w:document>").bytes(),
       "XML"},
  };
  for (const auto& c : cases) {
    std::string docx = dir.write("bad/in.docx", c.bytes);
    Harness h;
    try {
      h.run(docx);
      ADD_FAILURE() << c.what << ": expected a JobError";
    } catch (const JobError& e) {
      std::string msg = e.what();
      EXPECT_EQ(msg.rfind("处理DOCX文件时出错: ", 0), 0u) << msg;
      EXPECT_NE(msg.find(c.cause), std::string::npos) << c.what << ": " << msg;
    }
    EXPECT_TRUE(h.log.empty()) << c.what;
    EXPECT_EQ(names_in(dir / "bad"), std::set<std::string>{"in.docx"}) << c.what;
  }
  Harness h;
  EXPECT_THROW(h.run(dir / "nothing-here.docx"), JobError);
#ifndef _WIN32
  // A FIFO in place of a listed file fails at once instead of blocking.
  std::string fifo = dir / "fifo.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto started = std::chrono::steady_clock::now();
  auto done = std::async(std::launch::async, [&] {
    try {
      Harness hf;
      hf.run(fifo);
      return std::string("no error");
    } catch (const JobError& e) {
      return std::string(e.what());
    }
  });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the job blocked on a FIFO";
    std::abort();
  }
  EXPECT_EQ(done.get(), "处理DOCX文件时出错: 无法打开文件 " + fifo + ": 不是普通文件");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
#endif
  // A file where the manual output folder should be.
  dir.write("blocked", "");
  EXPECT_THROW(h.run(DocxBuilder().write(dir / "ok.docx"), "", dir / "blocked/out"), JobError);
}

// Many relationships to one highly compressible part: the copies stop at
// the document's output bound with a clear message, nothing half-written stays.
TEST(DocxJob, OutputBoundStopsPictureAmplification) {
  TempDir dir;
  const std::string blob(1 << 20, '\0');  // 1 MB of zeros inflate from a few KB
  DocxBuilder b;
  b.body(testing::paragraphs_xml({"text"})).image("rId1", "big.png", blob);
  for (int i = 2; i <= 20; ++i)
    b.relationship("rId" + std::to_string(i), testing::kImageRelType, "media/big.png");
  std::string docx = b.write(dir / "amp.docx");
  ASSERT_LT(fs::file_size(to_fs(docx)), 64u << 10);
  Harness h;
  try {
    process_docx_file(h.ctx(), docx, "", "", std::uint64_t{3} << 20);
    FAIL() << "expected a JobError";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()), "处理DOCX文件时出错: 文档的输出超过上限 3 MB（文本与图片合计），写入 " +
                                         (dir / "amp_images/image_3.png") + " 时停止");
  }
  // The text and two copies fit into 3 MB; the third copy does not and leaves nothing.
  EXPECT_EQ(names_in(dir / "amp_images"), (std::set<std::string>{"image_1.png", "image_2.png"}));
  EXPECT_EQ(read_file(dir / "amp_images/image_2.png"), blob) << "a shared part is copied whole";
  EXPECT_EQ(h.log, std::vector<std::string>{"文本已保存到: " + (dir / "amp.txt")});

  // Under the bound every relationship still gives its own file.
  Harness ok;
  process_docx_file(ok.ctx(), docx, "", dir / "all", std::uint64_t{200} << 20);
  EXPECT_EQ(names_in(dir / "all/amp_images").size(), 20u);
  EXPECT_EQ(read_file(dir / "all/amp_images/image_20.png"), blob);
}

TEST(DocxJob, MissingPicturePartIsNamed) {
  TempDir dir;
  std::string docx = DocxBuilder()
                         .image("rId1", "here.png", "1")
                         .relationship("rId2", testing::kImageRelType, "media/gone.png")
                         .write(dir / "m.docx");
  Harness h;
  try {
    h.run(docx);
    FAIL() << "expected a JobError";
  } catch (const JobError& e) {
    EXPECT_EQ(std::string(e.what()),
              "处理DOCX文件时出错: 图片部件 /word/media/gone.png 不在文档中（关系 rId2）");
  }
  EXPECT_EQ(read_file(dir / "m_images/image_1.png"), "1");
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Resident memory of this process from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
std::size_t status_bytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

// Peak memory of one document's conversion stays within the text it produces
// plus a fixed window: millions of empty paragraphs, and a main part in UTF-16.
TEST(DocxJob, MemoryStaysWithinTheTextPlusAWindow) {
  TempDir dir;
  const std::size_t paragraphs = 4'000'000, chars = 12'000'000;
  {
    std::string body;
    body.reserve(paragraphs * 6);
    for (std::size_t i = 0; i < paragraphs; ++i) body += "<w:p/>";
    DocxBuilder().body(std::move(body)).write(dir / "empty.docx");
  }
  {
    std::string xml = testing::document_xml(testing::paragraphs_xml({std::string(chars, 'x')}));
    std::string utf16 = "\xFF\xFE";
    utf16.reserve(2 * xml.size() + 2);
    for (char c : xml) (utf16 += c) += '\0';
    DocxBuilder().document(std::move(utf16)).write(dir / "utf16.docx");
  }
  struct Case {
    const char* name;
    std::size_t text_bytes;
  };
  for (const Case& c : {Case{"empty", paragraphs - 1}, Case{"utf16", chars}}) {
    malloc_trim(0);
    std::ofstream(std::string("/proc/self/clear_refs")) << "5";  // resets VmHWM to VmRSS
    std::size_t before = status_bytes("VmRSS");
    Harness h;
    h.pictures = false;
    h.run(dir / (std::string(c.name) + ".docx"));
    std::size_t grew = status_bytes("VmHWM") - before;
    EXPECT_EQ(fs::file_size(to_fs(dir / (std::string(c.name) + ".txt"))), c.text_bytes) << c.name;
    EXPECT_LT(grew, c.text_bytes + (std::size_t{24} << 20))
        << c.name << ": " << (grew >> 20) << " MB for " << (c.text_bytes >> 20) << " MB of text";
  }
}
#endif

}  // namespace
}  // namespace tavimo
