/*
 * Converts one .docx package into a text file and, when pictures are wanted, a folder of numbered
 * picture copies. Both public entry points go through run_conversion, which turns any exception
 * from convert into a JobError carrying a fixed prefix. convert writes the joined body text first,
 * then walks the main part's relationships and streams each embedded picture part to image_{n}.
 * One OutputBudget is shared by the text and all pictures, so the limit bounds the whole document.
 * A part reached by several relationships is inflated once; later hits copy the first file.
 */
#include "word/docx_job.hpp"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/input_file.hpp"
#include "core/limits.hpp"
#include "core/output_file.hpp"
#include "core/paths.hpp"
#include "word/docx_reader.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

constexpr std::string_view kErrorPrefix = "处理DOCX文件时出错: ";

// Turns a failed reader Result into a runtime_error with its message, which run_conversion then
// prefixes.
void check(const docx::Result& r) {
  if (!r) throw std::runtime_error(r.message);
}

// Creates a folder with its missing parents; an existing folder is fine, a
// file in the way is not.
void make_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(to_fs(path), ec);
  // is_dir also catches a path that already exists as a file while ec stays clear; the message
  // then says a file of that name is in the way.
  if (ec || !is_dir(path))
    throw std::runtime_error("无法创建文件夹 " + path + ": " +
                             (ec ? ec.message() : std::string("同名文件已存在")));
}

// Output name beside the source (automatic) or in out_dir (manual).
std::string output_path(const std::string& source, const std::string& out_dir, std::string_view suffix) {
  // Example: source "a/report.docx" with empty out_dir and ".txt" gives "a/report.txt"; with
  // out_dir "out" it gives "out/report.txt".
  if (out_dir.empty()) return without_extension(source) + std::string(suffix);
  return join(out_dir, stem(file_name(source)) + std::string(suffix));
}

// What one document may still write (text and pictures together).
class OutputBudget {
 public:
  explicit OutputBudget(std::uint64_t limit) : limit_(limit), left_(limit) {}
  void spend(std::uint64_t bytes, const std::string& path) {
    // The check comes before the subtraction, so left_ never wraps below zero; the message shows
    // the limit in whole MB (limit_ >> 20).
    if (bytes > left_)
      throw std::runtime_error("文档的输出超过上限 " + std::to_string(limit_ >> 20) +
                               " MB（文本与图片合计），写入 " + path + " 时停止");
    left_ -= bytes;
  }

 private:
  std::uint64_t limit_;
  std::uint64_t left_;
};

