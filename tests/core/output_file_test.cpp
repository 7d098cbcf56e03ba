// Output and input files at the descriptor level: short temporary names, the
// clean-up of half-written files when the program is told to end, and inputs
// that are not regular files.
#include "core/output_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/input_file.hpp"
#include "core/paths.hpp"
#include "core/termination.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace tavimo {
namespace {

using testing::read_file;
using testing::TempDir;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(to_fs(folder))) names.push_back(from_fs(e.path().filename()));
  return names;
}

// A 255-byte name is legal; the temporary file beside it must be too.
TEST(OutputFile, LongestLegalNameIsWrittenWithoutLeftovers) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".txt";
  write_output_text_file(dir / name, "text");
  EXPECT_EQ(read_file(dir / name), "text");
  write_file_bytes(dir / name, "again");
  EXPECT_EQ(read_file(dir / name), "again");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
}

// The temporary name is never one that already exists: a link planted there
// is not followed.
TEST(OutputFile, PendingFileIsCreatedExclusively) {
  TempDir dir;
  {
    PendingFile a(dir.path(), dir / "t.txt");
    PendingFile b(dir.path(), dir / "t.txt");
    EXPECT_NE(a.path(), b.path());
    EXPECT_LE(file_name(a.path()).size(), 24u);
    EXPECT_EQ(folder_part(a.path()), dir.path());
    a.write("one");
    a.commit();
    EXPECT_EQ(read_file(dir / "t.txt"), "one");
    b.write("dropped");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.txt"});
}

// Told to end while a file is half written: the temporary file goes, and
// the exit status tells which signal it was.
TEST(OutputFile, HalfWrittenFileRemovedOnTermination) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      end_cleanly_on_signals(nullptr);
      auto* half = new PendingFile(dir.path(), dir / "x.txt");  // never finished
      half->write("half");
      if (write(fds[1], "r", 1) != 1) std::_Exit(2);
      for (;;) pause();
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
    kill(pid, signo);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << signo;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signo);
    EXPECT_TRUE(names_in(dir.path()).empty()) << signo;
  }
}

// The first Ctrl-C only asks for a stop when the program wants one; the
// second ends it.
TEST(OutputFile, FirstInterruptStopsSecondEnds) {
  pid_t pid = fork();
  if (pid == 0) {
    static StopEvent stop;
    end_cleanly_on_signals(&stop);
    raise(SIGINT);
    for (int i = 0; i < 500 && !stop.is_set(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!stop.is_set()) std::_Exit(3);
    raise(SIGINT);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::_Exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

// A listed name that now stands for a FIFO, a device or a folder is refused
// at once, never waited on.
TEST(InputFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", to_fs(dir / "zero.png"));
  fs::create_directory(to_fs(dir / "folder.png"));
  for (const char* name : {"fifo.png", "zero.png", "folder.png"}) {
    const auto start = std::chrono::steady_clock::now();
    try {
      read_input_file(dir / name, 1 << 20);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "无法打开文件 " + dir / name + ": 不是普通文件");
    }
    EXPECT_THROW(check_input_file(dir / name), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  dir.write("ok.png", "bytes");
  EXPECT_EQ(read_input_file(dir / "ok.png", 5), "bytes");
  EXPECT_EQ(check_input_file(dir / "ok.png"), 5u);
  EXPECT_THROW(read_input_file(dir / "ok.png", 4), std::runtime_error);
  try {
    read_input_file(dir / "missing.png", 5);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "无法打开文件 " + dir / "missing.png" + ": No such file or directory");
  }
}

}  // namespace
}  // namespace tavimo
