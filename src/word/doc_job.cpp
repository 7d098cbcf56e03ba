#include "word/doc_job.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/paths.hpp"
#include "core/temp_folder.hpp"
#include "word/doc_probe.hpp"
#include "word/docx_job.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

constexpr const char* kOpenPrefix = "无法打开DOC文件: ";
constexpr const char* kProcessPrefix = "处理DOC文件时出错: ";
constexpr const char* kUnknownError = "未知错误";

// A new, uniquely named folder in the system's temporary directory holding the
// one package Word saves for us. Whatever is left of it goes when the object
// does; remove() is the checked removal of the way to success.
class DocScratch {
 public:
  DocScratch() : folder_("tavimo-doc-") {}

  std::string docx_path() const { return from_fs(folder_.path() / "temp.docx"); }

  // The document first, then the folder. Throws with the file system's message.
  void remove() {
    const fs::path folder = folder_.path();
    fs::remove(folder / "temp.docx");
    fs::remove(folder);
    folder_.release();
  }

 private:
  TempFolder folder_;
};

// Word created, hidden, asked to convert, quit. Throws std::runtime_error
// (or anything the .docx job throws) with the message the outer layer wraps.
void convert_and_extract(const JobContext& ctx, const std::string& doc_path, const std::string& out_dir,
                         const WordFactory& factory) {
  std::unique_ptr<WordApplication> word = factory();
  if (!word) throw std::runtime_error("无法创建 Word.Application 对象");
  try {
    word->set_visible(false);
  } catch (...) {
    // A Word we cannot hide is still a running Word: end it, and report why
    // we gave up rather than how the clean-up went.
    try {
      word->quit();
    } catch (...) {
    }
    throw;
  }

  // Set before the quit call is made, so a Quit that fails is not repeated.
  bool quit_called = false;
  std::unique_ptr<WordDocument> document;
  std::optional<DocScratch> temp;
  auto fail = [&](const std::string& cause) {
    // Release, never Close, the document; quit Word before removing the
    // package, which Word may still hold open. A failing Quit propagates
    // unwrapped and the folder still goes with `temp`.
    document.reset();
    if (!quit_called) {
      quit_called = true;
      word->quit();
    }
    temp.reset();
    throw std::runtime_error(kProcessPrefix + cause);
  };
  try {
    document = word->open(absolute_form(doc_path));
    if (!document) throw std::runtime_error("Word 没有返回文档对象");
    temp.emplace();
    document->save_as(temp->docx_path(), kWordFormatDocumentDefault);
    document->close();
    document.reset();
    quit_called = true;
    word->quit();
    process_converted_docx_file(ctx, temp->docx_path(), doc_path, out_dir);
    temp->remove();
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail(kUnknownError);
  }
}

}  // namespace

void process_doc_file(const JobContext& ctx, const std::string& doc_path, const std::string& out_dir,
                      const WordFactory& factory) {
  if (ctx.stop_requested()) return;
  // What Word must not be given is refused with its own reason; the hint
  // about installing Word would only mislead here.
  try {
    check_doc_entry(doc_path);
  } catch (const std::exception& e) {
    throw JobError(kOpenPrefix + std::string(e.what()));
  }
  try {
    convert_and_extract(ctx, doc_path, out_dir, factory);
  } catch (const std::exception& e) {
    throw JobError(kOpenPrefix + std::string(e.what()) + "\n" + kDocFailureHint);
  } catch (...) {
    throw JobError(kOpenPrefix + std::string(kUnknownError) + "\n" + kDocFailureHint);
  }
}

}  // namespace tavimo
