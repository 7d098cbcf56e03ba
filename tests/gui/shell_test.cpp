// The main window, both pages, the status pump and the activity log.
#include <regex>
#include <set>
#include <thread>

#include "gui/gui_fixture.hpp"
#include "runs/status.hpp"

namespace tavimo::testing {
namespace {

using ShellTest = GuiTest;

// One expected widget. The test prefixes path with the page (.nb.word or .nb.image), checks cls
// against `winfo class`, each options pair against cget, and each pack pair against the word that
// follows that option in `pack info`.
struct WidgetCase {
  std::string path;  // relative to the page
  // The class as `winfo class` reports it, e.g. TProgressbar for the themed progress bar.
  std::string cls;
  // Each pair is checked on its own, so order does not matter here and options left out go
  // unchecked, as with the stop button's background.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::pair<std::string, std::string>> pack;  // option -> value of `pack info`
};

// Both pages as one table: texts that differ are filled in per page.
std::vector<WidgetCase> page_widgets(bool word) {
  // bg is also the root window's background checked by
  // MainWindowTitleGeometryNotebookAndInitialState; the clear and default buttons use #bbbbbb
  // instead of blue.
  const std::string bg = "#f0f0f0", blue = "#4a7abc", text = "#333333";
  // Rows list parents before children, so when the existence assertion stops the test it names the
  // outermost missing widget. Apart from texts, the pages differ in the scroll bar's name and in
  // the variables bound to the entry and the progress bar.
  std::vector<WidgetCase> w = {
      {".title",
       "Label",
       {{"-text", word ? "WORD转TXT工具" : "图片文字提取工具"},
        {"-font", "Arial 18 bold"},
        {"-background", blue},
        {"-foreground", "white"},
        {"-pady", "10"}},
       {{"-fill", "x"}, {"-side", "top"}}},
      {".main", "Frame", {{"-background", bg}}, {{"-fill", "both"}, {"-expand", "1"}}},
      {".main.group",
       "Labelframe",
       {{"-text",
         word ? "输入文件（下方列表区支持拖入文件或文件夹）" : "输入图片（下方列表区支持拖入文件或文件夹）"},
        {"-background", bg},
        {"-foreground", text}},
       {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "10"}, {"-pady", "10 5"}}},
      {".main.group.btns",
       "Frame",
       {{"-background", bg}},
       {{"-fill", "x"}, {"-padx", "5"}, {"-pady", "5 3"}}},
      {".main.group.btns.add_file",
       "Button",
       {{"-text", "添加文件..."},
        {"-background", blue},
        {"-foreground", "white"},
        {"-font", "Arial 10"},
        {"-padx", "10"}},
       {{"-side", "left"}, {"-padx", "0 5"}}},
      {".main.group.btns.add_folder",
       "Button",
       {{"-text", "添加文件夹..."},
        {"-background", blue},
        {"-foreground", "white"},
        {"-font", "Arial 10"},
        {"-padx", "10"}},
       {{"-side", "left"}, {"-padx", "0 5"}}},
      {".main.group.btns.clear",
       "Button",
       {{"-text", "清空列表"},
        {"-background", "#bbbbbb"},
        {"-foreground", "black"},
        {"-font", "Arial 10"},
        {"-padx", "10"}},
       {{"-side", "left"}, {"-padx", "0 5"}}},
      {".main.group.list",
       "Frame",
       {{"-background", bg}},
       {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "5"}, {"-pady", "0 5"}}},
      {".main.group.list.listbox",
       "Listbox",
       {{"-selectmode", "extended"},
        {"-font", "Consolas 10"},
        {"-background", "white"},
        {"-foreground", text}},
       {{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}}},
      {word ? ".main.group.list.scrollbar" : ".main.group.list.img_scroll",
       "Scrollbar",
       {{"-orient", "vertical"}},
       {{"-side", "right"}, {"-fill", "y"}}},
      {".main.out", "Frame", {{"-background", bg}}, {{"-fill", "x"}, {"-padx", "10"}, {"-pady", "0 5"}}},
      {".main.out.caption",
       "Label",
       {{"-text", "输出目录："}, {"-font", "Arial 10"}, {"-background", bg}, {"-foreground", text}},
       {{"-side", "left"}}},
      {".main.out.entry",
       "Entry",
       {{"-textvariable", word ? "word_output_dir_var" : "image_output_dir_var"}, {"-font", "Consolas 10"}},
       {{"-side", "left"}, {"-fill", "x"}, {"-expand", "1"}, {"-padx", "5"}}},
      {".main.out.browse",
       "Button",
       {{"-text", "选择..."},
        {"-background", blue},
        {"-foreground", "white"},
        {"-font", "Arial 10"},
        {"-padx", "10"}},
       {{"-side", "left"}, {"-padx", "0 5"}}},
      {".main.out.default",
       "Button",
       {{"-text", "默认"},
        {"-background", "#bbbbbb"},
        {"-foreground", "black"},
        {"-font", "Arial 10"},
        {"-padx", "10"}},
       {{"-side", "left"}}},
      {".main.btns", "Frame", {{"-background", bg}}, {{"-fill", "none"}, {"-pady", "10"}, {"-expand", "0"}}},
      {".main.btns.process",
       "Button",
       {{"-text", word ? "开始转换" : "开始提取"},
        {"-background", "#28a745"},
        {"-foreground", "white"},
        {"-font", "Arial 12 bold"},
        {"-padx", "20"},
        {"-pady", "5"},
        {"-state", "normal"}},
       {{"-side", "left"}, {"-padx", "0 10"}}},
      {".main.btns.stop",
       "Button",
       {{"-text", "停止"},
        {"-foreground", "white"},
        {"-font", "Arial 12 bold"},
        {"-padx", "20"},
        {"-pady", "5"},
        {"-state", "disabled"}},
       {{"-side", "left"}}},
      {".main.status", "Frame", {{"-background", bg}}, {{"-fill", "x"}, {"-padx", "10"}, {"-pady", "5"}}},
      {".main.status.label",
       "Label",
       {{"-text", "准备就绪"}, {"-font", "Arial 10"}, {"-background", bg}, {"-foreground", text}},
       {{"-side", "left"}}},
      {".main.status.progress",
       "TProgressbar",
       {{"-variable", word ? "word_progress_var" : "image_progress_var"},
        {"-length", "100"},
        {"-mode", "determinate"},
        {"-maximum", "100"},
        {"-orient", "horizontal"}},
       {{"-side", "left"}, {"-fill", "x"}, {"-expand", "1"}, {"-padx", "10"}}},
      {".main.result_text",
       "Text",
       {{"-wrap", "word"},
        {"-font", "Arial 10"},
        {"-background", "white"},
        {"-foreground", text},
        {"-state", "disabled"}},
       {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "10"}, {"-pady", "0 10"}}},
  };
  // The option row: the Word page's check box, the picture page's engine choice.
  w.push_back({".main.options", "Frame", {{"-background", bg}}, {{"-fill", "x"}, {"-padx", "10"}, {"-pady", "0 5"}}});
  // These rows are appended after the shared ones, so table order is not packing order;
  // PackingOrderFollowsThePage checks where .main.options really sits.
  if (word) {
    w.push_back({".main.options.extract_images", "Checkbutton",
                 {{"-text", "提取图片到单独文件夹（与WORD同级目录）"}, {"-variable", "extract_images_var"},
                  {"-font", "Arial 10"}, {"-background", bg}},
                 {{"-side", "left"}, {"-padx", "2"}}});
  } else {
    w.push_back({".main.options.engine_caption", "Label",
                 {{"-text", "识别引擎:"}, {"-font", "Arial 10"}, {"-background", bg}, {"-foreground", text}},
                 {{"-side", "left"}, {"-padx", "2"}}});
    // The engine choice shows ocr_engine_var; its menu, the widget's .menu child, is checked at
    // the end of the first test.
    w.push_back({".main.options.engine", "Menubutton",
                 {{"-textvariable", "ocr_engine_var"}, {"-font", "Arial 10"}, {"-background", bg},
                  {"-state", "normal"}},
                 {{"-side", "left"}, {"-padx", "2"}}});
  }
  return w;
}

