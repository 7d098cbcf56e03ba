// Picture runs with a pool of recognition helpers: whatever order the helpers
// finish in, the run's statuses, lines and text files come in list order, as
// if one picture were read after another. Most tests use a stand-in helper
// that does what each picture file says (fake_ocr_helper.cpp); one compares
// the real engine with one helper and with several.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/machine.hpp"
#include "core/paths.hpp"
#include "ocr/ocr_fixtures.hpp"
#include "runs/jobs.hpp"
#include "support/temp_dir.hpp"

namespace tavimo {
namespace {

using namespace tavimo::testing;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void touch(const std::string& path) { std::ofstream(to_fs(path)).flush(); }

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One picture run through run_batch with the real picture job, recording
// every status and line in the order issued, and checking at each one that
// the text files present are exactly those whose saved line has come.
struct PictureRun {
  TempDir in, out, state;
  std::vector<std::string> paths;
  std::vector<std::string> events;  // "S {status} {progress}", "L {line}", "E {error line}"
  std::vector<std::string> order_faults;
  StopEvent stop;
  std::function<void(const std::string& line)> on_line;  // called on the worker for each line

  std::string picture(const std::string& name, const std::string& bytes) {
    paths.push_back(in.write(name, bytes));
    return paths.back();
  }
  std::string txt(std::size_t i) const { return join(out.path(), stem(file_name(paths[i])) + ".txt"); }

  std::set<std::string> txt_files() const {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(to_fs(out.path()))) found.insert(from_fs(e.path()));
    return found;
  }

  RunOutcome go(OcrPoolOptions options) {
    std::set<std::string> saved;
    auto check = [&] {
      if (txt_files() != saved)
        order_faults.push_back("text files differ from saved lines at: " + events.back());
    };
    JobContext ctx;
    RunReporter report;
    report.status = [&](const std::string& m, std::optional<double> p) {
      std::ostringstream s;
      s << "S " << m << " " << (p ? std::to_string(*p) : "-");
      events.push_back(s.str());
      check();
    };
    report.log = [&](const std::string& text, bool is_error) {
      events.push_back((is_error ? "E " : "L ") + text);
      const std::string prefix = "成功提取文字并保存到: ";
      if (text.rfind(prefix, 0) == 0) saved.insert(text.substr(prefix.size()));
      check();
      if (on_line) on_line(text);
    };
    ctx.log = [&](const std::string& line) { report.log(line, false); };
    ctx.stop = &stop;
    FileJob job = image_run_job(ctx, out.path(), paths, std::move(options));
    return run_batch(kImageRun, paths, out.path(), stop, job, report).outcome;
  }

  OcrPoolOptions fake(int helpers) const {
    return {{TAVIMO_FAKE_OCR_HELPER, {{"FAKE_STATE", state.path()}}}, helpers};
  }
  std::vector<std::string> state_lines(const std::string& name) const {
    return lines_of(read_file(state / name));
  }

  // The events of a run in which picture i ends with results[i] (a saved
  // line for "", else that error line), stopped before `stopped_at`.
  std::vector<std::string> expected(const std::vector<std::string>& results,
                                    std::size_t stopped_at = SIZE_MAX) {
    std::vector<std::string> e{"L 输出目录: " + out.path()};
    const std::size_t n = paths.size();
    std::size_t failed = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == stopped_at) {
        e.push_back("S 已停止 -");
        e.push_back("L 已停止：未继续处理剩余文件。当前输出目录: " + out.path());
        return e;
      }
      e.push_back("S 处理文件 " + std::to_string(i + 1) + "/" + std::to_string(n) + ": " +
                  file_name(paths[i]) + " " + std::to_string(double(i) / double(n) * 100.0));
      e.push_back("L 开始处理: " + paths[i]);
      e.push_back(results[i].empty() ? "L 成功提取文字并保存到: " + txt(i)
                                     : "E 处理文件时出错: " + results[i]);
      failed += results[i].empty() ? 0 : 1;
    }
    const std::string f = std::to_string(failed), c = std::to_string(n);
    if (failed == 0) {
      e.push_back("S 所有文件处理完成 " + std::to_string(100.0));
      e.push_back("L 所有图片文字已提取完成，保存在: " + out.path());
    } else {
      e.push_back("S 处理完成，" + f + " 个文件失败（共 " + c + " 个） " + std::to_string(100.0));
      e.push_back("L 图片文字已提取完成，但有 " + f + " 张图片处理失败（共 " + c +
                  " 张），保存在: " + out.path());
    }
    return e;
  }
};

