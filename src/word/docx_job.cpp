#include "word/docx_job.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/output_file.hpp"
#include "core/paths.hpp"
#include "word/docx_reader.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

constexpr std::string_view kErrorPrefix = "处理DOCX文件时出错: ";

void check(const docx::Result& r) {
  if (!r) throw std::runtime_error(r.message);
}

// Creates a folder with its missing parents; an existing folder is fine, a
// file in the way is not.
void make_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(to_fs(path), ec);
  if (ec || !is_dir(path))
    throw std::runtime_error("无法创建文件夹 " + path + ": " +
                             (ec ? ec.message() : std::string("同名文件已存在")));
}

// Output name beside the source (automatic) or in out_dir (manual).
std::string output_path(const std::string& source, const std::string& out_dir, std::string_view suffix) {
  if (out_dir.empty()) return without_extension(source) + std::string(suffix);
  return join(out_dir, stem(file_name(source)) + std::string(suffix));
}

void convert(const JobContext& ctx, const std::string& docx_path, const std::string& original_input_path,
             const std::string& out_dir) {
  docx::Package package;
  check(package.open_file(docx_path));
  docx::BodyText body;
  check(package.read_body(body));

  const std::string& source = original_input_path.empty() ? docx_path : original_input_path;
  if (!out_dir.empty()) make_folder(out_dir);
  std::string txt_path = output_path(source, out_dir, ".txt");
  ctx.claim_output(txt_path, source);
  write_output_text_file(txt_path, body.joined());
  body = docx::BodyText();  // not needed any more while pictures are copied
  ctx.write_log("文本已保存到: " + txt_path);

  if (!ctx.pictures_wanted()) return;
  std::string images_folder = output_path(source, out_dir, "_images");
  make_folder(images_folder);

  std::vector<docx::Relationship> rels;
  check(package.read_relationships(rels));
  int count = 0;
  std::string bytes;
  for (const auto& rel : rels) {
    if (ctx.stop_requested()) break;
    // A linked picture lives outside the package: nothing to copy, no number.
    if (rel.type.find("image") == std::string::npos || rel.external || rel.part_name.empty()) continue;
    check(package.read_part(rel.part_name, bytes));
    ++count;
    std::string name = "image_" + std::to_string(count) + docx::picture_extension(rel.part_name);
    write_file_bytes(join(images_folder, name), bytes);
  }
  if (count > 0)
    ctx.write_log("已提取 " + std::to_string(count) + " 张图片到: " + images_folder);
  else
    ctx.write_log("文档中未发现图片");
}

}  // namespace

void process_docx_file(const JobContext& ctx, const std::string& docx_path,
                       const std::string& original_input_path, const std::string& out_dir) {
  if (ctx.stop_requested()) return;
  process_converted_docx_file(ctx, docx_path, original_input_path, out_dir);
}

void process_converted_docx_file(const JobContext& ctx, const std::string& docx_path,
                                 const std::string& original_input_path, const std::string& out_dir) {
  try {
    convert(ctx, docx_path, original_input_path, out_dir);
  } catch (const std::exception& e) {
    throw JobError(std::string(kErrorPrefix) + e.what());
  } catch (...) {
    throw JobError(std::string(kErrorPrefix) + "未知错误");
  }
}

}  // namespace tavimo
