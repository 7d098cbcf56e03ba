#include "runs/run_loop.hpp"

#include <ctime>
#include <filesystem>

#include "core/paths.hpp"
#include "runs/status.hpp"

namespace tavimo {

const RunKind kWordRun{"word", false, "所有WORD文件已处理完成", "已停止：未继续处理剩余文件。",
                       "所有WORD文件已处理完成", false};
const RunKind kImageRun{"image", true, "所有图片文字已提取完成，保存在: ",
                        "已停止：未继续处理剩余文件。当前输出目录: ", "所有图片文字已提取完成，保存在:\n", true};

std::string format_log_line(const std::string& text, bool is_error) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::string line = "[";
  line += stamp;
  line += is_error ? "] [错误] " : "] ";
  line += text;
  line += '\n';
  return line;
}

RunOutcome run_batch(const RunKind& kind, const std::vector<std::string>& paths,
                     const std::string& output_choice, const StopEvent& stop, const FileJob& job,
                     const RunReporter& report) {
  const std::string folder = output_choice.empty() ? std::string() : absolute_form(output_choice);
  if (kind.creates_output_folder) {
    std::error_code ec;
    std::filesystem::create_directories(to_fs(output_choice), ec);
    if (ec || !is_dir(output_choice)) {
      std::string why = ec ? ec.message() : "不是文件夹";
      report.log("无法创建输出目录: " + folder + " (" + why + ")", true);
      report.status("无法创建输出目录", std::nullopt);
      return RunOutcome::folder_failed;
    }
  }
  report.log(folder.empty() ? "输出目录: 与源文件同级目录（默认）" : "输出目录: " + folder, false);

  const std::size_t total = paths.size();
  for (std::size_t index = 0; index < total; ++index) {
    if (stop.is_set()) {
      report.status("已停止", std::nullopt);
      report.log(kind.stopped_line + (kind.folder_in_closing ? folder : std::string()), false);
      return RunOutcome::stopped;
    }
    const std::string& path = paths[index];
    double progress = static_cast<double>(index) / static_cast<double>(total) * 100.0;
    report.status("处理文件 " + std::to_string(index + 1) + "/" + std::to_string(total) + ": " +
                      file_name(path),
                  progress);
    report.log("开始处理: " + path, false);
    try {
      job(path);
    } catch (const std::exception& e) {
      report.log(std::string("处理文件时出错: ") + e.what(), true);
    } catch (...) {
      report.log("处理文件时出错: 未知错误", true);
    }
  }
  report.status("所有文件处理完成", 100.0);
  report.log(kind.finished_line + (kind.folder_in_closing ? folder : std::string()), false);
  return RunOutcome::finished;
}

void dispatch_word_job(const std::string& path, const WordJobFn& docx_job, const WordJobFn& doc_job) {
  std::string ext = ascii_lower(extension(file_name(path)));
  if (ext == ".docx")
    docx_job(path);
  else if (ext == ".doc")
    doc_job(path);
  else
    throw JobError("不支持的文件格式，仅支持DOC和DOCX");
}

}  // namespace tavimo