// Started helpers that are still running (not yet reaped by us).
std::vector<std::string> running(const std::vector<std::string>& pids) {
  std::vector<std::string> alive;
  for (const auto& pid : pids)
    if (::kill(std::stoi(pid), 0) == 0 || errno != ESRCH) alive.push_back(pid);
  return alive;
}

TEST(ImageRunTest, EveryLineAndFileComesInListOrderWhateverOrderHelpersFinishIn) {
  PictureRun run;
  std::mt19937 random(12);
  std::vector<std::string> results;
  // A slow picture first, then quick ones of varied length, one the helper
  // cannot read and one that kills its helper.
  run.picture("slow.png", "SLEEP 1500");
  results.push_back("");
  for (int i = 1; i <= 14; ++i) {
    std::string name = "p" + std::to_string(i) + (i % 3 ? ".png" : ".jpg");
    if (i == 5) {
      run.picture(name, "BAD");
      results.push_back("无法解码图片: " + run.paths.back());
    } else if (i == 9) {
      run.picture(name, "DIE");
      results.push_back("DIED");  // the whole message is checked below
    } else {
      run.picture(name, "SLEEP " + std::to_string(random() % 60));
      results.push_back("");
    }
  }
  ASSERT_EQ(run.go(run.fake(3)), RunOutcome::finished);
  EXPECT_TRUE(run.order_faults.empty()) << run.order_faults.front();

  auto expected = run.expected(results);
  const std::string died = "E 处理文件时出错: 识别图片时文字识别进程被信号 9";
  auto it =
      std::find_if(run.events.begin(), run.events.end(), [&](auto& e) { return e.rfind(died, 0) == 0; });
  ASSERT_NE(it, run.events.end());
  EXPECT_TRUE(contains(*it, run.paths[9])) << *it;
  std::replace(expected.begin(), expected.end(), std::string("E 处理文件时出错: DIED"), *it);
  EXPECT_EQ(run.events, expected);

  for (std::size_t i = 0; i < run.paths.size(); ++i)
    if (i != 5 && i != 9) {
      EXPECT_EQ(read_file(run.txt(i)), "read: " + read_file(run.paths[i]) + "\n") << i;
    }
  EXPECT_FALSE(fs::exists(to_fs(run.txt(5))));
  EXPECT_FALSE(fs::exists(to_fs(run.txt(9))));

  // The quick pictures were read while the slow one was in hand, by the
  // other helpers; the one that died was replaced; none is left running.
  const auto answered = run.state_lines("answered");
  ASSERT_FALSE(answered.empty());
  EXPECT_NE(answered.front(), "SLEEP 1500");
  const auto started = run.state_lines("started");
  EXPECT_EQ(started.size(), 4u);
  EXPECT_EQ(running(started), std::vector<std::string>{});
}

TEST(ImageRunTest, AStopDuringTheFirstPictureWritesNothingRecognisedAheadAndEndsEveryHelper) {
  PictureRun run;
  const std::string release = run.state / "release";
  run.picture("first.png", "WAIT " + release);
  for (int i = 1; i <= 3; ++i) run.picture("ahead" + std::to_string(i) + ".png", "TEXT");
  run.picture("busy.png", "HANG");
  for (int i = 1; i <= 3; ++i) run.picture("later" + std::to_string(i) + ".png", "TEXT");

  auto outcome = std::async(std::launch::async, [&] { return run.go(run.fake(3)); });
  // Wait until three pictures have been read ahead and a helper is busy with the next.
  ASSERT_TRUE(wait_until(
      [&] {
        return run.state_lines("answered").size() >= 3 && contains(read_file(run.state / "requests"), "HANG");
      },
      30));
  run.stop.set();
  touch(release);
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), RunOutcome::stopped);

  EXPECT_EQ(run.events, run.expected({""}, 1));
  EXPECT_TRUE(run.order_faults.empty()) << run.order_faults.front();
  EXPECT_EQ(run.txt_files(), std::set<std::string>{run.txt(0)});
  EXPECT_EQ(running(run.state_lines("started")), std::vector<std::string>{});
}

