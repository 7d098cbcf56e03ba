// Start, stop and the end of runs on the real window, with jobs that succeed,
// fail or wait for the test.
#include <condition_variable>
#include <mutex>
#include <random>

#include "core/paths.hpp"
#include "gui/gui_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing {
namespace {

// A one-shot gate a worker can wait on until the test opens it.
class Gate {
 public:
  // Blocks the caller until open() is called. It sets waiting_ and notifies before sleeping, so a
  // test polling has_waiter() knows the worker has reached the gate. The predicate covers spurious
  // wakeups and an open() that came first; in that case wait() returns at once.
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    waiting_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  // The gate is one-shot: open_ is never reset, so every later wait() also returns immediately.
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Tests poll this through wait_until to learn that a worker is parked inside wait(). It stays
  // true after open(), because waiting_ is never cleared.
  bool has_waiter() {
    std::lock_guard<std::mutex> lock(m_);
    return waiting_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  // Both flags are read and written only under m_, which is what makes the wait predicate and
  // has_waiter() consistent across threads.
  bool open_ = false, waiting_ = false;
};

// Jobs whose behaviour follows the file name: "fail*" throws, the path in
// `block` waits on `gate`.
struct FakeJobs {
  // gate holds the file job whose full path equals block. factory_gate holds the job maker itself
  // while block_factory is true, so a stop can be pressed before any file has started.
  Gate gate;
  Gate factory_gate;
  bool block_factory = false;
  std::string factory_error;  // thrown by the maker when not empty
  std::string block;
  // Guards called and engines. Worker threads push into them while the test thread reads them.
  std::mutex m;
  std::vector<std::string> called;
  std::vector<OcrEngineKind> engines;  // each run's engine, as its job was made

  // The returned job keeps a reference to ctx, so it is usable only while that context lives. Each
  // call records the path, may block, logs, and only then may throw. A failing file therefore
  // still writes its "job done" line before its error line.
  FileJob job(const JobContext& ctx) {
    return [this, &ctx](const std::string& path) {
      {
        std::lock_guard<std::mutex> lock(m);
        called.push_back(path);
      }
      if (path == block) gate.wait();
      ctx.write_log("job done: " + file_name(path));
      // rfind with position 0 is a prefix test: "fail-b.docx" throws "boom fail-b.docx", while
      // "a.docx" does not throw.
      if (file_name(path).rfind("fail", 0) == 0) throw JobError("boom " + file_name(path));
    };
  }
  // One maker serves both tabs. It records the run's engine before it blocks or throws, so the
  // engine is captured even for runs that never reach a file.
  JobFactory factory() {
    JobFactory f;
    auto make = [this](const JobContext& ctx, const std::string&, const std::vector<std::string>&) {
      {
        std::lock_guard<std::mutex> lock(m);
        engines.push_back(ctx.ocr_engine);
      }
      if (block_factory) factory_gate.wait();
      // A std::runtime_error, not a JobError, escapes from the maker rather than from a file's
      // job. The run then reports it as a failure of the whole run.
      if (!factory_error.empty()) throw std::runtime_error(factory_error);
      return job(ctx);
    };
    f.word = make;
    f.image = make;
    return f;
  }
};

// Fixture whose app is built from jobs.factory(). The lambdas handed to the app point back at the
// jobs member.
class RunsTest : public GuiTest {
 protected:
  // The trace appends every value written to word_progress_var into ::progress. Tests can then
  // check each step of the bar, not just its final value.
  void SetUp() override {
    make_app(jobs.factory(), false);
    script(
        "set ::progress {}; trace add variable word_progress_var write {apply {{args} {lappend ::progress "
        "$::word_progress_var}}}");
  }
  // Creates numbered files in the temp dir's root. For example, files(3, "fail") gives fail1.docx,
  // fail2.docx and fail3.docx.
  std::vector<std::string> files(int n, const std::string& prefix = "f", const std::string& ext = ".docx") {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(dir.write(prefix + std::to_string(i) + ext, "x"));
    return out;
  }
  // Polls until the tab's run_active drops, with 20 as the limit passed to wait_until. It returns
  // false if the run is still active by then.
  bool wait_idle(DocumentProcessorApp::Tab& t) {
    return wait_until([&] { return !t.run_active; }, 20);
  }
  // Each recorded value is parsed as a double, in the order the trace saw the writes.
  std::vector<double> progress() {
    std::vector<double> v;
    for (const auto& s : list(interp_->get_var("progress"))) v.push_back(std::stod(s));
    return v;
  }
  // Returns an empty string when no message box has been recorded yet.
  std::string last_box() { return boxes().empty() ? "" : boxes().back(); }
  std::string box_title(const std::string& box) {
    auto b = list(box);
    return *(std::find(b.begin(), b.end(), "-title") + 1);
  }
  std::string box_message(const std::string& box) { return box_option(box, "-message"); }
  // Returns the word after the option, or an empty string when the option is absent or is the last
  // word of the box's list.
  std::string box_option(const std::string& box, const std::string& option) {
    auto b = list(box);
    auto it = std::find(b.begin(), b.end(), option);
    return it == b.end() || it + 1 == b.end() ? "" : *(it + 1);
  }
  // Lines that start with '[' and are longer than 11 characters lose their first 11 characters.
  // The "[错误]" texts the tests expect are what remains after that cut. All other lines are kept
  // whole.
  std::vector<std::string> log_lines(DocumentProcessorApp::Tab& t) {
    std::vector<std::string> out;
    std::istringstream in(log_text(t));
    std::string l;
    while (std::getline(in, l)) out.push_back(l.size() > 11 && l[0] == '[' ? l.substr(11) : l);
    return out;
  }

