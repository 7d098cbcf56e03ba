// The picture job: one picture in, one UTF-8 text file out, read by
// Tesseract in simplified Chinese and English ("chi_sim+eng").
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/job.hpp"

namespace tavimo {

struct OcrSessionOptions {
  // The helper program; empty means the one beside the running executable
  // (see ocr::default_helper_path()).
  std::string helper_path;
  // Variables set in the helper's environment on top of ours. The program
  // sets none; tests use it to point the engine at other language data.
  std::vector<std::pair<std::string, std::string>> environment;
  // The engine the helper reads with.
  OcrEngineKind engine = OcrEngineKind::kTesseract;
};

// One per image run: holds the recognition engine (in a helper process,
// tavimo-ocr-helper) and reuses it for every picture of the run. The engine
// starts on first use. A picture that kills the helper fails alone; the next
// picture gets a fresh one. Safe to call from any one thread at a time
// (calls from several threads are serialised).
class OcrSession {
 public:
  explicit OcrSession(OcrSessionOptions options = {});
  ~OcrSession();
  OcrSession(const OcrSession&) = delete;
  OcrSession& operator=(const OcrSession&) = delete;

  // The text of every page of the picture file whose bytes are `picture`,
  // pages joined by a form feed. Throws JobError: for a picture that cannot
  // be read, a message ending in ": {image_path}"; for an engine that
  // cannot start, the engine's own message.
  std::string recognize(std::string_view picture, const std::string& image_path);

  // Ends the helper at once, from any thread, also in the middle of a
  // recognize() call (which then fails); every later call fails at once.
  void abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Cheap: starts nothing.
std::unique_ptr<OcrSession> make_ocr_session();
std::unique_ptr<OcrSession> make_ocr_session(OcrSessionOptions options);

// The bytes of the picture file, at most ocr::kMaxPictureBytes. Throws
// JobError with the file system's message.
std::string read_picture_file(const std::string& image_path);

// Writes `text` unchanged to "{stem}.txt" in `output_folder` as an output
// text file and logs "成功提取文字并保存到: {txt_path}". Throws JobError
// with the file system's message.
void save_picture_text(const JobContext& ctx, const std::string& image_path, const std::string& output_folder,
                       const std::string& text);

// Reads the picture at `image_path`, recognises it through `session` and
// writes the text unchanged to "{stem}.txt" in `output_folder` as an output
// text file, then logs "成功提取文字并保存到: {txt_path}" through
// ctx.write_log. Fails with JobError carrying the cause's message (no
// prefix); on a read or recognition failure nothing is written and an
// existing text file of that name stays as it was.
void process_image_file(const JobContext& ctx, OcrSession& session, const std::string& image_path,
                        const std::string& output_folder);

}  // namespace tavimo