TEST(ImageRunTest, AHelperKilledFromOutsideFailsItsPictureAloneAndIsReplaced) {
  PictureRun run;
  const std::string never = run.state / "never", release = run.state / "release";
  // Two helpers: one reads a.png, then waits on hold.png until released; the
  // other waits on victim.png until it is killed, then the next pictures
  // need a fresh helper.
  run.picture("a.png", "TEXT");
  run.picture("victim.png", "WAIT " + never);
  run.picture("hold.png", "WAIT " + release);
  for (int i = 1; i <= 3; ++i) run.picture("b" + std::to_string(i) + ".png", "TEXT b" + std::to_string(i));
  auto outcome = std::async(std::launch::async, [&] { return run.go(run.fake(2)); });
  auto requested = [&](const std::string& what) {
    for (const auto& l : run.state_lines("requests"))
      if (contains(l, what)) return l.substr(0, l.find(' '));
    return std::string();
  };
  ASSERT_TRUE(wait_until([&] { return !requested(never).empty() && !requested(release).empty(); }, 30));
  ASSERT_EQ(::kill(std::stoi(requested(never)), SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] { return run.state_lines("answered").size() == 4; }, 30));
  touch(release);
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), RunOutcome::finished);

  std::vector<std::string> results(run.paths.size());
  results[1] = "识别图片时文字识别进程被信号 9 (Killed) 终止: " + run.paths[1];
  EXPECT_EQ(run.events, run.expected(results));
  EXPECT_TRUE(run.order_faults.empty()) << run.order_faults.front();
  const auto started = run.state_lines("started");
  EXPECT_EQ(started.size(), 3u);
  EXPECT_EQ(requested("b1"), started.back());
  EXPECT_EQ(running(started), std::vector<std::string>{});
}

TEST(ImageRunTest, OneHelperReadsStrictlyOnePictureAfterAnother) {
  PictureRun run;
  for (int i = 1; i <= 4; ++i) run.picture("p" + std::to_string(i) + ".png", "SLEEP 10");
  // When picture i is saved, the helper has been asked for pictures 0..i only.
  std::vector<std::size_t> asked;
  run.on_line = [&](const std::string& line) {
    if (line.rfind("成功提取文字并保存到: ", 0) == 0) asked.push_back(run.state_lines("requests").size());
  };
  ASSERT_EQ(run.go(run.fake(1)), RunOutcome::finished);
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(run.events, run.expected(std::vector<std::string>(4)));
  EXPECT_EQ(run.state_lines("started").size(), 1u);

  // A stop during the first picture: nothing else was ever asked for.
  PictureRun stopped;
  const std::string release = stopped.state / "release";
  stopped.picture("first.png", "WAIT " + release);
  stopped.picture("second.png", "TEXT");
  auto outcome = std::async(std::launch::async, [&] { return stopped.go(stopped.fake(1)); });
  ASSERT_TRUE(wait_until([&] { return stopped.state_lines("requests").size() == 1; }, 30));
  stopped.stop.set();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  touch(release);
  EXPECT_EQ(outcome.get(), RunOutcome::stopped);
  EXPECT_EQ(stopped.state_lines("requests").size(), 1u);
}

TEST(ImageRunTest, AWordRunKeepsItsCoreFromAnAutomaticallySizedPool) {
  PictureRun run;
  for (int i = 1; i <= 6; ++i) run.picture("p" + std::to_string(i) + ".png", "SLEEP 30");
  {
    CoreClaim word_run(usable_cores());  // as if Word runs kept every core busy
    ASSERT_EQ(run.go(run.fake(0)), RunOutcome::finished);
  }
  std::set<std::string> helpers;
  for (const auto& l : run.state_lines("requests")) helpers.insert(l.substr(0, l.find(' ')));
  EXPECT_EQ(helpers.size(), 1u);
  EXPECT_EQ(claimed_cores(), 0);
}

