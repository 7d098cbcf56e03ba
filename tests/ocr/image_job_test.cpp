// The picture job end to end: real Tesseract with the installed chi_sim and
// eng data, through the helper program of this build tree. Pictures are
// small and each test shares one session across its cases (OCR is slow on
// small machines).

#include "ocr/image_job.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "ocr_fixtures.hpp"

namespace tavimo {
namespace {

using namespace tavimo::testing;
using namespace tavimo::testing::ocr_fixtures;
namespace fs = std::filesystem;

OcrSessionOptions test_options(std::vector<std::pair<std::string, std::string>> env = {}) {
  return {TAVIMO_OCR_HELPER, std::move(env)};
}

// A job context that keeps the lines the job logs.
struct Log {
  std::vector<std::string> lines;
  JobContext ctx;
  Log() {
    ctx.log = [this](const std::string& line) { lines.push_back(line); };
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string saved_line(const std::string& txt_path) { return "成功提取文字并保存到: " + txt_path; }

// Writes a shell script into `dir` and makes it executable.
std::string write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(to_fs(path), fs::perms::owner_all, fs::perm_options::add);
  return path;
}

// The job's error message, or "" when it succeeded.
std::string failure_of(const std::function<void()>& job) {
  try {
    job();
  } catch (const JobError& e) {
    return e.what();
  }
  return "";
}

TEST(ImageJob, ReadsChineseAndEnglishFromEveryKindOfPicture) {
  TempDir in, out;
  PixPtr one = decode(page_one_png()), two = decode(page_two_png());
  PixPtr sideways(pixRotate90(one.get(), -1));
  const std::vector<std::string> page_one_words = {"文字提取", "Tavimo reads", "第一页"};
  const std::vector<std::string> page_two_words = {"第二页", "Second page"};
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> words;
    std::string txt_name;
  } cases[] = {
      {"页面 一.png", page_one_png(), page_one_words, "页面 一.txt"},
      {"photo.final.jpg", encode(one.get(), IFF_JFIF_JPEG), page_one_words, "photo.final.txt"},
      {"receipt.jpeg", encode(two.get(), IFF_JFIF_JPEG), page_two_words, "receipt.txt"},
      {"scan.bmp", encode(two.get(), IFF_BMP), page_two_words, "scan.txt"},
      {"SCAN.TIF", encode(one.get(), IFF_TIFF_LZW), page_one_words, "SCAN.txt"},
      {"fax.tiff", encode(two.get(), IFF_TIFF_ZIP), page_two_words, "fax.txt"},
      {"sideways.jpg", with_exif_orientation(encode(sideways.get(), IFF_JFIF_JPEG), 6), page_one_words,
       "sideways.txt"},
      {"jpeg inside.png", encode(two.get(), IFF_JFIF_JPEG), page_two_words, "jpeg inside.txt"},
      {".png", page_two_png(), page_two_words, ".png.txt"},
  };
  auto session = make_ocr_session(test_options());
  for (const auto& c : cases) {
    Log log;
    const std::string picture = in.write(c.name, c.bytes);
    ASSERT_NO_THROW(process_image_file(log.ctx, *session, picture, out.path())) << c.name;
    const std::string txt = join(out.path(), c.txt_name);
    EXPECT_EQ(log.lines, std::vector<std::string>{saved_line(txt)}) << c.name;
    const std::string text = read_file(txt);
    for (const auto& word : c.words) EXPECT_TRUE(contains(text, word)) << c.name << " read as:\n" << text;
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << c.name;
  }

