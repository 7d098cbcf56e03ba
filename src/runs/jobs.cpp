#include "runs/jobs.hpp"

#include <memory>

#include "ocr/image_job.hpp"
#include "word/doc_job.hpp"
#include "word/docx_job.hpp"

namespace tavimo {

JobFactory real_jobs() {
  JobFactory f;
  f.word = [](const JobContext& ctx, const std::string& out_dir) -> FileJob {
    return [&ctx, out_dir](const std::string& path) {
      dispatch_word_job(
          path, [&](const std::string& p) { process_docx_file(ctx, p, p, out_dir); },
          [&](const std::string& p) { process_doc_file(ctx, p, out_dir); });
    };
  };
  f.image = [](const JobContext& ctx, const std::string& folder) -> FileJob {
    // One engine per run, reused for every picture of the run.
    OcrSessionOptions options;
    options.engine = ctx.ocr_engine;
    std::shared_ptr<OcrSession> session = make_ocr_session(std::move(options));
    return [&ctx, folder, session](const std::string& path) { process_image_file(ctx, *session, path, folder); };
  };
  return f;
}

}  // namespace tavimo