// Any change to a widget's text, colour, font or packing on either page has to be made in
// page_widgets too.
TEST_F(ShellTest, BothPagesHaveEveryWidgetWithItsOptionsAndPacking) {
  for (bool word : {true, false}) {
    const std::string page = word ? ".nb.word" : ".nb.image";
    for (const auto& w : page_widgets(word)) {
      const std::string path = page + w.path;
      // ASSERT, not EXPECT: every later query on a missing path would fail as well, so the test
      // stops at the first missing widget.
      ASSERT_EQ(tcl({"winfo", "exists", path}), "1") << path;
      EXPECT_EQ(tcl({"winfo", "class", path}), w.cls) << path;
      for (const auto& [opt, value] : w.options) EXPECT_EQ(cget(path, opt), value) << path << " " << opt;
      // `pack info` returns a flat list of option and value pairs; the loop finds the option and
      // reads the element after it.
      auto info = list(tcl({"pack", "info", path}));
      for (const auto& [opt, value] : w.pack) {
        auto it = std::find(info.begin(), info.end(), opt);
        // An option absent from `pack info` stops the test before it + 1 is read.
        ASSERT_NE(it, info.end()) << path << " " << opt;
        EXPECT_EQ(*(it + 1), value) << path << " pack " << opt;
      }
    }
  }
  // The engine choice offers the two engines, Tesseract first and chosen.
  EXPECT_EQ(interp_->get_var("ocr_engine_var"), "Tesseract（默认）");
  const std::string menu = ".nb.image.main.options.engine.menu";
  // The index of the last entry is 1, so the menu holds exactly two entries, 0 and 1.
  EXPECT_EQ(tcl({menu, "index", "end"}), "1");
  EXPECT_EQ(tcl({menu, "entrycget", "0", "-label"}), "Tesseract（默认）");
  EXPECT_EQ(tcl({menu, "entrycget", "1", "-label"}), "PP-OCR（中文照片、截图更准）");
}