  // Every page of a TIFF, in order, joined by a form feed.
  Log log;
  process_image_file(log.ctx, *session, in.write("two pages.tif", multipage_tiff({one.get(), two.get()})),
                     out.path());
  const std::string text = read_file(join(out.path(), "two pages.txt"));
  const auto first = text.find("文字提取"), feed = text.find('\f'), second = text.find("Second page");
  ASSERT_NE(feed, std::string::npos) << text;
  EXPECT_LT(first, feed) << text;
  EXPECT_LT(feed, second) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find('\f', feed + 1), std::string::npos) << text;
}

TEST(ImageJob, WritesWhateverTheEngineReturnsAndReplacesEarlierFiles) {
  TempDir in, out;
  auto session = make_ocr_session(test_options());

  // A blank picture still counts: its (empty) text is written and logged.
  PixPtr blank(pixCreate(240, 120, 8));
  pixSetAll(blank.get());
  Log log;
  const std::string blank_txt = join(out.path(), "blank.txt");
  out.write("blank.txt", "text of an earlier run");
  process_image_file(log.ctx, *session, in.write("blank.png", encode(blank.get(), IFF_PNG)), out.path());
  EXPECT_EQ(log.lines, std::vector<std::string>{saved_line(blank_txt)});
  EXPECT_TRUE(fs::exists(to_fs(blank_txt)));
  EXPECT_EQ(read_file(blank_txt), "");

  // a.png and a.jpg both write a.txt: the later one wins.
  PixPtr two = decode(page_two_png());
  process_image_file(log.ctx, *session, in.write("a.png", page_one_png()), out.path());
  process_image_file(log.ctx, *session, in.write("a.jpg", encode(two.get(), IFF_JFIF_JPEG)), out.path());
  const std::string a = read_file(join(out.path(), "a.txt"));
  EXPECT_TRUE(contains(a, "Second page")) << a;
  EXPECT_FALSE(contains(a, "Tavimo")) << a;
  EXPECT_EQ(log.lines.size(), 3u);

  // A relative output folder stays relative in the log line.
  fs::current_path(to_fs(out.path()));
  fs::create_directory("结果");
  Log relative;
  process_image_file(relative.ctx, *session, join(in.path(), "a.png"), "结果");
  EXPECT_EQ(relative.lines, std::vector<std::string>{saved_line(join("结果", "a.txt"))});
  EXPECT_TRUE(contains(read_file(join(out.path(), "结果/a.txt")), "Tavimo"));
}

TEST(ImageJob, AReusedEngineReadsEachPictureLikeAFreshOne) {
  TempDir in;
  PixPtr one = decode(page_one_png()), two = decode(page_two_png());
  const std::vector<std::string> pictures = {page_one_png(), encode(two.get(), IFF_JFIF_JPEG),
                                             multipage_tiff({two.get(), one.get()}),
                                             encode(one.get(), IFF_BMP)};
  auto reused = make_ocr_session(test_options());
  std::vector<std::string> texts;
  for (const auto& p : pictures) texts.push_back(reused->recognize(p, "picture"));
  texts.push_back(reused->recognize(pictures[0], "picture"));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    auto fresh = make_ocr_session(test_options());
    EXPECT_EQ(fresh->recognize(pictures[i], "picture"), texts[i]) << "picture " << i;
  }
  EXPECT_EQ(texts.back(), texts.front());
}

