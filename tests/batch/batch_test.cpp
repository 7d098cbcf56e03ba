// The batch converter, run as a separate process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/paths.hpp"
#include "support/docx_builder.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::testing {
namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs tavimo-batch (or `program`) with `args` in `cwd`. `on_output` sees
// stdout as it grows and may signal the child (given its pid). `env` is set
// in the child's environment on top of ours.
Result run_batch_program(const std::vector<std::string>& args, const std::string& cwd,
                         const std::function<void(const std::string&, pid_t)>& on_output = nullptr,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         const std::string& program = TAVIMO_BATCH_BIN) {
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Result r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      if (i == 0 && on_output) on_output(r.out, pid);
    }
  }
  if (open_fds > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string docx(const TempDir& dir, const std::string& name, const std::string& text) {
  return DocxBuilder().body(paragraphs_xml({text})).image("rId9", "image1.png", "PNGDATA").write(dir / name);
}

TEST(BatchProgram, WordFolderWithOneBrokenFile) {
  TempDir dir;
  docx(dir, "in/a.docx", "Alpha");
  docx(dir, "in/sub/b.DOCX", "Beta");
  dir.write("in/broken.docx", "not a zip at all");
  dir.write("in/notes.txt", "ignored");
  Result r = run_batch_program({"word", dir / "in"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir / "in/a.txt"), "Alpha");
  EXPECT_EQ(read_file(dir / "in/sub/b.txt"), "Beta");
  EXPECT_EQ(read_file(dir / "in/a_images/image_1.png"), "PNGDATA");
  EXPECT_NE(r.err.find("] [错误] 处理文件时出错: 处理DOCX文件时出错: "), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.out.find("开始处理: " + dir / "in/broken.docx"), std::string::npos);
  EXPECT_EQ(r.out.find("[错误]"), std::string::npos);
  EXPECT_NE(r.out.find("] 输出目录: 与源文件同级目录（默认）\n"), std::string::npos) << r.out;
  // The last line counts the failure.
  EXPECT_EQ(r.out.substr(r.out.rfind('[') + 11), "WORD文件已处理完成，但有 1 个文件处理失败（共 3 个）\n")
      << r.out;
}

TEST(BatchProgram, RelativeOutFolderAndNoImages) {
  TempDir dir;
  std::string a = docx(dir, "src/a.docx", "Alpha");
  Result r = run_batch_program({"word", "--out", "out/x", "--no-images", a}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out/x/a.txt"), "Alpha");
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "out/x/a_images")));
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "src/a.txt")));
  EXPECT_NE(r.out.find("输出目录: " + dir / "out/x"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.rfind('[') + 11), "所有WORD文件已处理完成\n") << r.out;
  // With pictures, into the same folder.
  r = run_batch_program({"word", "--out", "out/x", a}, dir.path());
  EXPECT_EQ(read_file(dir / "out/x/a_images/image_1.png"), "PNGDATA");
}

TEST(BatchProgram, UsageErrors) {
  TempDir dir;
  std::string a = docx(dir, "a.docx", "A");
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {{{}},
                        {{"word"}},
                        {{"pdf", a}},
                        {{"word", "--bogus", a}},
                        {{"image", a}},
                        {{"word", dir / "missing"}},
                        {{"word", "--out"}},
                        {{"image", "--engine", "bogus", a}},
                        {{"image", "--engine"}},
                        {{"word", "--engine", "ppocr", a}}};
  for (const auto& c : cases) {
    Result r = run_batch_program(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_NE(r.err.find("tavimo-batch word"), std::string::npos);
  }
  Result help = run_batch_program({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--no-images"), std::string::npos);
  EXPECT_NE(help.out.find("--engine tesseract|ppocr"), std::string::npos);
}

std::string picture(const std::string& name) { return std::string(TAVIMO_TEST_PICTURES) + "/" + name; }

TEST(BatchProgram, EngineChoiceReadsWithPpocrAndTesseractStaysTheDefault) {
  TempDir dir;
  for (const char* name : {"ppocr_banner.png", "ppocr_rotated.png"}) dir.write(name, read_file(picture(name)));
  Result r = run_batch_program(
      {"image", "--engine", "ppocr", "--out", "pp", dir / "ppocr_banner.png", dir / "ppocr_rotated.png"},
      dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "pp/ppocr_banner.txt"), "欢迎光临本店全场八折\n");
  EXPECT_EQ(read_file(dir / "pp/ppocr_rotated.txt"), "旋转的文字行Rotated 2024\n");

  // Without --engine: Tesseract, which reads the turned line its own way.
  Result t = run_batch_program({"image", "--out=ts", dir / "ppocr_rotated.png"}, dir.path());
  EXPECT_EQ(t.status, 0) << t.err;
  std::string text = read_file(dir / "ts/ppocr_rotated.txt");
  EXPECT_NE(text.find("2024"), std::string::npos) << text;
  EXPECT_NE(text, read_file(dir / "pp/ppocr_rotated.txt"));
}

TEST(BatchProgram, PpocrWithoutItsFilesFailsEveryPictureNamingThemAndTheRunGoesOn) {
  // The programs copied into a folder without the engine's files beside them.
  TempDir dir;
  const std::string bin = dir / "bin";
  std::filesystem::create_directories(to_fs(bin));
  for (const char* program : {TAVIMO_BATCH_BIN, TAVIMO_OCR_HELPER_BIN})
    std::filesystem::copy_file(program, to_fs(bin) / std::filesystem::path(program).filename());
  const std::string batch = bin + "/" + std::filesystem::path(TAVIMO_BATCH_BIN).filename().string();
  dir.write("pics/a.png", read_file(picture("ppocr_banner.png")));
  dir.write("pics/b.png", read_file(picture("page_two.png")));
  dir.write("out/a.txt", "earlier");

  Result r =
      run_batch_program({"image", "--engine", "ppocr", "--out", "out", dir / "pics"}, dir.path(), nullptr, {}, batch);
  EXPECT_EQ(r.status, 1);
  const std::string missing = "处理文件时出错: 缺少 PP-OCR 识别引擎的文件: " + bin + "/ppocr/libonnxruntime.so.1, " +
                              bin + "/ppocr/ch_PP-OCRv4_det_infer.onnx, " + bin +
                              "/ppocr/ch_PP-OCRv4_rec_infer.onnx, " + bin + "/ppocr/ppocr_keys_v1.txt";
  std::size_t first = r.err.find(missing);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing, first + missing.size()), std::string::npos) << "both pictures fail: " << r.err;
  EXPECT_EQ(read_file(dir / "out/a.txt"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "out/b.txt")));
  EXPECT_NE(r.out.find("开始处理: " + dir / "pics/b.png"), std::string::npos) << "the run goes on: " << r.out;
  EXPECT_NE(r.out.find("图片文字已提取完成，但有 2 张图片处理失败（共 2 张），保存在: "), std::string::npos) << r.out;
}