// `pack slaves` lists a master's children in packing order; the option row sits between the input
// group and the output row.
TEST_F(ShellTest, PackingOrderFollowsThePage) {
  EXPECT_EQ(list(tcl({"pack", "slaves", ".nb.word.main"})),
            (std::vector<std::string>{".nb.word.main.group", ".nb.word.main.options", ".nb.word.main.out",
                                      ".nb.word.main.btns", ".nb.word.main.status", ".nb.word.main.result_text"}));
  EXPECT_EQ(list(tcl({"pack", "slaves", ".nb.image.main"})),
            (std::vector<std::string>{".nb.image.main.group", ".nb.image.main.options", ".nb.image.main.out",
                                      ".nb.image.main.btns", ".nb.image.main.status", ".nb.image.main.result_text"}));
  EXPECT_EQ(list(tcl({"pack", "slaves", ".nb.word"})), (std::vector<std::string>{".nb.word.title", ".nb.word.main"}));
}

TEST_F(ShellTest, MainWindowTitleGeometryNotebookAndInitialState) {
  // The title is "Tavimo " followed by the build's MAKER_WEB_ADDRESS macro.
  EXPECT_EQ(tcl({"wm", "title", "."}), std::string("Tavimo ") + MAKER_WEB_ADDRESS);
  // The same minimum that EverythingFitsAtTheMinimumSize and WindowCanGrowButNotShrinkBelowMinimum
  // rely on.
  EXPECT_EQ(tcl({"wm", "minsize", "."}), "600 500");
  EXPECT_EQ(tcl({"wm", "maxsize", "."}).empty(), false);
  EXPECT_EQ(cget(".", "-background"), "#f0f0f0");
  // A new geometry takes effect only after pending events run, so the sizes below are read after
  // update().
  update();
  EXPECT_EQ(tcl({"winfo", "width", "."}), "800");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "600");
  // The Word page is the first tab and starts selected.
  EXPECT_EQ(list(tcl({".nb", "tabs"})), (std::vector<std::string>{".nb.word", ".nb.image"}));
  EXPECT_EQ(tcl({".nb", "tab", "0", "-text"}), "WORD转TXT");
  EXPECT_EQ(tcl({".nb", "tab", "1", "-text"}), "图片文字提取");
  EXPECT_EQ(tcl({".nb", "select"}), ".nb.word");
  // The whole `pack info` is compared, defaults included, so any added packing option on the
  // notebook changes this list.
  auto nb = list(tcl({"pack", "info", ".nb"}));
  EXPECT_EQ(nb, (std::vector<std::string>{"-in", ".", "-anchor", "center", "-expand", "1", "-fill", "both", "-ipadx",
                                          "0", "-ipady", "0", "-padx", "0", "-pady", "0", "-side", "top"}));
  // The output variables start with placeholder texts, not folders, and user_set_output below is
  // false.
  EXPECT_EQ(interp_->get_var("word_output_dir_var"), "（自动：将随输入文件目录变化）");
  EXPECT_EQ(interp_->get_var("image_output_dir_var"), "（自动：将随输入图片目录变化）");
  // The check box starts ticked, and the atomic flag holds the same value.
  EXPECT_EQ(interp_->get_var("extract_images_var"), "1");
  EXPECT_TRUE(app_->extract_images.load());
  // Compared as a number, since the variable may read "0" or "0.0".
  EXPECT_EQ(std::stod(interp_->get_var("word_progress_var")), 0.0);
  EXPECT_EQ(log_text(app_->word), "");
  EXPECT_FALSE(app_->word.run_active);
  EXPECT_FALSE(app_->word.user_set_output);
}