TEST(ImageJob, ABadPictureFailsAloneAndLeavesAnEarlierTextFileAsItWas) {
  TempDir in, out;
  const std::string png = page_one_png();
  PixPtr source = decode(png);
  std::string rle_bmp = encode(source.get(), IFF_BMP);
  put_le(rle_bmp, 30, 1, 4);
  const std::string jpeg = encode(source.get(), IFF_JFIF_JPEG);
  struct Case {
    std::string name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"empty.png", "", "为空"},
      {"truncated.png", png.substr(0, png.size() / 2), "无法解码"},
      {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2), "截断"},
      {"rle.bmp", rle_bmp, "RLE"},
      {"huge.png", png_claiming(png, 30000, 30000), "尺寸过大"},
      {"notes.tif", "meeting notes, typed into a file with the wrong name", "不是可识别的图片"},
  };
  auto session = make_ocr_session(test_options());
  for (const auto& c : cases) {
    Log log;
    const std::string picture = in.write(c.name, c.bytes);
    const std::string txt = out.write(stem(c.name) + ".txt", "earlier text");
    const std::string message =
        failure_of([&] { process_image_file(log.ctx, *session, picture, out.path()); });
    EXPECT_TRUE(contains(message, c.says)) << c.name << ": " << message;
    EXPECT_TRUE(contains(message, picture)) << c.name << ": " << message;
    EXPECT_EQ(read_file(txt), "earlier text") << c.name;
    EXPECT_TRUE(log.lines.empty()) << c.name;
  }
  // A picture that has gone since it was listed fails with the file system's word.
  Log log;
  const std::string gone = join(in.path(), "gone.png");
  EXPECT_TRUE(contains(failure_of([&] { process_image_file(log.ctx, *session, gone, out.path()); }), gone));
  EXPECT_FALSE(fs::exists(to_fs(join(out.path(), "gone.txt"))));
  EXPECT_TRUE(contains(failure_of([&] { process_image_file(log.ctx, *session, gone, out.path()); }),
                       "无法打开文件 " + gone + ": No such file or directory"));

  // Replaced by a FIFO or a device since it was listed: refused at once, not waited on.
  const std::string fifo = join(in.path(), "fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = join(in.path(), "device.png");
  fs::create_symlink("/dev/zero", to_fs(device));
  for (const std::string& odd : {fifo, device}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of([&] { process_image_file(log.ctx, *session, odd, out.path()); }),
              "无法打开文件 " + odd + ": 不是普通文件");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }

  // The same session still reads the next picture.
  process_image_file(log.ctx, *session, in.write("good.png", png), out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "good.txt")), "Tavimo"));
}

// pic.png and pic.jpg of one run write one pic.txt: the second does not
// replace the first's text; a text from an earlier run is replaced as ever.
TEST(ImageJob, ASecondPictureOfTheRunDoesNotReplaceTheFirstsText) {
  TempDir in, out;
  auto session = make_ocr_session(test_options());
  out.write("pic.txt", "earlier run");
  RunOutputs outputs;
  Log log;
  log.ctx.outputs = &outputs;
  const std::string png = in.write("pic.png", page_one_png());
  const std::string jpg = in.write("pic.jpg", page_two_png());
  process_image_file(log.ctx, *session, png, out.path());
  const std::string first = read_file(join(out.path(), "pic.txt"));
  EXPECT_TRUE(contains(first, "Tavimo")) << first;
  const std::string txt = join(out.path(), "pic.txt");
  EXPECT_EQ(failure_of([&] { process_image_file(log.ctx, *session, jpg, out.path()); }),
            "输出文件 " + txt + " 已由本次运行中的 " + png + " 写入，为免覆盖，未保存 " + jpg + " 的结果");
  EXPECT_EQ(read_file(txt), first);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ImageJob, AnUnwritableTextFileFailsWithTheFileSystemsMessage) {
  TempDir in, out;
  auto session = make_ocr_session(test_options());
  Log log;
  const std::string removed = join(out.path(), "removed since the run began");
  const std::string message =
      failure_of([&] { process_image_file(log.ctx, *session, in.write("a.png", page_two_png()), removed); });
  EXPECT_TRUE(contains(message, join(removed, "a.txt"))) << message;
  EXPECT_TRUE(log.lines.empty());
}

