// Converts .docx files the way a Word run does, for whole-command timing
// (bench/docx_bench.sh runs it under hyperfine next to other tools).
//
//   docx_bench [--pictures] [--print] OUT_DIR FILE...
//
// Writes OUT_DIR/<stem>.txt per file (and <stem>_images with --pictures).
// --print writes each document's text to standard output instead, preceded by
// a line "==> FILE" (used to compare texts with other readers).
// Exits 1 when any file failed; each failure is reported on standard error.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/job.hpp"
#include "word/docx_job.hpp"
#include "word/docx_reader.hpp"

int main(int argc, char** argv) {
  bool pictures = false, print = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--pictures") == 0) pictures = true;
    else if (std::strcmp(argv[i], "--print") == 0) print = true;
  }
  if (argc - i < 2) {
    std::fprintf(stderr, "usage: docx_bench [--pictures] [--print] OUT_DIR FILE...\n");
    return 2;
  }
  std::string out_dir = argv[i++];
  std::atomic<bool> want_pictures{pictures};
  tavimo::JobContext ctx;
  ctx.extract_images = &want_pictures;
  int failed = 0;
  for (; i < argc; ++i) {
    if (print) {
      tavimo::docx::Package pkg;
      tavimo::docx::BodyText body;
      tavimo::docx::Result r = pkg.open_file(argv[i]);
      if (r) r = pkg.read_body(body);
      std::printf("==> %s\n", argv[i]);
      if (!r) {
        std::fprintf(stderr, "%s: %s\n", argv[i], r.description());
        ++failed;
        continue;
      }
      std::fwrite(body.joined().data(), 1, body.joined().size(), stdout);
      std::printf("\n");
      continue;
    }
    try {
      tavimo::process_docx_file(ctx, argv[i], "", out_dir);
    } catch (const tavimo::JobError& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
