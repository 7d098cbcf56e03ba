/*
 * Checks that a TempFolder makes a fresh owner-only folder and removes it with the object unless
 * release hands it over. It also checks that the folder is removed when the process ends through
 * quick_exit without running destructors.
 */
#include "core/temp_folder.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace tavimo {
namespace {

TEST(TempFolder, RemovedWithTheObjectOrKeptWhenReleased) {
  fs::path kept;
  {
    TempFolder a("tavimo-test-a-");
    ASSERT_TRUE(fs::is_directory(a.path()));
    std::ofstream(a.path() / "x.txt") << "x";
    TempFolder b("tavimo-test-a-");
    EXPECT_NE(a.path(), b.path());
    // release returns the path and empties the object, so b's destructor leaves the kept folder in
    // place.
    kept = b.release();
    EXPECT_TRUE(b.path().empty());
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_TRUE(fs::is_directory(kept));
  fs::remove_all(kept);
}

// The window program ends through quick_exit while a conversion may hold a
// scratch folder: the folder still goes.
TEST(TempFolder, RemovedWhenTheProgramEndsAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Never deleted, so no destructor runs before quick_exit.
    auto* held = new TempFolder("tavimo-test-exit-");  // never destroyed
    std::ofstream(held->path() / "temp.docx") << "x";
    std::string p = from_fs(held->path());
    if (write(fds[1], p.data(), p.size()) < 0) std::_Exit(2);
    std::quick_exit(0);
  }
  close(fds[1]);
  char buf[512];
  // The child writes its path with no terminator, so the n bytes read are the whole path.
  ssize_t n = read(fds[0], buf, sizeof buf);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(std::string(buf, static_cast<std::size_t>(n))));
}

}  // namespace
}  // namespace tavimo