TEST(ImageJob, APictureThatKillsTheHelperFailsAloneAndTheNextGetsAFreshHelper) {
  TempDir in, out, state;
  // Stands in for a helper that crashes on a picture: the first one started
  // reads the whole request, then dies of a segmentation fault; later ones
  // are the real helper (recording their process id).
  const std::string wrapper = write_script(state, "helper.sh", R"(
if [ ! -e "$STATE/crashed" ]; then
  : > "$STATE/crashed"
  length=$(head -c 8 | od -An -t u8)
  head -c "$length" > /dev/null
  kill -SEGV $$
fi
echo $$ > "$STATE/pid"
echo "$OMP_THREAD_LIMIT" > "$STATE/thread-limit"
exec "$REAL_HELPER"
)");
  // The helper runs the engine on one OpenMP thread whatever our environment says.
  ::setenv("OMP_THREAD_LIMIT", "4", 1);
  OcrSessionOptions options{wrapper, {{"STATE", state.path()}, {"REAL_HELPER", TAVIMO_OCR_HELPER}}};
  auto session = make_ocr_session(options);
  Log log;
  const std::string first = in.write("first.png", page_one_png());
  const std::string message = failure_of([&] { process_image_file(log.ctx, *session, first, out.path()); });
  EXPECT_TRUE(contains(message, "信号 11")) << message;
  EXPECT_TRUE(contains(message, first)) << message;
  EXPECT_FALSE(fs::exists(to_fs(join(out.path(), "first.txt"))));

  process_image_file(log.ctx, *session, in.write("second.png", page_two_png()), out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "second.txt")), "Second page"));
  EXPECT_EQ(read_file(state / "thread-limit"), "1\n");

  // A helper that dies between pictures costs the next picture nothing.
  const pid_t pid = std::stoi(read_file(state / "pid"));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  for (int i = 0; i < 500; ++i) {  // until it is a zombie: its end of the stream is closed
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty() || contains(stat, ") Z")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  process_image_file(log.ctx, *session, in.write("third.png", page_one_png()), out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "third.txt")), "Tavimo"));
  EXPECT_EQ(log.lines.size(), 2u);
}

// Small files that would cost minutes of recognition or gigabytes of memory
// fail at once with the bound they break; the next picture reads as ever.
TEST(ImageJob, PicturesBeyondThePixelBoundsFailFastAndAloneThroughTheHelper) {
  TempDir in, out;
  struct Case {
    std::string name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"1000 huge pages.tif", blank_g4_tiff(16384, 16384, 1000), "尺寸过大"},
      {"1000 large pages.tif", blank_g4_tiff(8192, 8192, 1000), "所有页面共最多 1073741824 像素"},
      {"wide.png", blank_rgba_png(32767, 8192), "尺寸过大"},
  };
  auto session = make_ocr_session(test_options());
  Log log;
  for (const auto& c : cases) {
    const std::string picture = in.write(c.name, c.bytes);
    const auto start = std::chrono::steady_clock::now();
    const std::string message =
        failure_of([&] { process_image_file(log.ctx, *session, picture, out.path()); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_TRUE(contains(message, c.says)) << c.name << ": " << message;
    EXPECT_TRUE(contains(message, picture)) << c.name << ": " << message;
  }
  process_image_file(log.ctx, *session, in.write("good.png", page_one_png()), out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "good.txt")), "Tavimo"));
  EXPECT_EQ(log.lines.size(), 1u);
}

// A picture that needs more memory than the helper may have fails with a
// message saying so, and the next picture gets a fresh helper. The bound is
// lowered for the test by the helper's parent shell; the helper keeps a
// lower bound it finds in place.
TEST(ImageJob, APictureBeyondTheHelpersMemoryFailsAloneAndTheNextGetsAFreshHelper) {
  TempDir in, out, state;
  const std::string wrapper = write_script(state, "helper.sh", R"(
echo $$ >> "$STATE/started"
ulimit -d 250000
exec "$REAL_HELPER"
)");
  OcrSessionOptions options{wrapper, {{"STATE", state.path()}, {"REAL_HELPER", TAVIMO_OCR_HELPER}}};
  auto session = make_ocr_session(options);
  Log log;
  // 8000x8000 in colour decodes to 256 MB.
  const std::string big = in.write("big.png", blank_rgba_png(8000, 8000));
  const std::string message = failure_of([&] { process_image_file(log.ctx, *session, big, out.path()); });
  EXPECT_EQ(message,
            "内存不足：识别这张图片所需的内存超出了文字识别进程的上限（244 MB），图片可能过大: " + big);
  process_image_file(log.ctx, *session, in.write("good.png", page_one_png()), out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "good.txt")), "Tavimo"));
  const std::string started = read_file(state / "started");
  EXPECT_EQ(std::count(started.begin(), started.end(), '\n'), 2) << started;
}