bool has_visible_text(std::string_view text) {
  // Only space, tab, LF and CR count as blank; any other byte, including non-ASCII, is visible.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}

// Copies a picture file written before for the same part, instead of
// inflating the part again.
void copy_picture(const std::string& folder, const std::string& from, const std::string& to,
                  OutputBudget& budget) {
  PendingFile out(folder, to);
  // fclose runs on every exit, including a throw from spend.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_input_file(from), &std::fclose);
  std::vector<char> piece(docx::Package::kStreamPiece);
  while (std::size_t n = std::fread(piece.data(), 1, piece.size(), in.get())) {
    budget.spend(n, to);
    out.write(std::string_view(piece.data(), n));
  }
  if (std::ferror(in.get())) throw std::runtime_error("无法读取文件 " + from);
  // commit is reached only after the whole source was read; a budget throw or read error leaves
  // the file uncommitted.
  out.commit();
}

void convert(const JobContext& ctx, const std::string& docx_path, const std::string& original_input_path,
             const std::string& out_dir, std::uint64_t output_limit) {
  docx::Package package;
  check(package.open_file(docx_path));
  docx::BodyText body;
  check(package.read_body(body));

  // Output names follow the original input when one is given, e.g. the file this package was
  // converted from.
  const std::string& source = original_input_path.empty() ? docx_path : original_input_path;
  if (!out_dir.empty()) make_folder(out_dir);
  std::string txt_path = output_path(source, out_dir, ".txt");
  ctx.claim_output(txt_path, source);
  OutputBudget budget(output_limit);
  // Charged before writing, so an oversized text fails with no text file written.
  budget.spend(body.joined().size(), txt_path);
  write_output_text_file(txt_path, body.joined());
  // Computed before the reset below, which discards the text.
  bool only_outside = body.text_outside_paragraphs() && !has_visible_text(body.joined());
  body = docx::BodyText();  // not needed any more while pictures are copied
  ctx.write_log("文本已保存到: " + txt_path);
  if (only_outside) ctx.write_log("文档正文段落中没有文字，表格和文本框中的文字不会导出");

  // The text file is already written; only the picture walk is skipped.
  if (!ctx.pictures_wanted()) return;
  std::string images_folder = output_path(source, out_dir, "_images");
  make_folder(images_folder);

  std::vector<docx::Relationship> rels;
  check(package.read_relationships(rels));
  int count = 0;
  std::map<std::uint64_t, std::string> written;  // part entry -> its first picture file
  for (const auto& rel : rels) {
    // A stop ends the walk early, but the log below still reports the pictures written so far.
    if (ctx.stop_requested()) break;
    // A linked picture lives outside the package: nothing to copy, no number.
    if (rel.type.find("image") == std::string::npos || rel.external || rel.part_name.empty()) continue;
    std::uint64_t entry;
    if (docx::Result r = package.locate_part(rel.part_name, entry); !r)
      throw std::runtime_error("图片部件 " + rel.part_name + " 不在文档中（关系 " + rel.id + "）");
    // Every internal picture relationship takes the next number, duplicates included, so numbers
    // follow relationship order.
    ++count;
    std::string path =
        join(images_folder, "image_" + std::to_string(count) + docx::picture_extension(rel.part_name));
    // Example: rId5 and rId9 both target /word/media/image1.png; rId9 becomes image_2.png copied
    // from image_1.png, and the budget is charged twice.
    if (auto it = written.find(entry); it != written.end()) {
      copy_picture(images_folder, it->second, path, budget);
      continue;
    }
    // Streamed: a large picture never sits in memory whole.
    PendingFile out(images_folder, path);
    check(package.stream_part(rel.part_name, [&](const char* data, std::size_t size) {
      budget.spend(size, path);
      out.write(std::string_view(data, size));
    }));
    out.commit();
    // Recorded only after commit, so a failed stream never becomes a copy source.
    written.emplace(entry, path);
  }
  if (count > 0)
    ctx.write_log("已提取 " + std::to_string(count) + " 张图片到: " + images_folder);
  else
    ctx.write_log("文档中未发现图片");
}

}  // namespace

namespace {

void run_conversion(const JobContext& ctx, const std::string& docx_path, const std::string& original_input_path,
                    const std::string& out_dir, std::uint64_t output_limit) {
  try {
    convert(ctx, docx_path, original_input_path, out_dir, output_limit);
  } catch (const std::exception& e) {
    throw JobError(std::string(kErrorPrefix) + e.what());
  } catch (...) {
    throw JobError(std::string(kErrorPrefix) + "未知错误");
  }
}

}  // namespace

void process_docx_file(const JobContext& ctx, const std::string& docx_path,
                       const std::string& original_input_path, const std::string& out_dir) {
  // Uses the default output bound from limits.
  process_docx_file(ctx, docx_path, original_input_path, out_dir, limits::kDocxOutputBytes);
}

void process_docx_file(const JobContext& ctx, const std::string& docx_path,
                       const std::string& original_input_path, const std::string& out_dir,
                       std::uint64_t output_limit) {
  // A stop requested before starting returns with no output and no error.
  if (ctx.stop_requested()) return;
  run_conversion(ctx, docx_path, original_input_path, out_dir, output_limit);
}

void process_converted_docx_file(const JobContext& ctx, const std::string& docx_path,
                                 const std::string& original_input_path, const std::string& out_dir) {
  // No stop check here: the converted package is always processed.
  run_conversion(ctx, docx_path, original_input_path, out_dir, limits::kDocxOutputBytes);
}

}  // namespace tavimo
