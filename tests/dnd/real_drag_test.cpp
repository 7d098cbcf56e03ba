// Real XDND drags on the X server: a separate wish process offers files as a
// drag source, xdotool moves the pointer from it onto one of the four drop
// targets and lets go, and this process keeps Tk's event loop running so the
// app takes the drop as it would from a file manager.
#include <sys/file.h>

#include "dnd_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing {
namespace {

const std::string kDragSource = std::string(TAVIMO_SOURCE_DIR) + "/tests/dnd/drag_source.tcl";

class RealDragTest : public DropTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    wish_ = find_program("wish");
    if (wish_.empty()) wish_ = find_program("wish8.6");
    xdotool_ = find_program("xdotool");
    if (wish_.empty() || xdotool_.empty()) GTEST_SKIP() << "wish or xdotool is not installed";
    // One drag at a time on a display: the tests of this program may run in
    // parallel, and they share the pointer.
    std::string display = std::getenv("DISPLAY");
    for (char& c : display)
      if (c == ':' || c == '/' || c == '.') c = '_';
    lock_ = open(("/tmp/tavimo-drag" + display + ".lock").c_str(), O_CREAT | O_RDWR, 0666);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    DropTest::SetUp();
    if (IsSkipped()) return;
    if (tcl({"tk", "windowingsystem"}) != "x11") GTEST_SKIP() << "xdotool drives X11 only";
    place_window();
    // Record what the notebook's router answers, to tell a refused drop
    // from a drag that never reached the window.
    script(R"tcl(
      set ::positions {}
      set ::routed {}
      trace add execution ::tavimo::drop_position leave {apply {{cmd code result op} {lappend ::positions $result}}}
      trace add execution ::tavimo::drop_routed leave {apply {{cmd code result op} {lappend ::routed $result}}}
    )tcl");
    tree = tmp / "拖放 测试 文件夹";
    tmp.write("拖放 测试 文件夹/报告.docx", "x");
    tmp.write("拖放 测试 文件夹/图片.png", "x");
    tmp.write("拖放 测试 文件夹/说明.txt", "x");
    tmp.write("拖放 测试 文件夹/子 文件夹/更多 文件.docx", "x");
    tmp.write("拖放 测试 文件夹/子 文件夹/子图.jpg", "x");
  }
  void TearDown() override {
    DropTest::TearDown();
    if (lock_ >= 0) close(lock_);
  }

  // Drags the items (file URIs) from a drag source onto root position `to`
  // and lets go. A drag can get lost on a busy X server, so it is tried up to
  // three times until `arrived` holds (without a test: until the source saw
  // the drag end). Returns whether it did.
  bool drag(const std::vector<std::string>& uris, Point to, const std::function<bool()>& arrived = {},
            const char* mode = "uri") {
    int sw = std::stoi(tcl({"winfo", "screenwidth", "."})), sh = std::stoi(tcl({"winfo", "screenheight", "."}));
    const int sx = sw - 90, sy = sh - 80;  // the source's 80x60 window, right of ours
    for (int attempt = 1; attempt <= 3; ++attempt) {
      tcl({"raise", "."});
      update();
      std::vector<std::string> argv{wish_, kDragSource, std::to_string(sx), std::to_string(sy), mode};
      argv.insert(argv.end(), uris.begin(), uris.end());
      Child source(argv, true);
      if (!source.started() || !wait_until([&] { return source.said("ready") || !source.running(); }, 10) ||
          !source.said("ready"))
        continue;
      Child pointer(pointer_path({sx + 40, sy + 30}, to), false);
      wait_until([&] { return !pointer.running(); }, 20);
      bool ended = wait_until([&] { return source.said("end") || !source.running(); }, 5) && source.said("end");
      if (arrived ? wait_until(arrived, 2) : ended) return true;
    }
    return false;
  }

  // xdotool's script for one drag: press on the source, move in steps to the
  // target, rest there while the target answers the last position, release.
  std::vector<std::string> pointer_path(Point from, Point to) {
    std::vector<std::string> a{xdotool_, "mousemove", std::to_string(from.x), std::to_string(from.y), "sleep", "0.1",
                               "mousedown", "1", "sleep", "0.1"};
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
      int x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
      a.insert(a.end(), {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.03"});
    }
    a.insert(a.end(), {"sleep", "0.25", "mousemove", std::to_string(to.x + 1), std::to_string(to.y), "sleep", "0.25",
                       "mousemove", std::to_string(to.x), std::to_string(to.y), "sleep", "0.25", "mouseup", "1"});
    return a;
  }

  std::string entry_text(DocumentProcessorApp::Tab& t) { return interp_->get_var(t.output_var); }
  std::vector<std::string> routed() { return list(interp_->get_var("::routed")); }
  std::vector<std::string> positions() { return list(interp_->get_var("::positions")); }

  std::string wish_, xdotool_;
  int lock_ = -1;
  TempDir tmp;
  std::string tree;
};