  FakeJobs jobs;
  TempDir dir;
};

TEST_F(RunsTest, EmptyListShowsErrorBoxAndChangesNothing) {
  // A line written before the start shows that a refused start leaves the log as it was.
  app_->update_result("word", "older line");
  app_->start_word_processing();
  EXPECT_EQ(box_title(last_box()), "错误");
  EXPECT_EQ(box_message(last_box()), "请先在列表中添加要转换的WORD文件");
  EXPECT_EQ(log_lines(app_->word), (std::vector<std::string>{"older line"}));
  EXPECT_EQ(cget(app_->word.stop_button, "-state"), "disabled");
  EXPECT_FALSE(app_->word.run_active);
  app_->start_image_processing();
  EXPECT_EQ(box_message(last_box()), "请选择图片文件（可在列表区拖入或通过按钮添加）");
}

TEST_F(RunsTest, OneFileRun) {
  auto f = files(1);
  app_->_append_word_paths(f);
  // This line is absent from the expected log, which shows that a real start clears the log first.
  app_->update_result("word", "cleared at start");
  tcl({app_->word.process_button, "invoke"});
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(log_lines(app_->word),
            (std::vector<std::string>{"输出目录: 与源文件同级目录（默认）", "开始处理: " + f[0],
                                      "job done: f1.docx", "所有WORD文件已处理完成"}));
  EXPECT_EQ(box_title(last_box()), "成功");
  EXPECT_EQ(box_option(last_box(), "-icon"), "info");
  EXPECT_EQ(box_message(last_box()), "所有WORD文件已处理完成");
  ASSERT_TRUE(wait_until([&] { return cget(app_->word.status_label, "-text") == "所有文件处理完成"; }, 2));
  // With one file, the bar takes exactly two values: 0 at the start and 100 after the file.
  EXPECT_EQ(progress(), (std::vector<double>{0, 100}));
  EXPECT_EQ(cget(app_->word.stop_button, "-state"), "disabled");
  for (const auto* w : {&app_->word.add_file_button, &app_->word.process_button, &app_->word.entry})
    EXPECT_EQ(cget(*w, "-state"), "normal");
  // The list stays as it was.
  EXPECT_EQ(app_->current_word_paths().size(), 1u);
}

TEST_F(RunsTest, ThreeFilesProgressAndAllFailingIsNoSuccess) {
  auto f = files(3, "fail");
  app_->_append_word_paths(f);
  app_->start_word_processing();
  ASSERT_TRUE(wait_idle(app_->word));
  // The trace may lag the end of the run, so the test waits for all four values: 0, then one step
  // after each of the three files.
  ASSERT_TRUE(wait_until([&] { return progress().size() == 4; }, 2));
  auto p = progress();
  EXPECT_DOUBLE_EQ(p[0], 0);
  EXPECT_DOUBLE_EQ(p[1], 100.0 / 3);
  EXPECT_DOUBLE_EQ(p[2], 200.0 / 3);
  EXPECT_DOUBLE_EQ(p[3], 100);
  auto lines = log_lines(app_->word);
  // Eleven lines: the output-folder line, three lines per file (start, job done, error), and the
  // closing line.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[3], "[错误] 处理文件时出错: boom fail1.docx");
  EXPECT_EQ(lines[4], "开始处理: " + f[1]);
  EXPECT_EQ(lines[10], "WORD文件已处理完成，但有 3 个文件处理失败（共 3 个）");
  EXPECT_EQ(box_title(last_box()), "警告");
  EXPECT_EQ(box_option(last_box(), "-icon"), "warning");
  // Error lines are red.
  EXPECT_EQ(list(tcl({app_->word.result_text, "tag", "ranges", "error"})).size(), 6u);
}

// Runs in which some files fail say how many of how many, in the closing
// line, the status and a warning box that points to the red lines; a run
// without failures keeps its plain texts (OneFileRun, ImageRunCreatesFolder...).
TEST_F(RunsTest, FailedFilesAreCountedAtTheEnd) {
  // Only fail-b.docx starts with "fail", so exactly one file of the three fails.
  std::vector<std::string> word{dir.write("a.docx", "x"), dir.write("fail-b.docx", "x"),
                                dir.write("c.docx", "x")};
  app_->_append_word_paths(word);
  app_->start_word_processing();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(log_lines(app_->word).back(), "WORD文件已处理完成，但有 1 个文件处理失败（共 3 个）");
  EXPECT_EQ(box_title(last_box()), "警告");
  EXPECT_EQ(box_option(last_box(), "-icon"), "warning");
  EXPECT_EQ(box_message(last_box()),
            "WORD文件已处理完成，但有 1 个文件处理失败（共 3 个）。\n失败原因见日志中的红色错误行。");
  ASSERT_TRUE(wait_until(
      [&] { return cget(app_->word.status_label, "-text") == "处理完成，1 个文件失败（共 3 个）"; }, 2));
  EXPECT_DOUBLE_EQ(progress().back(), 100);

  // The image tab still names its output folder.
  std::vector<std::string> pics{dir.write("fail-p.png", "x"), dir.write("fail-q.png", "x")};
  app_->_append_image_paths(pics);
  app_->start_image_processing();
  ASSERT_TRUE(wait_idle(app_->image));
  const std::string folder = dir / "提取的文本";
  EXPECT_EQ(log_lines(app_->image).back(),
            "图片文字已提取完成，但有 2 张图片处理失败（共 2 张），保存在: " + folder);
  EXPECT_EQ(box_title(last_box()), "警告");
  EXPECT_EQ(
      box_message(last_box()),
      "图片文字已提取完成，但有 2 张图片处理失败（共 2 张）。\n失败原因见日志中的红色错误行。\n保存在:\n" +
          folder);

  // A stopped run counts the files it did process.
  std::vector<std::string> more{dir.write("fail-d.docx", "x"), dir.write("e.docx", "x"),
                                dir.write("f.docx", "x")};
  app_->clear_word_list();
  app_->_append_word_paths(more);
  // fail-d.docx runs and fails, then e.docx blocks. The stop is pressed while e.docx waits, so two
  // files are processed with one failure, and f.docx never starts.
  jobs.block = more[1];
  app_->start_word_processing();
  ASSERT_TRUE(wait_until([&] { return jobs.gate.has_waiter(); }));
  app_->stop_word_processing();
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(log_lines(app_->word).back(), "已停止：未继续处理剩余文件。已处理的 2 个文件中有 1 个处理失败。");
  EXPECT_EQ(box_title(last_box()), "已停止");
  EXPECT_EQ(box_option(last_box(), "-icon"), "warning");
  EXPECT_EQ(box_message(last_box()),
            "已停止处理（当前文件处理完成后停止）。\n已处理的 2 个文件中有 1 "
            "个处理失败，失败原因见日志中的红色错误行。");
  ASSERT_TRUE(wait_until(
      [&] { return cget(app_->word.status_label, "-text") == "已停止，1 个文件失败（已处理 2 个）"; }, 2));
}

TEST_F(RunsTest, StopDuringSecondOfFive) {
  auto f = files(5);
  // Holding f2 open gives the stop a moment when a file is mid-way through its run.
  jobs.block = f[1];
  app_->_append_word_paths(f);
  app_->start_word_processing();
  EXPECT_EQ(cget(app_->word.stop_button, "-state"), "normal");
  EXPECT_EQ(cget(app_->word.clear_button, "-state"), "disabled");
  ASSERT_TRUE(wait_until([&] { return jobs.gate.has_waiter(); }));
  tcl({app_->word.stop_button, "invoke"});
  EXPECT_EQ(cget(app_->word.stop_button, "-state"), "disabled");
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  ASSERT_TRUE(wait_until([&] { return cget(app_->word.status_label, "-text") == "已停止"; }, 2));
  // Only f1's step reaches the bar: 1 of 5 gives 20, even though f2's job did finish.
  EXPECT_DOUBLE_EQ(progress().back(), 20);
  auto lines = log_lines(app_->word);
  EXPECT_EQ(lines[4], "已请求停止：将于当前文件处理完成后停止...");
  EXPECT_EQ(lines[5], "job done: f2.docx");
  EXPECT_EQ(lines.back(), "已停止：未继续处理剩余文件。");
  // f3 to f5 never reach a job.
  EXPECT_EQ(jobs.called.size(), 2u);
  EXPECT_EQ(box_title(last_box()), "已停止");
  EXPECT_EQ(box_message(last_box()), "已停止处理（当前文件处理完成后停止）。");
  EXPECT_TRUE(app_->word.stop_event.is_set());

  // The next start clears the flag and runs the whole list again.
  jobs.block.clear();
  app_->start_word_processing();
  EXPECT_FALSE(app_->word.stop_event.is_set());
  ASSERT_TRUE(wait_idle(app_->word));
  // The 2 earlier calls plus all 5 files of the fresh run make 7.
  EXPECT_EQ(jobs.called.size(), 7u);
  EXPECT_EQ(box_title(last_box()), "成功");
}

// A disabled coloured button must not look pressable: its colours fade
// toward the page's background; enabled, it has the page's own colours.
TEST_F(RunsTest, DisabledButtonsLookMuted) {
  auto& t = app_->word;
  const std::vector<std::pair<std::string, std::string>> enabled_look = {
      {t.add_file_button, "#4a7abc"}, {t.add_folder_button, "#4a7abc"}, {t.clear_button, "#bbbbbb"},
      {t.process_button, "#28a745"},  {t.browse_button, "#4a7abc"},     {t.default_button, "#bbbbbb"},
      {t.stop_button, "#dc3545"}};
  // winfo rgb gives 16-bit channels, and dividing by 257 maps 65535 to 255. For example, "#4a7abc"
  // becomes 74, 122, 188.
  auto rgb = [&](const std::string& colour) {
    std::vector<int> v;
    for (const auto& c : list(tcl({"winfo", "rgb", ".", colour}))) v.push_back(std::stoi(c) / 257);
    return v;
  };
  // Sum of the absolute channel differences, from 0 up to 765.
  auto distance = [&](const std::string& a, const std::string& b) {
    auto x = rgb(a), y = rgb(b);
    return std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]);
  };
  auto check = [&](bool running) {
    for (const auto& [w, colour] : enabled_look) {
      SCOPED_TRACE(w);
      // The stop button is enabled only while a run is active, and every other listed button only
      // while the tab is idle.
      const bool enabled = (w == t.stop_button) == running;
      EXPECT_EQ(cget(w, "-state"), enabled ? "normal" : "disabled");
      if (enabled) {
        EXPECT_EQ(cget(w, "-background"), colour);
        continue;
      }
      // Visibly paler than the enabled colour, and its text fainter.
      const std::string bg = cget(w, "-background");
      EXPECT_GE(distance(bg, colour), 60);
      // The disabled background must lie closer to the page colour #f0f0f0 than the enabled colour
      // does. The next check requires the disabled text to contrast less with its background than
      // the normal text does with the enabled colour.
      EXPECT_LT(distance(bg, "#f0f0f0"), distance(colour, "#f0f0f0"));
      EXPECT_LT(distance(cget(w, "-disabledforeground"), bg), distance(cget(w, "-foreground"), colour));
    }
  };
  check(false);
  auto f = files(2);
  // Blocking the first file keeps the run active while check(true) looks at the buttons.
  jobs.block = f[0];
  app_->_append_word_paths(f);
  app_->start_word_processing();
  check(true);
  ASSERT_TRUE(wait_until([&] { return jobs.gate.has_waiter(); }));
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  check(false);
}