TEST(BatchProgram, ImageRunDefaultFolderAndStopBySigint) {
  TempDir dir;
  const std::string page = read_file(std::string(TAVIMO_TEST_DATA) + "/ocr/page_one.png");
  ASSERT_FALSE(page.empty());
  for (int i = 1; i <= 4; ++i)
    dir.write("pics/sub" + std::to_string(i % 2) + "/p" + std::to_string(i) + ".png", page);
  // Interrupt once the first picture has started: it finishes, the rest don't.
  bool sent = false;
  Result r = run_batch_program({"image", dir / "pics"}, dir.path(), [&](const std::string& out, pid_t pid) {
    if (!sent && out.find("开始处理: ") != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
  });
  const std::string folder = dir / "pics/提取的文本";
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("] 已停止：未继续处理剩余文件。当前输出目录: " + folder + "\n"), std::string::npos)
      << r.out;
  int texts = 0;
  for (auto& e : std::filesystem::directory_iterator(to_fs(folder))) texts += e.path().extension() == ".txt";
  EXPECT_EQ(texts, 1);
  EXPECT_NE(r.out.find("成功提取文字并保存到: " + folder), std::string::npos);
}

// Names may hold line feeds and escape sequences: printed, they must neither
// start a line of their own nor reach the terminal as control bytes.
TEST(BatchProgram, ControlCharactersInNamesAreEscaped) {
  TempDir dir;
  const std::string name = "a\n[00:00:00] forged\x1b[31mred\x7f\xc2\x9b\xff.docx";
  docx(dir, "in/" + name, "Alpha");
  Result r = run_batch_program({"word", "--no-images", dir / "in"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "in/a\n[00:00:00] forged\x1b[31mred\x7f\xc2\x9b\xff.txt"), "Alpha");
  for (const std::string* s : {&r.out, &r.err})
    for (unsigned char c : *s) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << int(c);
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(r.out.find("开始处理: " + dir / "in/a\\n[00:00:00] forged\\x1b[31mred\\x7f\\u009b\\xff.docx\n"),
            std::string::npos)
      << r.out;
  // Every line is one of the program's own: none starts with the forged stamp.
  EXPECT_EQ(r.out.find("\n[00:00:00] forged"), std::string::npos);
}

// A .doc failure ends with our hint on a line of its own, as in the window;
// a line feed in the name before it stays escaped.
TEST(BatchProgram, DocFailureHintIsALineOfItsOwn) {
  TempDir dir, empty_path;
  const std::string name = "b\n[00:00:00] forged.doc";
  dir.write("in/" + name, "legacy bytes");
  Result r = run_batch_program({"word", dir / ("in/" + name)}, dir.path(), nullptr, {{"PATH", empty_path.path()}});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("处理文件时出错: 无法打开DOC文件: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n请确保已安装Microsoft Word，或尝试将文件转换为DOCX格式后再处理\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\\n请确保"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("b\\n[00:00:00] forged.doc"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("\n[00:00:00] forged"), std::string::npos) << r.out << r.err;
}

// Arguments are file names exactly as the shell handed them over: a blank at
// either end is part of the name, never trimmed into another file's name.
TEST(BatchProgram, PathsAreTakenExactlyAsGiven) {
  TempDir dir;
  docx(dir, "x.docx", "Plain");
  Result r = run_batch_program({"word", " x.docx"}, dir.path());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "x.txt")));

  docx(dir, " x.docx", "Blank");
  r = run_batch_program({"word", "--no-images", "--out", " out", " x.docx"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / " out/ x.txt"), "Blank");
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "out")));
  EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "x.txt")));
  EXPECT_EQ(run_batch_program({"word", "--out", "", "x.docx"}, dir.path()).status, 2);
}

