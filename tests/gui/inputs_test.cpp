// Input lists and output folder fields on the real window.
#include <filesystem>

#include "core/paths.hpp"
#include "gui/gui_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing {
namespace {

class InputsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    a = dir.write("docs/a.docx", "x");
    b = dir.write("docs/b.doc", "x");
    c = dir.write("docs/sub/c.DOCX", "x");
    d = dir.write("docs/d.docx", "x");
    png = dir.write("pics/p.png", "x");
    txt = dir.write("docs/notes.txt", "x");
  }
  std::string word_field() { return interp_->get_var("word_output_dir_var"); }
  std::string image_field() { return interp_->get_var("image_output_dir_var"); }
  void type_into(DocumentProcessorApp::Tab& t, const std::string& text) {
    interp_->set_var(t.output_var, text);
    app_->on_output_entry_key(t);
  }

  TempDir dir;
  std::string a, b, c, d, png, txt;
};

TEST_F(InputsTest, AddFilesUsesFiltersSkipsOtherKindsAndDuplicates) {
  queue_dialog_answer(tcl({"list", a, txt, a, b}));
  app_->add_word_files();
  EXPECT_EQ(listbox_rows(app_->word), (std::vector<std::string>{a, b}));
  auto call = list(list(interp_->get_var("dialog_calls")).at(0));
  auto ft = std::find(call.begin(), call.end(), "-filetypes");
  ASSERT_NE(ft, call.end());
  auto filters = list(*(ft + 1));
  ASSERT_EQ(filters.size(), 2u);
  // Tk's dialog on X11 tells letter case apart: the upper-case spellings come too.
  EXPECT_EQ(list(filters[0]), (std::vector<std::string>{"WORD文件", tcl({"tk", "windowingsystem"}) == "x11"
                                                                        ? ".docx .doc .DOCX .DOC"
                                                                        : ".docx .doc"}));
  EXPECT_EQ(list(filters[1]).at(0), "所有文件");
  EXPECT_NE(std::find(call.begin(), call.end(), "-multiple"), call.end());

  // A .txt picked under "所有文件" changes nothing: list, rows and field stay.
  std::string before = word_field();
  queue_dialog_answer(tcl({"list", txt}));
  app_->add_word_files();
  EXPECT_EQ(listbox_rows(app_->word).size(), 2u);
  EXPECT_EQ(word_field(), before);
  // Cancel.
  queue_dialog_answer("");
  app_->add_word_files();
  EXPECT_EQ(app_->current_word_paths().size(), 2u);
}

// Tk's own open dialog on X11, as a user meets it: the first filter shows the
// upper-case names a camera writes, and the dialog reads Chinese.
TEST_F(InputsTest, RealOpenDialogShowsUpperCaseNamesInChinese) {
  if (tcl({"tk", "windowingsystem"}) != "x11") GTEST_SKIP() << "Tk draws its own file dialog on X11 only";
  for (const char* n :
       {"shots/PHOTO.JPG", "shots/b.png", "shots/notes.txt", "shots/Report.DOCX", "shots/c.doc"})
    dir.write(n, "x");
  script(R"tcl(
    proc tk_getOpenFile {args} {
      after 800 ::peek_dialog
      ::tk::dialog::file:: open {*}$args
    }
    proc ::peek_dialog {} {
      upvar #0 ::tk::dialog::file::__tk_filedialog data
      set ::shown {}
      for {set i 0} {$i < [$data(icons) index end]} {incr i} { lappend ::shown [$data(icons) get $i] }
      lappend ::titles [wm title .__tk_filedialog] [$data(cancelBtn) cget -text]
      $data(cancelBtn) invoke
    }
  )tcl");
  const std::string old_cwd = tcl({"pwd"});
  tcl({"cd", dir / "shots"});
  app_->add_image_files();
  auto shown_images = list(interp_->get_var("shown"));
  app_->add_word_files();
  auto shown_docs = list(interp_->get_var("shown"));
  tcl({"cd", old_cwd});
  std::sort(shown_images.begin(), shown_images.end());
  std::sort(shown_docs.begin(), shown_docs.end());
  EXPECT_EQ(shown_images, (std::vector<std::string>{"PHOTO.JPG", "b.png"}));
  EXPECT_EQ(shown_docs, (std::vector<std::string>{"Report.DOCX", "c.doc"}));
  EXPECT_EQ(list(interp_->get_var("titles")), (std::vector<std::string>{"打开", "取消", "打开", "取消"}));
  EXPECT_TRUE(app_->current_image_paths().empty());
}

