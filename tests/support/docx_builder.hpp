// Builds .docx packages (or any zip) for tests, in memory or on disk, from
// given XML parts. Defaults give a minimal valid package: content types,
// package relationships pointing at /word/document.xml, and the document part
// built from body XML.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo::testing {

inline constexpr const char* kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kHyperlinkRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr const char* kStylesRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// A zip archive holding the entries in the given order (deflated unless
// `store` is set).
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries, bool store = false);

// "<w:p><w:r><w:t xml:space=\"preserve\">text</w:t></w:r></w:p>" per text
// (an empty text gives "<w:p/>"); text is XML-escaped.
std::string paragraphs_xml(const std::vector<std::string>& texts);

// A whole WordprocessingML document part around the given body content.
std::string document_xml(std::string_view body_content);

class DocxBuilder {
 public:
  // Inner XML of w:body.
  DocxBuilder& body(std::string xml);
  // Replaces the whole main document part.
  DocxBuilder& document(std::string xml);
  // Adds a relationship of the main part (stored in call order).
  DocxBuilder& relationship(std::string id, std::string type, std::string target, bool external = false);
  // Adds an image relationship to "media/<name>" and the part itself.
  DocxBuilder& image(std::string id, std::string name, std::string bytes);
  // Adds any other entry ("word/media/x.png", "customXml/item1.xml").
  DocxBuilder& part(std::string entry_name, std::string bytes);
  // Main part entry name (default "word/document.xml"); the package
  // relationship and the main part's relationship part follow it.
  DocxBuilder& main_part(std::string entry_name);
  // Leaves out the package relationships (/_rels/.rels).
  DocxBuilder& without_package_relationships();

  std::string bytes() const;
  // Writes the package to path (parents created); returns path.
  std::string write(const std::string& path) const;

 private:
  std::string body_;
  std::string document_;
  std::string main_part_ = "word/document.xml";
  std::vector<std::pair<std::string, std::string>> extra_;
  std::string rels_;
  bool package_rels_ = true;
};

// Escapes &, <, >, " for XML text and attribute values.
std::string xml_escape(std::string_view s);

}  // namespace tavimo::testing