// Where this machine keeps Tesseract's language data, "" if not found.
std::string system_tessdata() {
  for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                          "/usr/share/tessdata", "/usr/local/share/tessdata"})
    if (fs::exists(fs::path(dir) / "eng.traineddata")) return dir;
  return "";
}

TEST(ImageJob, MissingLanguageDataFailsEveryPictureWithTheEnginesMessage) {
  TempDir in, out, empty, eng_only;
  const std::string tessdata = system_tessdata();
  ASSERT_FALSE(tessdata.empty());
  fs::create_symlink(fs::path(tessdata) / "eng.traineddata", to_fs(eng_only / "eng.traineddata"));
  const std::string one = in.write("one.png", page_one_png());
  const std::string two = in.write("two.png", page_two_png());

  for (const auto& data_dir : {empty.path(), eng_only.path()}) {
    auto session = make_ocr_session(test_options({{"TESSDATA_PREFIX", data_dir}}));
    for (const auto& picture : {one, two}) {
      Log log;
      const std::string message =
          failure_of([&] { process_image_file(log.ctx, *session, picture, out.path()); });
      // Tesseract's own words name the data it could not load.
      EXPECT_TRUE(contains(message, "chi_sim")) << data_dir << ": " << message;
      EXPECT_TRUE(contains(message, data_dir)) << message;
      EXPECT_TRUE(log.lines.empty());
    }
  }
  EXPECT_TRUE(fs::is_empty(to_fs(out.path())));

  // The engine's default data (no override) reads the same pictures.
  auto session = make_ocr_session(test_options());
  Log log;
  process_image_file(log.ctx, *session, one, out.path());
  EXPECT_TRUE(contains(read_file(join(out.path(), "one.txt")), "Tavimo"));
}

TEST(ImageJob, NothingIsPrintedOnStandardError) {
  TempDir in, out, state;
  // The helper's standard error, kept where we can look at it.
  const std::string wrapper = write_script(state, "helper.sh", "exec \"$REAL_HELPER\" 2>\"$STATE/stderr\"\n");
  const std::string our_stderr = state / "our-stderr";
  fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(our_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  {
    // Pictures without resolution information (the engine estimates one and
    // says so), a damaged picture, and an engine without language data.
    Log log;
    auto session = make_ocr_session({wrapper, {{"STATE", state.path()}, {"REAL_HELPER", TAVIMO_OCR_HELPER}}});
    process_image_file(log.ctx, *session, in.write("a.png", page_one_png()), out.path());
    failure_of([&] {
      process_image_file(log.ctx, *session, in.write("b.png", "\x89PNG\r\n\x1a\nbroken"), out.path());
    });
    TempDir empty;
    auto no_data = make_ocr_session(
        {wrapper,
         {{"STATE", state.path()}, {"REAL_HELPER", TAVIMO_OCR_HELPER}, {"TESSDATA_PREFIX", empty.path()}}});
    failure_of([&] { process_image_file(log.ctx, *no_data, join(in.path(), "a.png"), out.path()); });
  }
  fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_TRUE(fs::exists(to_fs(state / "stderr")));
  EXPECT_EQ(read_file(state / "stderr"), "");
  EXPECT_EQ(read_file(our_stderr), "");
}

TEST(ImageJob, AMissingHelperFailsEachPictureClearly) {
  TempDir in, out;
  auto session = make_ocr_session({join(in.path(), "no-such-helper"), {}});
  Log log;
  const std::string picture = in.write("a.png", page_one_png());
  for (int i = 0; i < 2; ++i) {
    const std::string message =
        failure_of([&] { process_image_file(log.ctx, *session, picture, out.path()); });
    EXPECT_TRUE(contains(message, "no-such-helper")) << message;
  }
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace tavimo
