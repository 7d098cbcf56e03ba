// The .doc job: Word converts the document into a .docx package in a
// temporary folder, then the .docx job reads that package as if it were the
// .doc entry itself (same output names, same log lines).
#pragma once

#include <string>

#include "core/job.hpp"
#include "word/automation.hpp"

namespace tavimo {

// Converts one .doc entry. Runs on the Word run's worker thread and logs
// nothing of its own. Returns at once, without starting Word, when a stop was
// requested before it began; returns normally when the .docx job returned early
// on a stop. Each call creates its own Word instance through `factory` and
// quits it exactly once.
//
// Fails with JobError("无法打开DOC文件: " + cause + "\n请确保已安装Microsoft Word，
// 或尝试将文件转换为DOCX格式后再处理"). A failure from opening the document on
// (open, temporary folder, save, close, quit, the .docx job, removing the
// temporary files) has the cause "处理DOC文件时出错: " + its message, so the
// .docx job's own "处理DOCX文件时出错: " nests inside; a failure to create or
// hide Word, or to quit it after an earlier failure, is the cause as it stands.
// The temporary folder is removed on every path, also after a failure.
void process_doc_file(const JobContext& ctx, const std::string& doc_path, const std::string& out_dir,
                      const WordFactory& factory = default_word_factory());

// The second line of every .doc failure message.
inline constexpr const char* kDocFailureHint =
    "请确保已安装Microsoft Word，或尝试将文件转换为DOCX格式后再处理";

}  // namespace tavimo