// The Enter that closes a message box goes down in the box and comes up in
// the field, which has the focus again: that release must not switch the
// field to manual mode (the next run would write into the old folder).
TEST_F(InputsTest, KeyReleaseCountsOnlyWhenPressedInTheField) {
  auto& w = app_->word;
  app_->_append_word_paths({a});
  script("toplevel .box; button .box.ok -text OK; pack .box.ok; update");
  tcl({"focus", "-force", ".box.ok"});
  tcl({"event", "generate", ".box.ok", "<KeyPress-Return>"});
  script("destroy .box");
  tcl({"focus", "-force", w.entry});
  update();
  tcl({"event", "generate", w.entry, "<KeyRelease-Return>"});
  EXPECT_FALSE(w.user_set_output);
  // So the field still follows the list.
  std::string e = dir.write("other/e.docx", "x");
  app_->_append_word_paths({e});
  EXPECT_EQ(word_field(), dir.path());

  // Keys pressed in the field count, arrows and modifiers included.
  for (const char* key : {"Left", "Shift_L", "x"}) {
    app_->set_word_output_default();
    tcl({"event", "generate", w.entry, std::string("<KeyPress-") + key + ">"});
    tcl({"event", "generate", w.entry, std::string("<KeyRelease-") + key + ">"});
    EXPECT_TRUE(w.user_set_output) << key;
  }
  // A key that went down before the field got the focus does not.
  app_->set_word_output_default();
  tcl({"event", "generate", w.entry, "<KeyPress-Up>"});
  script("toplevel .other; update");
  tcl({"focus", "-force", ".other"});
  update();
  tcl({"focus", "-force", w.entry});
  update();
  tcl({"event", "generate", w.entry, "<KeyRelease-Up>"});
  EXPECT_FALSE(w.user_set_output);
  script("destroy .other");
}

TEST_F(InputsTest, ImageFiltersAndKind) {
  queue_dialog_answer(tcl({"list", png, a}));
  app_->add_image_files();
  EXPECT_EQ(listbox_rows(app_->image), (std::vector<std::string>{png}));
  auto call = list(list(interp_->get_var("dialog_calls")).at(0));
  auto filters = list(*(std::find(call.begin(), call.end(), "-filetypes") + 1));
  std::string patterns = ".jpg .jpeg .png .bmp .tiff .tif";
  if (tcl({"tk", "windowingsystem"}) == "x11") patterns += " .JPG .JPEG .PNG .BMP .TIFF .TIF";
  EXPECT_EQ(list(filters[0]), (std::vector<std::string>{"图片文件", patterns}));
}

TEST_F(InputsTest, AddFolderWalksTopDownAndRefreshesField) {
  queue_dialog_answer(dir / "docs");
  app_->add_word_folder();
  auto rows = listbox_rows(app_->word);
  ASSERT_EQ(rows.size(), 4u);
  // The folder's own files come before those of its subfolder.
  EXPECT_EQ(rows.back(), c);
  EXPECT_EQ(word_field(), dir / "docs");
  // A folder without files of the kind changes nothing.
  queue_dialog_answer(dir / "pics");
  app_->add_word_folder();
  EXPECT_EQ(listbox_rows(app_->word).size(), 4u);
}

