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
// requested before it began; a stop requested later still lets the entry's
// text be written (the picture walk may end early). Each call creates its own
// Word instance through `factory` and quits it exactly once.
//
// Entries Word must not be given fail before it starts, with
// JobError("无法打开DOC文件: " + reason) and no second line: not a readable
// regular file (a FIFO or device put in a listed file's place), empty, or
// protected by a password (Word would wait on a prompt no one sees).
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