// The page table's fonts may be missing (Linux has neither Arial nor
// Consolas): at the minimum size every control is still whole and inside the
// window, and the log keeps three lines, on both pages.
TEST_F(ShellTest, EverythingFitsAtTheMinimumSize) {
  tcl({"wm", "geometry", ".", "600x500"});
  update();
  // Runs a Tcl command and reads its result as an int; std::stoi throws on a non-numeric result,
  // failing the test.
  auto num = [&](std::initializer_list<std::string_view> w) { return std::stoi(tcl(w)); };
  // The window's screen origin: every control must stay within left..left+600 and top..top+500.
  const int left = num({"winfo", "rootx", "."}), top = num({"winfo", "rooty", "."});
  for (auto* t : {&app_->word, &app_->image}) {
    // Only the selected notebook page is mapped, so each page is selected and laid out before its
    // controls are measured.
    tcl({".nb", "select", t->traits.page});
    update();
    // The output caption has no field of its own, so its path is the entry's parent plus
    // ".caption".
    std::vector<std::string> controls = {t->add_file_button, t->add_folder_button,
                                         t->clear_button,    t->browse_button,
                                         t->default_button,  t->process_button,
                                         t->stop_button,     t->entry,
                                         t->status_label,    tcl({"winfo", "parent", t->entry}) + ".caption"};
    if (t->traits.has_checkbox) controls.push_back(".nb.word.main.options.extract_images");
    for (const auto& w : controls) {
      SCOPED_TRACE(w);
      EXPECT_EQ(tcl({"winfo", "ismapped", w}), "1");
      // An allocated size at least as large as the requested size means the control was not
      // squeezed.
      EXPECT_GE(num({"winfo", "width", w}), num({"winfo", "reqwidth", w}));
      EXPECT_GE(num({"winfo", "height", w}), num({"winfo", "reqheight", w}));
      EXPECT_GE(num({"winfo", "rootx", w}), left);
      EXPECT_GE(num({"winfo", "rooty", w}), top);
      EXPECT_LE(num({"winfo", "rootx", w}) + num({"winfo", "width", w}), left + 600);
      EXPECT_LE(num({"winfo", "rooty", w}) + num({"winfo", "height", w}), top + 500);
    }
    const std::string& log = t->result_text;
    // The log's height less borderwidth, highlightthickness and pady on both sides; e.g. 70 pixels
    // with border 1, highlight 1 and pady 0 leave 66, which must hold three lines of the font's
    // linespace.
    const int inner = num({"winfo", "height", log}) -
                      2 * (num({log, "cget", "-borderwidth"}) + num({log, "cget", "-highlightthickness"}) +
                           num({log, "cget", "-pady"}));
    EXPECT_GE(inner, 3 * num({"font", "metrics", cget(log, "-font"), "-linespace"})) << log;
    EXPECT_LE(num({"winfo", "rooty", log}) + num({"winfo", "height", log}), top + 500);
    // Where the entry had to give way it did so only as far as needed, and
    // the fonts are those of the page table still.
    EXPECT_LE(num({t->entry, "cget", "-width"}), 55);
    EXPECT_EQ(cget(t->entry, "-font"), "Consolas 10");
    // Only where Consolas really resolves is the width known exactly; with a substituted family
    // the entry may have been narrowed.
    if (tcl({"font", "actual", "Consolas 10", "-family"}) == "Consolas") {
      EXPECT_EQ(cget(t->entry, "-width"), "55");
    }
  }
  // At the opening size the entry still takes the row's spare width.
  tcl({"wm", "geometry", ".", "800x600"});
  update();
  EXPECT_GT(num({"winfo", "width", app_->word.entry}), num({"winfo", "reqwidth", app_->word.entry}));
}