TEST_F(RunsTest, StopDuringLastFileFinishes) {
  auto f = files(2);
  // The stop is pressed during the last file. Since nothing is left to skip, the run still ends as
  // a plain success.
  jobs.block = f[1];
  app_->_append_word_paths(f);
  app_->start_word_processing();
  ASSERT_TRUE(wait_until([&] { return jobs.gate.has_waiter(); }));
  app_->stop_word_processing();
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(box_title(last_box()), "成功");
  EXPECT_EQ(log_lines(app_->word).back(), "所有WORD文件已处理完成");
}

TEST_F(RunsTest, StopBeforeFirstFile) {
  auto f = files(2);
  jobs.block_factory = true;
  app_->_append_word_paths(f);
  // The preset value must survive: a run stopped before any file never writes the bar.
  interp_->set_var("word_progress_var", 42.0);
  app_->start_word_processing();
  ASSERT_TRUE(wait_until([&] { return jobs.factory_gate.has_waiter(); }));
  app_->stop_word_processing();
  jobs.factory_gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_TRUE(jobs.called.empty());
  EXPECT_EQ(box_title(last_box()), "已停止");
  // Gives late status updates time to arrive before the label is read.
  pump_for(0.25);
  EXPECT_EQ(cget(app_->word.status_label, "-text"), "已停止");
  EXPECT_DOUBLE_EQ(std::stod(interp_->get_var("word_progress_var")), 42);
}

