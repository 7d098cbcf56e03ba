// Measurements for the picture job (driven by bench/ocr_bench.sh):
//
//   ocr_bench run OUTPUT_FOLDER PICTURE...
//       the picture job over every picture with one session, as an image run
//       does; prints nothing but failures.
//   ocr_bench score TRUTH_FOLDER PICTURE...
//       reads each picture with an in-process engine in both candidate page
//       layouts (3 = automatic, 6 = single block) and compares the text with
//       TRUTH_FOLDER/{stem}.txt. Set OMP_THREAD_LIMIT=1 in its environment.
//
// Scores: the character error rate (edit distance over the truth's length,
// white space removed and full-width punctuation folded to ASCII, so the
// engine's choice of punctuation width does not count) and the share of the
// truth's characters found anywhere in the text (order ignored).

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/output_file.hpp"
#include "core/paths.hpp"
#include "ocr/image_job.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/picture_decoder.hpp"

namespace {

using namespace tavimo;

std::u32string fold(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += len;
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
    static const std::map<char32_t, char32_t> punct = {{U'。', U'.'}, {U'、', U','}, {U'“', U'"'},
                                                       {U'”', U'"'},  {U'‘', U'\''}, {U'’', U'\''},
                                                       {U'—', U'-'},  {U'–', U'-'},  {U'„', U'"'}};
    if (auto it = punct.find(cp); it != punct.end()) cp = it->second;
    if (cp == U' ' || cp == U'\n' || cp == U'\t' || cp == U'\f' || cp == U'\r' || cp == 0x3000) continue;
    out.push_back(cp);
  }
  return out;
}

double error_rate(const std::u32string& truth, const std::u32string& got) {
  std::vector<std::size_t> prev(got.size() + 1), cur(got.size() + 1);
  for (std::size_t j = 0; j <= got.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= truth.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= got.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (truth[i - 1] == got[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return truth.empty() ? 0.0 : static_cast<double>(prev[got.size()]) / truth.size();
}

double found_share(const std::u32string& truth, const std::u32string& got) {
  std::map<char32_t, long> left;
  for (char32_t c : got) ++left[c];
  std::size_t found = 0;
  for (char32_t c : truth)
    if (left[c]-- > 0) ++found;
  return truth.empty() ? 1.0 : static_cast<double>(found) / truth.size();
}

std::string read_all(const std::string& path) { return read_file_bytes(path, std::size_t{1} << 30); }

std::string recognize(ocr::OcrEngine& engine, const std::string& bytes) {
  ocr::PageReader reader(bytes);
  engine.begin_picture();
  std::string text;
  int pages = 0;
  while (auto page = reader.next()) {
    if (pages++) text += ocr::kPageSeparator;
    text += engine.recognize(page.get());
  }
  return text;
}

int score(const std::string& truth_folder, const std::vector<std::string>& pictures) {
  setMsgSeverity(L_SEVERITY_NONE);
  ocr::OcrEngine automatic(3), single_block(6);
  double sum_err[2] = {0, 0}, sum_found[2] = {0, 0};
  int n = 0;
  std::printf("%-34s %8s %8s   %8s %8s\n", "picture", "CER psm3", "psm6", "found 3", "found 6");
  for (const auto& picture : pictures) {
    const std::string name = file_name(picture);
    const std::u32string truth = fold(read_all(join(truth_folder, stem(name) + ".txt")));
    const std::string bytes = read_all(picture);
    double err[2], found[2];
    ocr::OcrEngine* engines[2] = {&automatic, &single_block};
    for (int k = 0; k < 2; ++k) {
      const std::u32string got = fold(recognize(*engines[k], bytes));
      err[k] = error_rate(truth, got);
      found[k] = found_share(truth, got);
      sum_err[k] += err[k];
      sum_found[k] += found[k];
    }
    ++n;
    std::printf("%-34s %7.1f%% %7.1f%%   %7.1f%% %7.1f%%\n", name.c_str(), 100 * err[0], 100 * err[1],
                100 * found[0], 100 * found[1]);
  }
  if (n > 0)
    std::printf("%-34s %7.1f%% %7.1f%%   %7.1f%% %7.1f%%\n", "mean", 100 * sum_err[0] / n,
                100 * sum_err[1] / n, 100 * sum_found[0] / n, 100 * sum_found[1] / n);
  return 0;
}

int run(const std::string& output_folder, const std::vector<std::string>& pictures) {
  auto session = make_ocr_session();
  JobContext ctx;
  int failures = 0;
  for (const auto& picture : pictures) {
    try {
      process_image_file(ctx, *session, picture, output_folder);
    } catch (const JobError& e) {
      std::fprintf(stderr, "%s: %s\n", picture.c_str(), e.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s run OUTPUT_FOLDER PICTURE... | score TRUTH_FOLDER PICTURE...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::string> pictures(argv + 3, argv + argc);
  if (mode == "run") return run(argv[2], pictures);
  if (mode == "score") return score(argv[2], pictures);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