// Tk's own dialogs and message box buttons read Chinese.
TEST_F(ShellTest, TkTextsAreSimplifiedChinese) {
  // The lookups run in ::tk, so they read Tk's own message catalogue, the one its dialogs and
  // message boxes use.
  EXPECT_EQ(script("::msgcat::mclocale"), "zh_cn");
  EXPECT_EQ(script("namespace eval ::tk {::msgcat::mc OK}"), "确定");
  EXPECT_EQ(script("namespace eval ::tk {::msgcat::mc Cancel}"), "取消");
  EXPECT_EQ(script("namespace eval ::tk {::msgcat::mc {Choose Directory}}"), "选择文件夹");
}

// A size below the minimum is clamped to 600x500 in both directions; a larger one is honoured.
TEST_F(ShellTest, WindowCanGrowButNotShrinkBelowMinimum) {
  tcl({"wm", "geometry", ".", "300x200"});
  update();
  EXPECT_EQ(tcl({"winfo", "width", "."}), "600");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "500");
  tcl({"wm", "geometry", ".", "1200x900"});
  update();
  EXPECT_EQ(tcl({"winfo", "width", "."}), "1200");
}

TEST_F(ShellTest, CheckBoxIsMirroredInTheAtomicFlag) {
  // invoke toggles the check button as a click does; the Tcl variable and app_->extract_images
  // both follow, and the second invoke turns the flag back on.
  tcl({".nb.word.main.options.extract_images", "invoke"});
  EXPECT_EQ(interp_->get_var("extract_images_var"), "0");
  EXPECT_FALSE(app_->extract_images.load());
  tcl({".nb.word.main.options.extract_images", "invoke"});
  EXPECT_TRUE(app_->extract_images.load());
}

