/*
 * Builds Word .docx packages in memory for tests. The chained setters only record state: the main
 * part's name, its body or whole document XML, relationship entries, and extra parts such as
 * images. bytes() turns that state into the package's entries: content types, package
 * relationships, the main part, its relationships part and the extras. It zips them with make_zip,
 * and write() saves the result to disk. The free helpers escape text and wrap paragraphs into a
 * complete document for body() or document().
 */
#include "support/docx_builder.hpp"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/paths.hpp"

namespace tavimo::testing {

// Zips the entries into a buffer in memory and returns that buffer's bytes, or an empty string if
// reading it back fails. A later entry with the same name replaces an earlier one, because of
// ZIP_FL_OVERWRITE. When store is set, each entry is kept uncompressed.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!out) throw std::runtime_error("zip_source_buffer_create failed");
  // zip_close frees its source, so this extra reference keeps the buffer alive to be read
  // afterwards.
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open_from_source failed");
  for (const auto& [name, data] : entries) {
    // The buffer is used without a copy, so the entry strings must outlive zip_close.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) throw std::runtime_error("zip_file_add failed: " + name);
    if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
    bytes.resize(st.size);
    zip_int64_t n = zip_source_read(out, bytes.data(), st.size);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

// Apostrophes are not escaped, so the result suits element text and double-quoted attributes only;
// "a<b" becomes "a&lt;b".
std::string xml_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string paragraphs_xml(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    // An empty string gives an empty paragraph, and xml:space="preserve" keeps leading and
    // trailing spaces.
    if (t.empty())
      out += "<w:p/>";
    else
      out += "<w:p><w:r><w:t xml:space=\"preserve\">" + xml_escape(t) + "</w:t></w:r></w:p>";
  }
  return out;
}

std::string document_xml(std::string_view body_content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<w:body>" +
         std::string(body_content) + "<w:sectPr/></w:body></w:document>";
}

DocxBuilder& DocxBuilder::body(std::string xml) {
  body_ = std::move(xml);
  return *this;
}
DocxBuilder& DocxBuilder::document(std::string xml) {
  document_ = std::move(xml);
  return *this;
}
DocxBuilder& DocxBuilder::relationship(std::string id, std::string type, std::string target, bool external) {
  rels_ += "<Relationship Id=\"" + xml_escape(id) + "\" Type=\"" + xml_escape(type) + "\" Target=\"" +
           xml_escape(target) + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
  return *this;
}
DocxBuilder& DocxBuilder::image(std::string id, std::string name, std::string bytes) {
  relationship(std::move(id), kImageRelType, "media/" + name);
  // For "word/document.xml" the folder is "word/", so the picture is stored as "word/media/NAME"
  // while the relationship target "media/NAME" stays relative to the main part. With no slash,
  // npos + 1 wraps to 0 and the folder is empty.
  std::string folder = main_part_.substr(0, main_part_.rfind('/') + 1);
  return part(folder + "media/" + name, std::move(bytes));
}
DocxBuilder& DocxBuilder::part(std::string entry_name, std::string bytes) {
  extra_.emplace_back(std::move(entry_name), std::move(bytes));
  return *this;
}
DocxBuilder& DocxBuilder::main_part(std::string entry_name) {
  main_part_ = std::move(entry_name);
  return *this;
}
DocxBuilder& DocxBuilder::without_package_relationships() {
  package_rels_ = false;
  return *this;
}

std::string DocxBuilder::bytes() const {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("[Content_Types].xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/" + main_part_ + "\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  if (package_rels_)
    entries.emplace_back("_rels/.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"" + main_part_ + "\"/></Relationships>");
  // A whole document set with document() wins over the body, which is otherwise wrapped by
  // document_xml.
  entries.emplace_back(main_part_, document_.empty() ? document_xml(body_) : document_);
  if (!rels_.empty()) {
    std::size_t slash = main_part_.rfind('/');
    std::string folder = slash == std::string::npos ? "" : main_part_.substr(0, slash + 1);
    std::string leaf = main_part_.substr(slash == std::string::npos ? 0 : slash + 1);
    // "word/document.xml" gets its relationships in "word/_rels/document.xml.rels".
    entries.emplace_back(folder + "_rels/" + leaf + ".rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             rels_ + "</Relationships>");
  }
  // Extras go last, so one named like an earlier entry replaces it in the zip.
  for (const auto& e : extra_) entries.push_back(e);
  return make_zip(entries);
}

std::string DocxBuilder::write(const std::string& path) const {
  std::string data = bytes();
  std::filesystem::path p = to_fs(path);
  // Missing folders are created first, and any existing file is truncated.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace tavimo::testing