TEST_F(InputsTest, DeleteRemovesSelectedRowsAndClearEmpties) {
  app_->_append_word_paths({a, b, c, d});
  tcl({app_->word.listbox, "selection", "set", "0"});
  tcl({app_->word.listbox, "selection", "set", "2"});
  app_->remove_selected_word_items();
  EXPECT_EQ(listbox_rows(app_->word), (std::vector<std::string>{b, d}));
  EXPECT_EQ(app_->current_word_paths().paths(), (std::vector<std::string>{b, d}));
  // No selection: nothing changes, the field is not refreshed either.
  interp_->set_var("word_output_dir_var", "untouched");
  app_->remove_selected_word_items();
  EXPECT_EQ(word_field(), "untouched");
  // The <Delete> key is bound to the handler.
  tcl({app_->word.listbox, "selection", "set", "0"});
  tcl({"focus", "-force", app_->word.listbox});
  update();
  tcl({"event", "generate", app_->word.listbox, "<Delete>"});
  update();
  EXPECT_EQ(listbox_rows(app_->word), (std::vector<std::string>{d}));
  tcl({app_->word.clear_button, "invoke"});
  EXPECT_TRUE(listbox_rows(app_->word).empty());
  EXPECT_EQ(word_field(), app_->WORD_OUTPUT_PLACEHOLDER);
}

TEST_F(InputsTest, FrozenWhileRunActive) {
  app_->_append_word_paths({a, b});
  app_->word.run_active = true;
  tcl({app_->word.listbox, "selection", "set", "0"});
  app_->remove_selected_word_items();
  app_->on_word_drop({c});
  app_->on_word_output_drop({dir / "pics"});
  std::string field = word_field();
  type_into(app_->word, "/somewhere");
  app_->on_output_entry_focus_out(app_->word);
  EXPECT_EQ(app_->current_word_paths().size(), 2u);
  EXPECT_FALSE(app_->word.user_set_output);
  app_->word.run_active = false;
  interp_->set_var("word_output_dir_var", field);
}

TEST_F(InputsTest, AutomaticValuesFollowTheList) {
  app_->_append_word_paths({a, c});
  EXPECT_EQ(word_field(), dir / "docs");
  app_->_append_image_paths({png});
  EXPECT_EQ(image_field(), dir / "pics/提取的文本");
  EXPECT_EQ(app_->_get_word_output_dir(), "");
  EXPECT_EQ(app_->_get_image_output_dir(), dir / "pics/提取的文本");
  // Common folder by whole components, not characters.
  std::string x = dir.write("docs2/x.docx", "x");
  app_->_append_word_paths({x});
  EXPECT_EQ(word_field(), dir.path());
}

// The mode table of the output field, row by row, on the Word field.
TEST_F(InputsTest, ModeTableRows) {
  auto& w = app_->word;
  app_->_append_word_paths({a});
  // Key released with a folder shown in automatic mode: becomes manual.
  app_->on_output_entry_key(w);
  EXPECT_TRUE(w.user_set_output);
  EXPECT_EQ(app_->_get_word_output_dir(), dir / "docs");
  // List change in manual mode leaves the field alone.
  app_->_append_word_paths({c});
  EXPECT_EQ(word_field(), dir / "docs");
  // Text equal to the placeholder (with blanks): automatic.
  type_into(w, "  " + app_->WORD_OUTPUT_PLACEHOLDER + " ");
  EXPECT_FALSE(w.user_set_output);
  // Emptied with the keyboard: automatic at once, value shown on focus-out.
  type_into(w, "/x");
  EXPECT_TRUE(w.user_set_output);
  type_into(w, "  ");
  EXPECT_FALSE(w.user_set_output);
  EXPECT_EQ(word_field(), "  ");
  app_->on_output_entry_focus_out(w);
  EXPECT_EQ(word_field(), dir / "docs");
  // Focus-out with other text changes nothing.
  type_into(w, " rel/out ");
  app_->on_output_entry_focus_out(w);
  EXPECT_EQ(word_field(), " rel/out ");
  EXPECT_EQ(app_->_get_word_output_dir(), "rel/out");
  // "默认".
  tcl({w.default_button, "invoke"});
  EXPECT_FALSE(w.user_set_output);
  EXPECT_EQ(word_field(), dir / "docs");
  // Browse confirmed, then cancelled.
  queue_dialog_answer(dir / "pics/../pics");
  tcl({w.browse_button, "invoke"});
  EXPECT_TRUE(w.user_set_output);
  EXPECT_EQ(word_field(), dir / "pics");
  queue_dialog_answer("");
  app_->browse_word_output_dir();
  EXPECT_EQ(word_field(), dir / "pics");
  // Drops: a file sets its folder; a missing path or an empty first item changes nothing.
  app_->on_word_output_drop({a, png});
  EXPECT_EQ(word_field(), dir / "docs");
  app_->on_word_output_drop({dir / "missing"});
  app_->on_word_output_drop({" ", dir / "pics"});
  EXPECT_EQ(word_field(), dir / "docs");
  app_->on_word_output_drop({dir / "pics", dir / "docs"});
  EXPECT_EQ(word_field(), dir / "pics");
}