// update_status only queues records; the widgets change when process_messages drains the queue.
TEST_F(ShellTest, PumpAppliesQueuedRecordsByTabKey) {
  // Three records for one page between two passes: the last message and the
  // last progress value among them remain.
  app_->update_status("word", "one", 10.0);
  app_->update_status("word", "two", 50.0);
  // No progress value: the text changes, and the progress keeps the 50 of the record before.
  app_->update_status("word", "three");
  // Records for any key but "word" go to the image page.
  app_->update_status("Word", "capital", 12.5);
  app_->update_status("", "empty key");
  app_->process_messages();
  EXPECT_EQ(cget(app_->word.status_label, "-text"), "three");
  EXPECT_DOUBLE_EQ(std::stod(interp_->get_var("word_progress_var")), 50.0);
  // The image page ends with the text of its last record and the progress of "capital", since
  // "empty key" carries no progress.
  EXPECT_EQ(cget(app_->image.status_label, "-text"), "empty key");
  EXPECT_DOUBLE_EQ(std::stod(interp_->get_var("image_progress_var")), 12.5);
  app_->update_status("image", "full", 100.0);
  app_->process_messages();
  EXPECT_DOUBLE_EQ(std::stod(interp_->get_var("image_progress_var")), 100.0);
  EXPECT_EQ(cget(app_->word.status_label, "-text"), "three");
}

// No process_messages call here: the pump timer alone must apply the record, allowed 2 s but
// expected within 400 ms.
TEST_F(ShellTest, PumpRunsEvery100ms) {
  app_->update_status("word", "queued");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return cget(app_->word.status_label, "-text") == "queued"; }, 2));
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  // Still armed: exactly one pump timer pending.
  auto pending = list(tcl({"after", "info"}));
  int pumps = 0;
  for (const auto& id : pending)
    if (list(tcl({"after", "info", id})).front() == "::tavimo::pump") ++pumps;
  EXPECT_EQ(pumps, 1);
}

TEST_F(ShellTest, LogLineForms) {
  struct Case {
    std::string text;
    bool error;
    std::string expected_tail;  // after "[HH:MM:SS] "
  };
  // An empty text still adds a line feed, a multi-line text stays one entry with one final line
  // feed, and an error entry gets the "[错误] " prefix.
  const Case cases[] = {
      {"plain", false, "plain\n"},
      {"", false, "\n"},
      {"first\nsecond", false, "first\nsecond\n"},
      {"bad\nthing", true, "[错误] bad\nthing\n"},
  };
  for (const auto& c : cases) {
    // Called on the UI thread, update_result shows the line at once, with no pump pass.
    app_->update_result("image", c.text, c.error);
    std::string log = log_text(app_->image);
    std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    ASSERT_TRUE(std::regex_search(log, stamp)) << log;
    // Skips the 11-character stamp "[HH:MM:SS] ": two brackets, eight characters of time and a
    // blank.
    EXPECT_EQ(log.substr(11), c.expected_tail);
    // The error tag covers the whole line, its line feed included.
    auto ranges = list(tcl({app_->image.result_text, "tag", "ranges", "error"}));
    if (c.error) {
      EXPECT_EQ(ranges, (std::vector<std::string>{"1.0", "3.0"}));
    } else {
      EXPECT_TRUE(ranges.empty());
    }
    EXPECT_EQ(cget(app_->image.result_text, "-state"), "disabled");
    // A disabled Text widget ignores delete, so the log is enabled for clearing and disabled again
    // before the next case.
    tcl({app_->image.result_text, "configure", "-state", "normal"});
    tcl({app_->image.result_text, "delete", "1.0", "end"});
    tcl({app_->image.result_text, "configure", "-state", "disabled"});
  }
  EXPECT_EQ(tcl({app_->image.result_text, "tag", "cget", "error", "-foreground"}), "red");
  // Lines keyed "image" never reach the Word page's log.
  EXPECT_EQ(log_text(app_->word), "");
}