// The worker has ended and its restore step waits; a stop pressed now logs
// its line (after the run's waiting lines) but the restore step, with its
// modal box, runs later from the event loop, not inside the stop handler.
TEST_F(RunsTest, LogLineFromAHandlerNeverRunsThePendingRestore) {
  auto f = files(1);
  app_->_append_word_paths(f);
  app_->start_word_processing();
  // Joining the worker leaves its log lines and restore step queued. The event loop has not run
  // them yet, so run_active is still true.
  app_->word.thread.join();  // its lines and its restore step are posted
  app_->stop_word_processing();
  // No box means the stop handler did not run the queued restore step.
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(app_->word.run_active);
  auto lines = log_lines(app_->word);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "所有WORD文件已处理完成");
  EXPECT_EQ(lines.back(), "已请求停止：将于当前文件处理完成后停止...");
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(box_title(last_box()), "成功");
}

// Something outside a file's job breaks the run off: it is named as what it is.
TEST_F(RunsTest, RunBrokenOffOutsideTheJobsShowsItsError) {
  // Every run's maker throws before any job exists, so no file is touched.
  jobs.factory_error = "engine gone";
  app_->_append_word_paths(files(2));
  app_->start_word_processing();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_TRUE(jobs.called.empty());
  EXPECT_EQ(log_lines(app_->word), (std::vector<std::string>{"[错误] 处理过程中出错: engine gone"}));
  EXPECT_EQ(box_title(last_box()), "错误");
  EXPECT_EQ(box_option(last_box(), "-icon"), "error");
  EXPECT_EQ(box_message(last_box()), "处理过程中出错:\nengine gone");
  EXPECT_EQ(cget(app_->word.process_button, "-state"), "normal");
  EXPECT_EQ(cget(app_->word.stop_button, "-state"), "disabled");
}

