#include "ocr/image_job.hpp"

#include <mutex>

#include "core/input_file.hpp"
#include "core/output_file.hpp"
#include "core/paths.hpp"
#include "ocr/engine.hpp"
#include "ocr/helper_process.hpp"

namespace tavimo {

struct OcrSession::Impl {
  OcrSessionOptions options;
  std::mutex mutex;  // one recognition at a time
  // Guards `helper` (the pointer, not the conversation) and `abandoned`
  // against abandon() from another thread.
  std::mutex helper_mutex;
  std::unique_ptr<ocr::HelperProcess> helper;
  bool abandoned = false;

  void ensure_helper() {
    {
      std::lock_guard lock(helper_mutex);
      if (abandoned) throw JobError("文字识别已停止");
      if (helper) return;
    }
    const std::string program =
        options.helper_path.empty() ? ocr::default_helper_path() : options.helper_path;
    std::unique_ptr<ocr::HelperProcess> started;
    try {
      ocr::EnvironmentOverrides environment = options.environment;
      environment.emplace_back(ocr::kEngineVariable, ocr::engine_name(options.engine));
      started = ocr::HelperProcess::start(program, environment);
    } catch (const std::exception& e) {
      throw JobError(e.what());
    }
    std::lock_guard lock(helper_mutex);
    // Abandoned while it started: it goes at once (when `started` goes).
    if (abandoned) throw JobError("文字识别已停止");
    helper = std::move(started);
  }

  // Ends the current helper and says how it ended.
  std::string drop_helper() {
    std::unique_ptr<ocr::HelperProcess> ending;
    {
      std::lock_guard lock(helper_mutex);
      ending = std::move(helper);
    }
    return ending->finish();
  }
};

OcrSession::OcrSession(OcrSessionOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

OcrSession::~OcrSession() = default;

void OcrSession::abandon() {
  std::lock_guard lock(impl_->helper_mutex);
  impl_->abandoned = true;
  if (impl_->helper) impl_->helper->terminate();
}

std::string OcrSession::recognize(std::string_view picture, const std::string& image_path) {
  std::lock_guard lock(impl_->mutex);
  for (int attempt = 0;; ++attempt) {
    impl_->ensure_helper();
    if (!ocr::write_request(*impl_->helper, picture)) {
      // A helper that died while idle is no fault of this picture: one
      // fresh start before giving up on it.
      std::string how = impl_->drop_helper();
      if (attempt == 0) continue;
      throw JobError("无法把图片交给文字识别进程（" + how + "）: " + image_path);
    }
    auto reply = ocr::read_reply(*impl_->helper);
    if (!reply) throw JobError("识别图片时" + impl_->drop_helper() + ": " + image_path);
    switch (reply->status) {
      case ocr::ReplyStatus::kText:
        return std::move(reply->text);
      case ocr::ReplyStatus::kPictureError:
        throw JobError(reply->text + ": " + image_path);
      case ocr::ReplyStatus::kPictureErrorHelperEnds:
        // Waits for it to end, so that the next picture starts a fresh one
        // instead of meeting a helper on its way out.
        impl_->drop_helper();
        throw JobError(reply->text + ": " + image_path);
      case ocr::ReplyStatus::kEngineError:
        throw JobError(reply->text);
    }
    throw JobError("文字识别进程的回答无法理解: " + image_path);
  }
}

std::unique_ptr<OcrSession> make_ocr_session() { return std::make_unique<OcrSession>(); }

std::unique_ptr<OcrSession> make_ocr_session(OcrSessionOptions options) {
  return std::make_unique<OcrSession>(std::move(options));
}

std::string read_picture_file(const std::string& image_path) {
  try {
    return read_input_file(image_path, ocr::kMaxPictureBytes);
  } catch (const std::exception& e) {
    throw JobError(e.what());
  }
}

void save_picture_text(const JobContext& ctx, const std::string& image_path, const std::string& output_folder,
                       const std::string& text) {
  const std::string txt_path = join(output_folder, stem(file_name(image_path)) + ".txt");
  ctx.claim_output(txt_path, image_path);
  try {
    write_output_text_file(txt_path, text);
  } catch (const std::exception& e) {
    throw JobError(e.what());
  }
  ctx.write_log("成功提取文字并保存到: " + txt_path);
}

void process_image_file(const JobContext& ctx, OcrSession& session, const std::string& image_path,
                        const std::string& output_folder) {
  const std::string picture = read_picture_file(image_path);
  save_picture_text(ctx, image_path, output_folder, session.recognize(picture, image_path));
}

}  // namespace tavimo
