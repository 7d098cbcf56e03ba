// The per-file jobs a run uses. The window and the batch converter take the
// real ones; tests hand in their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/job.hpp"
#include "ocr/ocr_pool.hpp"
#include "runs/run_loop.hpp"

namespace tavimo {

struct JobFactory {
  // Called once per run on the worker thread with the run's context, output
  // choice and list (the paths the job will be called with, in that order);
  // returns the job called for each path. The context outlives the job, and
  // the job goes before the run hands over its restore step.
  using Maker = std::function<FileJob(const JobContext& ctx, const std::string& output_choice,
                                      const std::vector<std::string>& paths)>;
  Maker word;
  Maker image;

  // The maker for a run of the given kind (kWordRun or kImageRun).
  const Maker& for_run(const RunKind& kind) const { return &kind == &kImageRun ? image : word; }
};

// Word: .docx and .doc by extension; pictures: a pool of recognition helpers
// per run, `ocr_helpers` of them when above 0, else as many as
// TAVIMO_OCR_HELPERS says, else as many as the machine suits (see
// choose_pool_size).
JobFactory real_jobs(int ocr_helpers = 0);

// The picture job of a run over `paths`: the pool recognises ahead while the
// job, called for each path in list order, writes each text and logs its
// line at that picture's turn, as process_image_file does.
FileJob image_run_job(const JobContext& ctx, const std::string& output_folder,
                      const std::vector<std::string>& paths, OcrPoolOptions options);

}  // namespace tavimo