TEST_F(RunsTest, ImageRunCreatesFolderAndNamesItInClosing) {
  auto f = files(1, "p", ".png");
  app_->_append_image_paths(f);
  app_->start_image_processing();
  ASSERT_TRUE(wait_idle(app_->image));
  // With no manual folder set, image output goes into "提取的文本" beside the sources, and the run
  // creates it.
  std::string folder = dir / "提取的文本";
  EXPECT_TRUE(is_dir(folder));
  auto lines = log_lines(app_->image);
  EXPECT_EQ(lines.front(), "输出目录: " + folder);
  EXPECT_EQ(lines.back(), "所有图片文字已提取完成，保存在: " + folder);
  EXPECT_EQ(box_message(last_box()), "所有图片文字已提取完成，保存在:\n" + folder);
}

TEST_F(RunsTest, EngineChoiceIsReadWhenARunStartsAndFrozenWhileItRuns) {
  const std::string menu = app_->image.engine_menu;
  auto f = files(2, "p", ".png");
  app_->_append_image_paths(f);
  app_->start_image_processing();  // Tesseract, the default
  ASSERT_TRUE(wait_idle(app_->image));

  // Entry 1 of the engine menu selects PP-OCR for the next run.
  tcl({menu + ".menu", "invoke", "1"});
  EXPECT_EQ(interp_->get_var("ocr_engine_var"), "PP-OCR（中文照片、截图更准）");
  // Holding the first file keeps run two active while the menu is changed.
  jobs.block = f[0];
  app_->start_image_processing();
  EXPECT_EQ(cget(menu, "-state"), "disabled");
  // A change now (as a script could make) does not reach the running run.
  tcl({menu + ".menu", "invoke", "0"});
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->image));
  EXPECT_EQ(cget(menu, "-state"), "normal");
  app_->start_image_processing();
  ASSERT_TRUE(wait_idle(app_->image));
  std::lock_guard<std::mutex> lock(jobs.m);
  EXPECT_EQ(jobs.engines, (std::vector<OcrEngineKind>{OcrEngineKind::kTesseract, OcrEngineKind::kPpocr,
                                                      OcrEngineKind::kTesseract}));
  // The Word page has no engine choice; its runs carry the default.
  EXPECT_TRUE(app_->word.engine_menu.empty());
}