// A folder below the given one that cannot be listed (here: its path is longer
// than the system takes) is named on stderr; the rest is converted and the
// exit status says that something was left out.
TEST(BatchProgram, UnlistableFoldersAreReported) {
  TempDir dir;
  docx(dir, "in/a.docx", "Alpha");
  int fd = open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string part(200, 'd');
  std::string deep = dir / "in";
  while (deep.size() < 4200) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deep += "/" + part;
  }
  close(fd);
  Result r = run_batch_program({"word", "--no-images", dir / "in"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir / "in/a.txt"), "Alpha");
  EXPECT_NE(
      r.err.find("tavimo-batch: 无法读取文件夹，已跳过 (cannot list folder, skipped): " + dir / "in/" + part),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("] 所有WORD文件已处理完成\n"), std::string::npos);
  // The library's removal cannot reach that deep either; rm works relative.
  EXPECT_EQ(std::system(("rm -rf '" + dir / "in/" + part + "'").c_str()), 0);
}

// Is the process gone (or only a zombie waiting for its reaper)?
bool process_gone(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

// Ended from outside while a .doc is being converted: the converter goes
// with the program and no scratch folder stays in the temporary directory.
// A stand-in soffice that hangs in every conversion makes the moment certain.
TEST(BatchProgram, SignalsEndTheConverterAndRemoveScratchFolders) {
  struct Case {
    std::vector<int> signals;
    int status;
  };
  const Case cases[] = {
      {{SIGTERM}, 128 + SIGTERM}, {{SIGHUP}, 128 + SIGHUP}, {{SIGINT, SIGINT}, 128 + SIGINT}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("bin/soffice",
              "#!/bin/sh\n"
              "case \"$*\" in *--convert-to*) echo $$ > \"$FAKE_SOFFICE_PID\"; exec sleep 60;; esac\n"
              "echo 'LibreOffice 7.4.7.2'\n");
    std::filesystem::permissions(to_fs(dir / "bin/soffice"), std::filesystem::perms::owner_all);
    std::filesystem::create_directory(to_fs(dir / "tmp"));
    dir.write("in/a.doc", "{\\rtf1 text}");
    const std::string pid_file = dir / "soffice.pid";
    pid_t converter = 0;
    Result r = run_batch_program(
        {"word", dir / "in/a.doc"}, dir.path(),
        [&](const std::string&, pid_t pid) {
          if (converter != 0) return;
          for (int i = 0; i < 200 && read_file(pid_file).empty(); ++i) usleep(50 * 1000);
          converter = std::atoi(read_file(pid_file).c_str());
          for (int signo : c.signals) {
            kill(pid, signo);
            usleep(100 * 1000);
          }
        },
        {{"PATH", dir / "bin" + ":/usr/bin:/bin"}, {"TMPDIR", dir / "tmp"}, {"FAKE_SOFFICE_PID", pid_file}});
    ASSERT_GT(converter, 0) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    bool gone = false;
    for (int i = 0; i < 50 && !(gone = process_gone(converter)); ++i) usleep(20 * 1000);
    EXPECT_TRUE(gone) << "converter " << converter << " still running";
    if (!gone) kill(converter, SIGKILL);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(to_fs(dir / "tmp"))) left.push_back(from_fs(e.path()));
    EXPECT_TRUE(left.empty()) << c.signals[0] << ::testing::PrintToString(left);
    EXPECT_FALSE(std::filesystem::exists(to_fs(dir / "in/a.txt")));
  }
}

// Two inputs of one run that map to one output: the first keeps its text,
// the second fails naming both, and the run goes on.
TEST(BatchProgram, NoOutputOfTheRunIsReplacedByAnother) {
  TempDir dir;
  const std::string a = docx(dir, "a/report.docx", "From a");
  const std::string b = docx(dir, "b/report.docx", "From b");
  const std::string c = docx(dir, "c/other.docx", "Other");
  Result r = run_batch_program({"word", "--no-images", "--out", "out", a, b, c}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir / "out/report.txt"), "From a");
  EXPECT_EQ(read_file(dir / "out/other.txt"), "Other");
  EXPECT_NE(r.err.find("处理文件时出错: 处理DOCX文件时出错: 输出文件 out/report.txt 已由本次运行中的 " + a +
                       " 写入，为免覆盖，未保存 " + b + " 的结果\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "out/other.txt"), "Other") << "the run went on";
  // A later run may replace what an earlier one wrote.
  r = run_batch_program({"word", "--no-images", "--out", "out", b}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out/report.txt"), "From b");
}

}  // namespace
}  // namespace tavimo::testing