TEST_F(InputsTest, BrowseInitialFolder) {
  auto initial = [&] {
    auto calls = list(interp_->get_var("dialog_calls"));
    auto call = list(calls.back());
    return *(std::find(call.begin(), call.end(), "-initialdir") + 1);
  };
  queue_dialog_answer("");
  app_->browse_word_output_dir();
  EXPECT_EQ(initial(), from_fs(std::filesystem::current_path()));
  app_->_append_word_paths({c, a});
  queue_dialog_answer("");
  app_->browse_word_output_dir();
  EXPECT_EQ(initial(), dir / "docs");  // the field shows the common folder, which exists
  app_->_append_image_paths({png});
  queue_dialog_answer("");
  app_->browse_image_output_dir();
  EXPECT_EQ(initial(), dir / "pics");  // "提取的文本" does not exist yet
  type_into(app_->word, "/does/not/exist");
  queue_dialog_answer("");
  app_->browse_word_output_dir();
  EXPECT_EQ(initial(), dir / "docs/sub");  // the first entry's folder
}

TEST_F(InputsTest, ImageResolutionWithEmptyManualTextSwitchesBack) {
  app_->_append_image_paths({png});
  type_into(app_->image, "/x");
  interp_->set_var("image_output_dir_var", "");
  EXPECT_EQ(app_->_get_image_output_dir(), dir / "pics/提取的文本");
  EXPECT_FALSE(app_->image.user_set_output);
  EXPECT_EQ(image_field(), dir / "pics/提取的文本");
  // The Word field stays manual with an empty text: outputs beside each source.
  type_into(app_->word, "/x");
  interp_->set_var("word_output_dir_var", "");
  EXPECT_EQ(app_->_get_word_output_dir(), "");
  EXPECT_TRUE(app_->word.user_set_output);
}

TEST_F(InputsTest, NamesThatLookLikeTclStayData) {
  const std::string names[] = {"{brace} [set pwned 1] $var.docx", "back\\slash \"quote\".docx", "-leading dash.docx",
                               "中文 名称.docx", "}unbalanced{.docx"};
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(dir.write("odd/" + n, "x"));
  queue_dialog_answer(tcl({"list", paths[0], paths[1], paths[2], paths[3], paths[4]}));
  app_->add_word_files();
  auto rows = listbox_rows(app_->word);
  std::sort(rows.begin(), rows.end());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(rows, paths);
  // Dropped as a Tcl list payload, the same names arrive intact.
  app_->clear_word_list();
  std::vector<std::string> words{"list"};
  words.insert(words.end(), paths.begin(), paths.end());
  app_->on_word_drop(app_->_get_dnd_paths(interp_->call(words)));
  rows = listbox_rows(app_->word);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, paths);
  EXPECT_EQ(interp_->get_var("pwned"), "");
}

}  // namespace
}  // namespace tavimo::testing