TEST_F(RunsTest, ImageRunWhoseFolderCannotBeCreated) {
  auto f = files(2, "p", ".png");
  // A plain file named blocker makes blocker/out impossible to create. The key handler then puts
  // the image field into manual mode so that this path is used.
  dir.write("blocker", "a file where the folder should be");
  app_->_append_image_paths(f);
  interp_->set_var("image_output_dir_var", dir / "blocker/out");
  app_->on_output_entry_key(app_->image);
  app_->start_image_processing();
  ASSERT_TRUE(wait_idle(app_->image));
  EXPECT_TRUE(jobs.called.empty());
  auto lines = log_lines(app_->image);
  ASSERT_FALSE(lines.empty());
  // Only the start of the line is compared, via a prefix rfind.
  EXPECT_EQ(lines[0].rfind("[错误] 无法创建输出目录: " + dir / "blocker/out", 0), 0u) << lines[0];
  EXPECT_EQ(box_title(last_box()), "错误");
  EXPECT_EQ(cget(app_->image.process_button, "-state"), "normal");
  EXPECT_EQ(cget(app_->image.stop_button, "-state"), "disabled");
}

TEST_F(RunsTest, ManualRelativeFolderIsShownAbsolute) {
  auto f = files(1);
  app_->_append_word_paths(f);
  // The surrounding blanks are trimmed, and the relative "out" is logged in its absolute form.
  interp_->set_var("word_output_dir_var", " out ");
  app_->on_output_entry_key(app_->word);
  app_->start_word_processing();
  ASSERT_TRUE(wait_idle(app_->word));
  EXPECT_EQ(log_lines(app_->word).front(), "输出目录: " + absolute_form("out"));
}

