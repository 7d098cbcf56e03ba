// Feeds each input to the .docx reader twice: as a whole package (zip) and as
// the main document part's XML, so one run explores both layers. Besides the
// sanitizers, it checks the promises the reader's interface makes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"
#include "word/docx_reader.hpp"

using namespace tavimo::docx;

namespace {

void expect(bool ok) {
  if (!ok) std::abort();
}

void check_body(const Result& r, const BodyText& body) {
  if (!r) {
    expect(r.status != Status::ok && !r.message.empty());
    expect(body.size() == 0 && body.joined().empty());
    return;
  }
  std::size_t total = 0;
  for (const auto& para : body.paragraphs()) total += para.size();
  // Paragraphs joined by one '\n' each, nothing else.
  expect(total + (body.size() ? body.size() - 1 : 0) == body.joined().size());
  // The text is always UTF-8, whatever bytes the part held.
  std::string_view text = body.joined();
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = tavimo::utf8_sequence(text, i, cp);
    expect(n > 0);
    i += n;
  }
}

void check_part_name(const std::string& name) {
  if (name.empty()) return;
  expect(name[0] == '/');
  std::string ext = picture_extension(name);
  expect(ext.size() <= 32);
  for (char c : ext) expect(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20);
  if (!ext.empty()) expect(ext[0] == '.' && ext.find('.', 1) == std::string::npos && ext.back() != '.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  BodyText body;
  Result whole = parse_body_xml(bytes, body);
  check_body(whole, body);
  // The same part handed over in small pieces reads the same.
  if (size > 0) {
    BodyText pieces;
    Result r = parse_body_xml(bytes, pieces, data[0] % 23 + 1);
    expect(r.status == whole.status && r.offset == whole.offset && pieces.joined() == body.joined());
  }

  Package package;
  package.set_part_limit(std::size_t{8} << 20);
  Result opened = package.open_memory(bytes);
  if (!opened) {
    expect(!opened.message.empty() && package.main_part().empty());
    return 0;
  }
  expect(!package.main_part().empty());
  check_body(package.read_body(body), body);
  std::vector<Relationship> rels;
  Result r = package.read_relationships(rels);
  expect(r || rels.empty());
  std::string part;
  for (const auto& rel : rels) {
    expect(rel.external ? rel.part_name.empty() : true);
    check_part_name(rel.part_name);
    if (!rel.part_name.empty()) {
      Result pr = package.read_part(rel.part_name, part);
      expect(pr ? part.size() <= (std::size_t{8} << 20) : part.empty());
    }
  }
  // Resolution from an arbitrary source part.
  if (size < 512) check_part_name(resolve_part_name("/word/document.xml", bytes));
  return 0;
}