TEST(ImageRunTest, PoolSizeFollowsCoresMemoryPicturesAndTheUsersChoice) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  struct Case {
    PoolSizing sizing;
    int size;
  } cases[] = {
      {{2, 24 * gib, 20, 0}, 2},       {{16, 24 * gib, 20, 0}, 16},
      {{16, std::nullopt, 20, 0}, 16}, {{16, gib, 20, 0}, 4},  // a quarter GiB planned per helper
      {{16, gib / 8, 20, 0}, 1},                               // never fewer than one
      {{16, 24 * gib, 3, 0}, 3},                               // no more than the pictures
      {{16, 24 * gib, 0, 0}, 1},       {{256, 64 * 24 * gib, 500, 0}, 32},  // at most kMaxHelpers
      {{0, 24 * gib, 20, 0}, 1},       {{2, gib / 8, 20, 6}, 6},            // forced: as asked
      {{2, 24 * gib, 4, 6}, 4},                                             // but no more than the pictures
      {{2, 24 * gib, 100, 1000}, 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_pool_size(c.sizing), c.size)
        << c.sizing.cores << " cores, " << c.sizing.pictures << " pictures, forced " << c.sizing.forced;
  }
  for (auto [value, forced] : std::vector<std::pair<const char*, int>>{
           {"3", 3}, {"1", 1}, {"", 0}, {"0", 0}, {"-2", 0}, {"two", 0}, {"4x", 0}, {"99999", 0}}) {
    ::setenv("TAVIMO_OCR_HELPERS", value, 1);
    EXPECT_EQ(forced_pool_size_from_environment(), forced) << value;
  }
  ::unsetenv("TAVIMO_OCR_HELPERS");
  EXPECT_EQ(forced_pool_size_from_environment(), 0);
}

TEST(ImageRunTest, TheRealEngineReadsALargePageThenSmallOnesTheSameWithOneHelperOrTwo) {
  using namespace tavimo::testing::ocr_fixtures;
  PixPtr one = decode(page_one_png()), two = decode(page_two_png());
  PixPtr large(pixScale(one.get(), 3.0, 3.0));
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"large.png", encode(large.get(), IFF_PNG)},      {"small1.png", page_two_png()},
      {"small2.jpg", encode(one.get(), IFF_JFIF_JPEG)}, {"broken.png", "\x89PNG\r\n\x1a\nbroken"},
      {"small3.bmp", encode(two.get(), IFF_BMP)},       {"small4.png", page_one_png()}};
  std::vector<std::string> texts[2];
  std::vector<std::string> events[2];
  for (int helpers : {1, 2}) {
    PictureRun run;
    for (const auto& [name, bytes] : pictures) run.picture(name, bytes);
    ASSERT_EQ(run.go({{TAVIMO_OCR_HELPER, {}}, helpers}), RunOutcome::finished);
    EXPECT_TRUE(run.order_faults.empty()) << run.order_faults.front();
    for (std::size_t i = 0; i < pictures.size(); ++i) texts[helpers - 1].push_back(read_file(run.txt(i)));
    // The same lines, with this run's folders taken out.
    for (auto e : run.events) {
      for (const auto& folder : {run.in.path(), run.out.path()})
        for (std::size_t at; (at = e.find(folder)) != std::string::npos;) e.replace(at, folder.size(), "DIR");
      events[helpers - 1].push_back(e);
    }
  }
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(events[1], events[0]);
  EXPECT_TRUE(contains(texts[0][0], "Tavimo")) << texts[0][0];
  EXPECT_TRUE(contains(texts[0][1], "Second page")) << texts[0][1];
  EXPECT_EQ(std::count_if(events[0].begin(), events[0].end(), [](auto& e) { return e[0] == 'E'; }), 1);
}

}  // namespace
}  // namespace tavimo