TEST_F(RunsTest, BothTabsAtOnceAndFrozenInputs) {
  auto w = files(2);
  auto i = files(2, "p", ".png");
  // Holding w[0] keeps the Word run going while the image run finishes on its own.
  jobs.block = w[0];
  app_->_append_word_paths(w);
  app_->_append_image_paths(i);
  app_->start_word_processing();
  app_->start_image_processing();
  ASSERT_TRUE(wait_idle(app_->image));
  EXPECT_TRUE(app_->word.run_active);
  EXPECT_EQ(box_title(last_box()), "成功");
  // During the Word run its list and field do not change.
  tcl({app_->word.listbox, "selection", "set", "0"});
  app_->remove_selected_word_items();
  app_->on_word_drop({dir.write("extra.docx", "x")});
  EXPECT_EQ(listbox_rows(app_->word).size(), 2u);
  EXPECT_EQ(app_->current_word_paths().size(), 2u);
  // Each page shows only its own lines.
  for (const auto& l : log_lines(app_->image)) EXPECT_EQ(l.find("f1.docx"), std::string::npos);
  jobs.gate.open();
  ASSERT_TRUE(wait_idle(app_->word));
  // One box per run: the image run's earlier box and the Word run's box now.
  EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(RunsTest, UnsupportedExtensionInWordDispatch) {
  bool docx = false, doc = false;
  auto job = [&](bool& flag) { return [&flag](const std::string&) { flag = true; }; };
  // The extension is matched without regard to case: ".DocX" goes to the first job and ".DOC" to
  // the second. The second call passes doc for both roles, so only the doc flag can be set by it.
  dispatch_word_job("/a/b.DocX", job(docx), job(doc));
  dispatch_word_job("/a/b.DOC", job(doc), job(doc));
  EXPECT_TRUE(docx);
  EXPECT_TRUE(doc);
  try {
    // ".docm" matches neither kind, so a JobError is expected. FAIL() is reached only if nothing
    // is thrown.
    dispatch_word_job("/a/b.docm", job(docx), job(doc));
    FAIL();
  } catch (const JobError& e) {
    EXPECT_STREQ(e.what(), "不支持的文件格式，仅支持DOC和DOCX");
  }
}

}  // namespace
}  // namespace tavimo::testing

namespace tavimo::testing {
namespace {

// Jobs that take a moment and sometimes fail, for many runs in a row.
JobFactory quick_jobs() {
  // Each job sleeps 200 + hash % 800 microseconds, so 200 to 999, logs a line, and throws for any
  // path containing "3".
  JobFactory f;
  auto make = [](const JobContext& ctx, const std::string&, const std::vector<std::string>&) -> FileJob {
    return [&ctx](const std::string& path) {
      std::this_thread::sleep_for(std::chrono::microseconds(200 + std::hash<std::string>{}(path) % 800));
      ctx.write_log("done " + path);
      if (path.find("3") != std::string::npos) throw JobError("three");
    };
  };
  f.word = make;
  f.image = make;
  return f;
}

TEST_F(GuiTest, StressManyRunsOnBothTabsWithRandomStops) {
  make_app(quick_jobs(), false);
  TempDir dir;
  std::vector<std::string> docs, pics;
  for (int i = 0; i < 5; ++i) {
    docs.push_back(dir.write("d" + std::to_string(i) + ".docx", "x"));
    pics.push_back(dir.write("p" + std::to_string(i) + ".png", "x"));
  }
  app_->_append_word_paths(docs);
  app_->_append_image_paths(pics);
  // The fixed seed makes the pauses and stop choices repeat identically from one test run to the
  // next.
  std::mt19937 rng(12345);
  constexpr int kRounds = 100;  // two runs per round
  for (int round = 0; round < kRounds; ++round) {
    app_->start_word_processing();
    app_->start_image_processing();
    // start_*_processing marks the tab active before returning, which the assert relies on.
    ASSERT_TRUE(app_->word.run_active && app_->image.run_active);
    // Stop one, both or neither after a random moment.
    pump_for(std::uniform_int_distribution<int>(0, 4)(rng) / 1000.0);
    // Bit 0 stops Word and bit 1 stops images. So 0 stops neither, 3 stops both, and a tab that
    // already ended is left alone.
    int which = std::uniform_int_distribution<int>(0, 3)(rng);
    if (which & 1 && app_->word.run_active) app_->stop_word_processing();
    if (which & 2 && app_->image.run_active) app_->stop_image_processing();
    ASSERT_TRUE(wait_until([&] { return !app_->word.run_active && !app_->image.run_active; }, 20))
        << "round " << round;
    // Every run ended through its restore step: one box per run.
    ASSERT_EQ(boxes().size(), static_cast<std::size_t>(2 * (round + 1)));
    EXPECT_EQ(cget(app_->word.process_button, "-state"), "normal");
    EXPECT_EQ(cget(app_->image.stop_button, "-state"), "disabled");
  }
}

}  // namespace
}  // namespace tavimo::testing