TEST_F(ShellTest, StampIsTakenWhenTheLineIsIssued) {
  std::string line = format_log_line("x", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // From a worker thread the line is queued; it reaches the log only at the process_messages call
  // 1.1 s later.
  std::thread([&] { app_->update_result("word", "late"); }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  app_->process_messages();
  std::string log = log_text(app_->word);
  // "late" is three characters longer than "x", so the log holds exactly one line of the same
  // form.
  ASSERT_EQ(log.size(), line.size() + 3);
  // Issued at least one second after `line`, appended a second later still:
  // the stamp differs from both the earlier stamp and the append time.
  EXPECT_NE(log.substr(0, 10), line.substr(0, 10));
  // format_log_line called now gives the stamp of the append time.
  EXPECT_NE(log.substr(0, 10), format_log_line("", false).substr(0, 10));
}

TEST_F(ShellTest, LinesFromManyThreadsKeepTheirIssueOrder) {
  // 800 lines in all, 200 from each of four threads issuing at once.
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) app_->update_result("word", std::to_string(t) + ":" + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  // Each entry ends in exactly one line feed and these bodies have none, so line feeds count
  // entries.
  auto lines_in_log = [&] {
    std::string log = log_text(app_->word);
    return std::count(log.begin(), log.end(), '\n');
  };
  ASSERT_TRUE(wait_until([&] { return lines_in_log() == kThreads * kLines; }, 10));
  // Per thread, lines appear in the order that thread issued them.
  std::vector<int> next(kThreads, 0);
  std::istringstream in(log_text(app_->word));
  std::string l;
  while (std::getline(in, l)) {
    auto body = l.substr(11);
    int t = std::stoi(body.substr(0, body.find(':')));
    int i = std::stoi(body.substr(body.find(':') + 1));
    // next[t] is the index thread t should show next; lines of different threads may interleave,
    // only each thread's own order is checked.
    EXPECT_EQ(i, next[t]++);
  }
}

TEST_F(ShellTest, UiThreadLineComesAfterWaitingWorkerLines) {
  // The worker's line is still queued when the UI thread issues its own; the log must show it
  // first, with no pump pass.
  std::thread([&] { app_->update_result("word", "from worker"); }).join();
  app_->update_result("word", "from ui");
  std::string log = log_text(app_->word);
  // A missing worker line would make find return npos, and this comparison would fail.
  EXPECT_LT(log.find("from worker"), log.find("from ui"));
  EXPECT_NE(log.find("from ui"), std::string::npos);
}

// A step posted after lines from the same thread runs only once those lines are in the log.
TEST_F(ShellTest, StepPostedAfterLinesRunsAfterThem) {
  std::string seen;
  std::thread([&] {
    for (int i = 0; i < 50; ++i) app_->update_result("image", "line " + std::to_string(i));
    interp_->post([&] { seen = log_text(app_->image); });
  }).join();
  // seen is filled when the posted step runs; wait_until polls up to 5 s for it.
  ASSERT_TRUE(wait_until([&] { return !seen.empty(); }, 5));
  EXPECT_NE(seen.find("line 49"), std::string::npos);
}

TEST_F(ShellTest, WithoutDropSupportPagesAreTheSameAndSilent) {
  // Fixture pages were built without the drop extension: no <<Drop>> binding.
  EXPECT_EQ(tcl({"bind", app_->word.listbox, "<<Drop>>"}), "");
  // Rebuilds the application with the second argument true; the call comes before the skip, so it
  // also runs where tkdnd is missing.
  make_app(real_jobs(), true);
  if (!DND_AVAILABLE) GTEST_SKIP() << "tkdnd not installed";
  // With tkdnd present, both the listbox and the entry accept drops.
  EXPECT_NE(tcl({"bind", app_->word.listbox, "<<Drop>>"}), "");
  EXPECT_NE(tcl({"bind", app_->image.entry, "<<Drop>>"}), "");
}

}  // namespace
}  // namespace tavimo::testing
