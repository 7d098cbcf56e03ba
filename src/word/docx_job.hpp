// The .docx job: one Word package to one text file and, when wanted, a folder
// holding a copy of every picture the main document part relates to.
#pragma once

#include <cstdint>
#include <string>

#include "core/job.hpp"

namespace tavimo {

// Reads the package at docx_path and writes "{stem}.txt" (and, with the
// pictures flag on, "{stem}_images/image_{n}{ext}"), names taken from
// original_input_path, or from docx_path when that is empty. out_dir empty
// means beside the source; otherwise that folder, created when missing.
// Runs on the worker thread; logs through ctx.
// Fails with JobError("处理DOCX文件时出错: " + cause). Returns normally on a stop.
void process_docx_file(const JobContext& ctx, const std::string& docx_path,
                       const std::string& original_input_path, const std::string& out_dir);

// The same for a package converted a moment ago from the entry in hand (the
// .doc job): a stop requested meanwhile does not skip it, since a run stops
// after the file in hand. Its text is always written; only the picture walk
// may end early.
void process_converted_docx_file(const JobContext& ctx, const std::string& docx_path,
                                 const std::string& original_input_path, const std::string& out_dir);

// Same with another bound on the bytes the document may write (text and
// pictures together; limits::kDocxOutputBytes above), for tests.
void process_docx_file(const JobContext& ctx, const std::string& docx_path,
                       const std::string& original_input_path, const std::string& out_dir,
                       std::uint64_t output_limit);

}  // namespace tavimo
