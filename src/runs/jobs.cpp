/*
 * Builds the makers for real per-file jobs. Word jobs send each path by extension to the .docx or
 * .doc processor. Each picture run gets an OcrPool over the run's list, and its job pulls each
 * path's text from the pool in list order and saves it.
 */
#include "runs/jobs.hpp"

#include <memory>

#include "ocr/image_job.hpp"
#include "word/doc_job.hpp"
#include "word/docx_job.hpp"

namespace tavimo {

JobFactory real_jobs(int ocr_helpers) {
  JobFactory f;
  f.word = [](const JobContext& ctx, const std::string& out_dir, const std::vector<std::string>&) -> FileJob {
    // The context is captured by reference, which relies on the factory's rule that it outlives
    // the job. The output folder is copied.
    return [&ctx, out_dir](const std::string& path) {
      dispatch_word_job(
          path, [&](const std::string& p) { process_docx_file(ctx, p, p, out_dir); },
          [&](const std::string& p) { process_doc_file(ctx, p, out_dir); });
    };
  };
  f.image = [ocr_helpers](const JobContext& ctx, const std::string& folder,
                          const std::vector<std::string>& paths) -> FileJob {
    OcrPoolOptions options;
    options.session.engine = ctx.ocr_engine;
    // A positive ocr_helpers argument takes precedence over the environment setting.
    options.forced_size = ocr_helpers > 0 ? ocr_helpers : forced_pool_size_from_environment();
    return image_run_job(ctx, folder, paths, std::move(options));
  };
  return f;
}

FileJob image_run_job(const JobContext& ctx, const std::string& output_folder,
                      const std::vector<std::string>& paths, OcrPoolOptions options) {
  // The job is called once per path in list order; `turn` finds the path's
  // place in the list from where the previous call left off.
  struct State {
    std::vector<std::string> paths;
    OcrPool pool;
    std::size_t turn = 0;
    State(const std::vector<std::string>& p, OcrPoolOptions o) : paths(p), pool(p, std::move(o)) {}
  };
  // The state is shared by every copy of the returned job, so `turn` and the pool persist between
  // calls.
  auto state = std::make_shared<State>(paths, std::move(options));
  return [&ctx, output_folder, state](const std::string& path) {
    auto& s = *state;
    while (s.turn < s.paths.size() && s.paths[s.turn] != path) ++s.turn;
    // A path that is not found ahead of `turn` throws. This includes a path that appears earlier
    // in the list, which the scan has already passed.
    if (s.turn == s.paths.size()) throw JobError("图片不在本次列表中: " + path);
    // Incrementing `turn` makes a path that occurs twice in the list match its next occurrence.
    const std::string text = s.pool.text_of(s.turn++);
    save_picture_text(ctx, path, output_folder, text);
  };
}

}  // namespace tavimo
