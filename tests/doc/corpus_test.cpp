// Every real-world .doc we have (legacy Word versions, odd names, broken and
// misnamed files) either converts or fails with the .doc message; none hangs
// and none writes anywhere but its output folder. Runs only where the corpus
// and LibreOffice are present.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "support/temp_dir.hpp"
#include "word/doc_job.hpp"
#include "word/lo_process.hpp"

namespace tavimo {
namespace {

namespace fs = std::filesystem;

// Gathers the regular files ending in .doc, in any letter case, from the corpus's "doc" and "bad"
// subfolders, skipping a subfolder that is absent. Each folder found is appended to `folders` so
// the test can check afterwards that nothing was written there. Sorting keeps the printed report
// in a stable order.
std::vector<std::string> corpus_docs(std::vector<std::string>& folders) {
  std::vector<std::string> docs;
  for (const char* sub : {"doc", "bad"}) {
    fs::path folder = to_fs(std::string(TAVIMO_CORPUS) + "/" + sub);
    if (!fs::is_directory(folder)) continue;
    folders.push_back(from_fs(folder));
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() && ascii_lower(extension(from_fs(e.path().filename()))) == ".doc")
        docs.push_back(from_fs(e.path()));
  }
  std::sort(docs.begin(), docs.end());
  return docs;
}

// Lists every path below the folders, recursively and sorted, so listings taken before and after
// the run compare equal only if no entry was added or removed.
std::vector<std::string> listing(const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  for (const auto& f : folders)
    for (const auto& e : fs::recursive_directory_iterator(to_fs(f))) names.push_back(from_fs(e.path()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DocCorpus, EveryDocConvertsOrFailsWithTheDocMessage) {
  if (find_on_path("soffice").empty()) GTEST_SKIP() << "soffice not found on PATH (libreoffice-writer-nogui)";
  std::vector<std::string> folders;
  const std::vector<std::string> docs = corpus_docs(folders);
  if (docs.empty()) GTEST_SKIP() << "no corpus at " << TAVIMO_CORPUS;
  const std::vector<std::string> before = listing(folders);
  const std::string hint = std::string("\n") + kDocFailureHint;

  struct Outcome {
    std::string error;  // "" when converted
    double seconds = 0;
  };
  std::vector<Outcome> outcomes(docs.size());
  testing::TempDir out;
  // Shared counter: each worker claims an index with a post-increment, so every document is
  // converted by exactly one thread, and a worker stops once its claimed index reaches
  // docs.size().
  std::atomic<std::size_t> next{0};
  // Two conversions side by side: each has its own profile and folders.
  auto worker = [&] {
    for (std::size_t i = next++; i < docs.size(); i = next++) {
      JobContext ctx;
      // Each document gets its own numbered folder, so two corpus files with the same name cannot
      // overwrite each other's output.
      const std::string dir = out / std::to_string(i);
      auto start = std::chrono::steady_clock::now();
      try {
        process_doc_file(ctx, docs[i], dir);
      } catch (const JobError& e) {
        outcomes[i].error = e.what();
        // An empty error string means "converted" below, so an empty message is replaced to keep
        // the failure visible.
        if (outcomes[i].error.empty()) outcomes[i].error = "(empty message)";
      }
      outcomes[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();

  int converted = 0;
  std::vector<double> times;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(docs[i]);
    times.push_back(o.seconds);
    std::printf("%6.2f s  %-9s %s%s\n", o.seconds, o.error.empty() ? "converted" : "failed",
                file_name(docs[i]).c_str(), o.error.empty() ? "" : ("\n          " + o.error).c_str());
    // The per-document limit turns a hang into a failure.
    EXPECT_LT(o.seconds, 150.0);
    if (o.error.empty()) {
      ++converted;
      EXPECT_TRUE(fs::exists(to_fs(out / (std::to_string(i) + "/" + stem(file_name(docs[i])) + ".txt"))));
    } else {
      EXPECT_EQ(o.error.rfind("无法打开DOC文件: ", 0), 0u) << o.error;
      // This guards the substr below, which would underflow on a message shorter than the hint.
      ASSERT_GE(o.error.size(), hint.size());
      EXPECT_EQ(o.error.substr(o.error.size() - hint.size()), hint);
    }
  }
  std::sort(times.begin(), times.end());
  // With an even count this picks the upper of the two middle times; for 4 times it is index 2.
  // `times` is never empty here because an empty corpus was skipped above.
  std::printf("%d of %zu converted; median %.2f s, slowest %.2f s per document\n", converted, docs.size(),
              times[times.size() / 2], times.back());
  EXPECT_EQ(listing(folders), before) << "something was written into the corpus";
}

}  // namespace
}  // namespace tavimo

#endif  // _WIN32
