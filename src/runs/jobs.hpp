// The per-file jobs a run uses. The window and the batch converter take the
// real ones; tests hand in their own.
#pragma once

#include <functional>
#include <string>

#include "core/job.hpp"
#include "runs/run_loop.hpp"

namespace tavimo {

struct JobFactory {
  // Called once per run on the worker thread with the run's context and output
  // choice; returns the job called for each path. The context outlives the job.
  using Maker = std::function<FileJob(const JobContext& ctx, const std::string& output_choice)>;
  Maker word;
  Maker image;

  // The maker for a run of the given kind (kWordRun or kImageRun).
  const Maker& for_run(const RunKind& kind) const { return &kind == &kImageRun ? image : word; }
};

// Word: .docx and .doc by extension; pictures: one OCR engine per run.
JobFactory real_jobs();

}  // namespace tavimo