struct Target {
  const char* name;
  bool word, list;
};
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class RealDragOntoTarget : public RealDragTest, public ::testing::WithParamInterface<Target> {};

// A file with a Chinese name in a folder whose name has blanks and Chinese,
// then a folder; both as a file manager offers them (percent-encoded URIs).
TEST_P(RealDragOntoTarget, FileAndFolderArrive) {
  const Target& target = GetParam();
  auto& t = target.word ? app_->word : app_->image;
  show_page(t);
  const std::string widget = target.list ? t.listbox : t.entry;
  Point to = point_in(widget);
  ASSERT_EQ(containing(to), widget) << "the drop point is not on the target";

  const std::string file = tree + (target.word ? "/报告.docx" : "/图片.png");
  const std::string sub = tree + "/子 文件夹";
  if (target.list) {
    ASSERT_TRUE(drag({file_uri(file)}, to, [&] { return !t.paths.empty(); })) << "the drop did not arrive";
    EXPECT_EQ(listbox_rows(t), std::vector<std::string>{file});
    // The folder brings what the walk finds below it; the file is there already.
    ASSERT_TRUE(drag({file_uri(tree)}, to, [&] { return t.paths.size() > 1; })) << "the drop did not arrive";
    const std::string more = sub + (target.word ? "/更多 文件.docx" : "/子图.jpg");
    EXPECT_EQ(listbox_rows(t), (std::vector<std::string>{file, more}));
  } else {
    const std::string before = entry_text(t);
    ASSERT_TRUE(drag({file_uri(sub)}, to, [&] { return entry_text(t) != before; })) << "the drop did not arrive";
    EXPECT_EQ(entry_text(t), sub);
    EXPECT_TRUE(t.user_set_output);
    ASSERT_TRUE(drag({file_uri(file)}, to, [&] { return entry_text(t) != sub; })) << "the drop did not arrive";
    EXPECT_EQ(entry_text(t), tree);
    EXPECT_TRUE(t.user_set_output);
  }
  // The drops travelled through the notebook, as on any X11 desktop.
  EXPECT_FALSE(routed().empty());
}

INSTANTIATE_TEST_SUITE_P(FourTargets, RealDragOntoTarget,
                         ::testing::Values(Target{"WordList", true, true}, Target{"WordEntry", true, false},
                                           Target{"ImageList", false, true}, Target{"ImageEntry", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Braces, brackets, $, a backslash, quotes, blanks, a leading dash, a literal
// %41 and Chinese: the name must arrive byte for byte and never as script.
TEST_F(RealDragTest, HostileFileNameArrivesUnchanged) {
  const std::string file = tmp.write("拖放 测试 文件夹/-{a} [b] $c \\d 'e' \"f\" %41 [exit] 报告 }{.docx", "x");
  Point to = point_in(app_->word.listbox);
  ASSERT_EQ(containing(to), app_->word.listbox);
  ASSERT_TRUE(drag({file_uri(file), file_uri(tree + "/图片.png")}, to, [&] { return !app_->word.paths.empty(); }))
      << "the drop did not arrive";
  EXPECT_EQ(listbox_rows(app_->word), std::vector<std::string>{file});
}

// A Tk program using tkdnd offers plain paths (UTF-8, not percent-encoded);
// Chinese in them must not be taken for a Latin-1 reading.
TEST_F(RealDragTest, PlainPathsFromATkdndSourceArrive) {
  const std::string file = tmp.write("报告集/图片.png", "x");
  show_page(app_->image);
  Point to = point_in(app_->image.listbox);
  ASSERT_EQ(containing(to), app_->image.listbox);
  ASSERT_TRUE(drag({file_uri(file)}, to, [&] { return !app_->image.paths.empty(); }, "plain"))
      << "the drop did not arrive";
  EXPECT_EQ(listbox_rows(app_->image), std::vector<std::string>{file});
}

TEST_F(RealDragTest, DropBesideTheTargetsIsRefused) {
  Point to = point_in(".nb.word.title");
  ASSERT_TRUE(drag({file_uri(tree)}, to)) << "the drag did not end";
  ASSERT_FALSE(positions().empty()) << "the drag never reached the window";
  EXPECT_EQ(positions().back(), "refuse_drop");
  EXPECT_TRUE(routed().empty());
  EXPECT_TRUE(app_->word.paths.empty());
  EXPECT_EQ(entry_text(app_->word), app_->WORD_OUTPUT_PLACEHOLDER);
}

}  // namespace
}  // namespace tavimo::testing
