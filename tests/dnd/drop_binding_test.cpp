// Drops delivered through the registered bindings, the way tkdnd runs them:
// payload splitting on the way in, the routing of the notebook, drops during
// a run, and a registration that fails.
#include <cstdio>

#include "dnd_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing {
namespace {

// UTF-8 text as tkdnd hands over a percent-decoded file URI on X11: every
// byte taken as a Latin-1 character.
std::string latin1_reading(const std::string& utf8) {
  std::string out;
  for (unsigned char b : utf8) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

class DropBindingTest : public DropTest {
 protected:
  void SetUp() override {
    DropTest::SetUp();
    if (IsSkipped()) return;
    dir = tmp / "拖放 测试";
    tmp.write("拖放 测试/a b.docx", "x");
    plain = tmp.write("平/plain.docx", "x");
    tmp.write("拖放 测试/报告.docx", "x");
    tmp.write("拖放 测试/图片.png", "x");
    tmp.write("拖放 测试/sub/更多 文件.docx", "x");
    tmp.write("拖放 测试/sub/子图.jpg", "x");
  }
  std::string entry_text(DocumentProcessorApp::Tab& t) { return interp_->get_var(t.output_var); }

  // An item of a payload: braced, as tkdnd sends a path with blanks.
  static std::string braced(const std::string& s) { return "{" + s + "}"; }

  TempDir tmp;
  std::string dir;    // its name holds a blank and Chinese
  std::string plain;  // a file whose path has no blank
};

TEST_F(DropBindingTest, PayloadsAsTkdndDeliversThem) {
  struct Case {
    const char* what;
    bool word, list;
    std::string payload;
    std::vector<std::string> rows;  // list targets
    std::string entry;              // entry targets; "" = unchanged
  };
  const std::vector<Case> cases = {
      {"braced path with blanks, then a plain path", true, true, braced(dir + "/a b.docx") + " " + plain,
       {dir + "/a b.docx", plain}, ""},
      {"file URI", true, true, braced("file://" + dir + "/报告.docx"), {dir + "/报告.docx"}, ""},
      {"Chinese name read as Latin-1 by tkdnd", false, true, braced(latin1_reading(dir + "/图片.png")),
       {dir + "/图片.png"}, ""},
      {"folder walked", true, true, braced(dir + "/sub"), {dir + "/sub/更多 文件.docx"}, ""},
      {"file URI of a file on an entry sets its folder", false, false, braced("file://" + dir + "/图片.png"), {}, dir},
      {"several folders on an entry: the first counts", true, false, braced(dir + "/sub") + " " + braced(dir), {},
       dir + "/sub"},
      {"a blank item first on an entry changes nothing", true, false, "{ } " + braced(dir), {}, ""},
      {"a path that does not exist changes nothing", true, false, braced(dir + "/nowhere"), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& t = c.word ? app_->word : app_->image;
    app_->clear_list(t);
    app_->set_output_default(t);
    const std::string before = entry_text(t);
    EXPECT_EQ(deliver(c.list ? t.listbox : t.entry, c.payload), "copy");
    if (c.list) {
      EXPECT_EQ(listbox_rows(t), c.rows);
      EXPECT_EQ(t.paths.paths(), c.rows);
    } else if (c.entry.empty()) {
      EXPECT_EQ(entry_text(t), before);
      EXPECT_FALSE(t.user_set_output);
    } else {
      EXPECT_EQ(entry_text(t), c.entry);
      EXPECT_TRUE(t.user_set_output);
    }
  }
}

TEST_F(DropBindingTest, DropsDuringARunChangeNothing) {
  app_->word.run_active = true;
  EXPECT_EQ(deliver(app_->word.listbox, braced(dir)), "copy");
  EXPECT_EQ(deliver(app_->word.entry, braced(dir)), "copy");
  app_->word.run_active = false;
  EXPECT_TRUE(listbox_rows(app_->word).empty());
  EXPECT_TRUE(app_->word.paths.empty());
  EXPECT_EQ(entry_text(app_->word), app_->WORD_OUTPUT_PLACEHOLDER);
  EXPECT_FALSE(app_->word.user_set_output);
  // The other tab is not frozen by the Word run.
  app_->word.run_active = true;
  deliver(app_->image.listbox, braced(dir));
  app_->word.run_active = false;
  EXPECT_EQ(listbox_rows(app_->image), (std::vector<std::string>{dir + "/图片.png", dir + "/sub/子图.jpg"}));
}

// A real drag on X11 reaches the notebook, which hands the drop to the
// target under the last pointer position it was told.
TEST_F(DropBindingTest, NotebookRoutesDropsToTheTargetUnderThePointer) {
  place_window();
  for (auto* t : {&app_->word, &app_->image}) {
    show_page(*t);
    SCOPED_TRACE(t->traits.key);
    Point list = point_in(t->listbox);
    ASSERT_EQ(containing(list), t->listbox);
    EXPECT_EQ(position(list.x, list.y), "copy");
    EXPECT_EQ(deliver(".nb", braced("file://" + dir + "/sub")), "copy");
    EXPECT_EQ(t->paths.size(), 1u);

    Point entry = point_in(t->entry);
    ASSERT_EQ(containing(entry), t->entry);
    EXPECT_EQ(position(entry.x, entry.y), "copy");
    EXPECT_EQ(deliver(".nb", braced(dir + "/sub") + " " + braced(dir)), "copy");
    EXPECT_EQ(entry_text(*t), dir + "/sub");

    // Anywhere else the drop is refused and nothing changes.
    Point title = point_in(std::string(t->traits.page) + ".title");
    EXPECT_EQ(position(title.x, title.y), "refuse_drop");
    EXPECT_EQ(deliver(".nb", braced(dir)), "refuse_drop");
    EXPECT_EQ(t->paths.size(), 1u);
    EXPECT_EQ(entry_text(*t), dir + "/sub");
  }
}

// A failed registration of one target: one line on stderr, the other three
// still take drops, and the router leaves the failed one alone as well.
class FailedRegistrationTest : public DropTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    interp_ = tk::Interp::create();
    if (!interp_->try_call({"package", "require", "tkdnd"})) GTEST_SKIP() << "tkdnd is not installed";
    DND_AVAILABLE = true;
    script(R"tcl(
      rename ::tkdnd::drop_target ::tkdnd::drop_target_real
      proc ::tkdnd::drop_target {mode path args} {
        if {$path eq ".nb.word.main.group.list.listbox"} { error "no drop here (test)" }
        ::tkdnd::drop_target_real $mode $path {*}$args
      }
    )tcl");
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    int saved = dup(2);
    dup2(fileno(capture), 2);
    try {
      app_ = std::make_unique<DocumentProcessorApp>(*interp_);
    } catch (...) {
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(capture);
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf, capture);
    stderr_text.assign(buf, n);
    std::fclose(capture);
    ASSERT_TRUE(app_);
  }
  std::string stderr_text;
};

TEST_F(FailedRegistrationTest, WritesOneLineAndKeepsTheOtherTargets) {
  EXPECT_EQ(stderr_text, "DND bind failed on word_listbox: no drop here (test)\n");
  EXPECT_EQ(tcl({"bind", app_->word.listbox, "<<Drop>>"}), "");
  for (const std::string& w : {app_->word.entry, app_->image.listbox, app_->image.entry}) {
    SCOPED_TRACE(w);
    EXPECT_NE(tcl({"bind", w, "<<DropTargetTypes>>"}), "");
    EXPECT_NE(tcl({"bind", w, "<<Drop>>"}), "");
  }
  TempDir tmp;
  std::string file = tmp.write("a.docx", "x");
  EXPECT_EQ(deliver(app_->word.entry, file), "copy");
  EXPECT_EQ(interp_->get_var(app_->word.output_var), tmp.path());

  place_window();
  Point list = point_in(app_->word.listbox);
  ASSERT_EQ(containing(list), app_->word.listbox);
  EXPECT_EQ(position(list.x, list.y), "refuse_drop");
  EXPECT_EQ(deliver(".nb", file), "refuse_drop");
  EXPECT_TRUE(app_->word.paths.empty());
  Point entry = point_in(app_->word.entry);
  EXPECT_EQ(position(entry.x, entry.y), "copy");
}

}  // namespace
}  // namespace tavimo::testing
