// Reader of .docx packages (Open Packaging Conventions over zip): the body's own
// paragraphs as plain text, and the main document part's relationships with
// their target parts. Results come back as values carrying a message, like
// pugi::xml_parse_result; nothing here throws for bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.hpp"

struct zip_source;  // libzip
struct zip_error;

namespace tavimo::docx {

// Largest number of bytes inflated from any one part (XML or picture).
// Relationship parts, parsed into a DOM, are held to a smaller bound.
inline constexpr std::size_t kDefaultPartLimit = limits::kDocxPartBytes;

enum class Status {
  ok,
  file_error,      // the file cannot be opened or read
  not_a_package,   // not a zip archive, or a damaged one
  encrypted,       // a password-protected package (an OLE container)
  no_main_part,    // no package relationships, or no main document part
  part_missing,    // a part named by a relationship is not in the package
  part_too_large,  // a part inflates to more than the part limit
  part_damaged,    // a part cannot be inflated (bad data, checksum, encryption)
  bad_xml,         // an XML part is not well-formed, or beyond the scanner's bounds
  bad_encoding,    // the main part declares an encoding other than UTF-8 or UTF-16
};

// Outcome of a reader call. Converts to true on success.
struct Result {
  Status status = Status::ok;
  std::string message;     // UTF-8 text for the user, "" on success
  std::size_t offset = 0;  // bad_xml only: byte offset in the part

  explicit operator bool() const { return status == Status::ok; }
  // The message, or "" on success.
  const char* description() const { return message.c_str(); }
};

// One relationship of a part, as stored in its relationship part.
struct Relationship {
  std::string id;
  std::string type;       // relationship type URI, unchanged
  std::string target;     // Target attribute, unchanged
  bool external = false;  // TargetMode="External", or a target with a URI scheme
  // Resolved target part name ("/word/media/image1.png"), percent-escapes
  // decoded; "" when external.
  std::string part_name;
};

// The body paragraphs' texts, stored once: paragraphs joined by '\n'. A
// paragraph's own text may hold '\n' (line breaks) and '\t' (tabs); which
// '\n' separates paragraphs is kept as one bit per line feed, so a document
// of millions of empty paragraphs costs little more than its text.
class BodyText {
 public:
  // Number of paragraphs; 0 for an empty body.
  std::size_t size() const { return paragraphs_; }
  // Text of paragraph i (0-based), without a paragraph mark. Walks the text.
  std::string_view paragraph(std::size_t i) const;
  // All paragraphs joined by one '\n', none after the last; "" when empty.
  std::string_view joined() const { return text_; }
  std::vector<std::string> paragraphs() const;
  // Whether tables or text boxes of the body hold text: it is not part of
  // the paragraphs, and a user who finds the text file empty should know.
  bool text_outside_paragraphs() const { return outside_; }

  void clear();
  void reserve(std::size_t text_bytes) { text_.reserve(text_bytes); }
  void begin_paragraph() {
    if (paragraphs_ > 0) {
      note_line_breaks();
      push_separator_bit(true);
      text_ += '\n';
      scanned_ = text_.size();
    }
    ++paragraphs_;
  }
  std::string& text() { return text_; }
  // Call once the last paragraph is complete.
  void finish() { note_line_breaks(); }
  void note_text_outside_paragraphs() { outside_ = true; }

 private:
  // Registers the line feeds appended since the last call as breaks inside
  // a paragraph.
  void note_line_breaks();
  void push_separator_bit(bool separator) {
    if (newlines_ % 64 == 0) separators_.push_back(0);
    if (separator) separators_.back() |= std::uint64_t{1} << (newlines_ % 64);
    ++newlines_;
  }
  bool is_separator(std::size_t newline) const { return (separators_[newline / 64] >> (newline % 64)) & 1; }

  std::string text_;
  std::vector<std::uint64_t> separators_;  // bit k: the k-th '\n' separates paragraphs
  std::size_t newlines_ = 0;               // line feeds registered
  std::size_t scanned_ = 0;                // text_[0, scanned_) is registered
  std::size_t paragraphs_ = 0;
  bool outside_ = false;
};

// An open package. Move-only; not for use from two threads at once.
class Package {
 public:
  Package();
  ~Package();
  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;

  // Opens the package at a UTF-8 path and finds its main document part through
  // the package relationships (/_rels/.rels, type officeDocument, transitional
  // or Strict).
  Result open_file(const std::string& path);
  // Same from bytes in memory; the bytes must outlive the Package.
  Result open_memory(std::string_view bytes);

  // Bound for every part read from now on (kDefaultPartLimit by default).
  void set_part_limit(std::size_t bytes) { part_limit_ = bytes; }

  // Name of the main document part ("/word/document.xml"), "" if not open.
  const std::string& main_part() const { return main_part_; }

  // Text of the paragraphs that stand in the body itself, in document order.
  // Paragraphs inside tables, text boxes, headers, notes and comments are not
  // among them; paragraphs in body-level content controls and custom XML are.
  // A paragraph's text is what a reader sees: runs count also inside
  // hyperlinks, content controls, smart tags, custom XML, simple fields,
  // tracked insertions and moves (their new place); deleted text, field
  // instructions, drawings and math do not. A tab gives '\t', a break or
  // carriage return '\n', a non-breaking hyphen '-'.
  Result read_body(BodyText& out) const;

  // Relationships of the main document part in stored order; none when the
  // part has no relationship part.
  Result read_relationships(std::vector<Relationship>& out) const;

  // Bytes of a part ("/word/media/image1.png"), bounded by the part limit.
  Result read_part(std::string_view part_name, std::string& out) const;

  // Finds a part; `entry` is the same number for every name of one part
  // (names compare without regard to case).
  Result locate_part(std::string_view part_name, std::uint64_t& entry) const;

  // Hands the bytes of a part to `sink` in pieces of at most kStreamPiece
  // bytes, bounded by the part limit, so a large picture never sits in
  // memory whole. An exception from the sink ends the reading and propagates.
  using PartSink = std::function<void(const char* data, std::size_t size)>;
  static constexpr std::size_t kStreamPiece = std::size_t{1} << 18;
  Result stream_part(std::string_view part_name, const PartSink& sink) const;

 private:
  struct Zip;
  Result open_source(std::unique_ptr<Zip> zip, ::zip_source* src, ::zip_error& error);
  Result finish_open();
  Result read_part(std::string_view part_name, std::string& out, std::size_t limit) const;
  Result find_entry(std::string_view part_name, std::uint64_t& index) const;

  std::unique_ptr<Zip> zip_;
  std::string main_part_;
  std::size_t part_limit_ = kDefaultPartLimit;
};

// Reads up to n bytes of a part into dst; returns how many, 0 at the end of
// the part, or a negative number when reading failed.
using ReadChunk = std::function<std::int64_t(char* dst, std::size_t n)>;

// Bytes the body scanner holds at a time (more only for a longer tag).
inline constexpr std::size_t kBodyWindow = limits::kDocxScanWindow;

// Parses a main document part (WordprocessingML, transitional or Strict) read
// through `read`, and collects the body paragraphs' text. Keeps only a window
// of the part in memory; a part in UTF-16 (with its byte-order mark, or
// recognisable from its first characters) is converted as it streams. A part
// that declares any other encoding fails with Status::bad_encoding; bytes
// that are not UTF-8 become U+FFFD, so the text is always UTF-8. A failing
// read gives Status::part_damaged.
// `size_hint` is the part's expected size (0 if unknown): the text, never
// longer than the part (one and a half times it for UTF-16), is reserved at
// that size so it never moves while it grows (untouched reserved pages cost
// no memory), and a small part gets a small window.
Result parse_body_xml(const ReadChunk& read, BodyText& out, std::size_t window = kBodyWindow,
                      std::size_t size_hint = 0);

// Same over a part in memory. A
// nonzero `chunk` hands the bytes over in pieces of that size.
Result parse_body_xml(std::string_view xml, BodyText& out, std::size_t chunk = 0);

// Resolves a relationship target against the part that holds the relationship
// ("/" for the package itself): relative to that part's folder, absolute when
// it starts with '/', "." and ".." segments removed (never above the root),
// query and fragment dropped, then percent-escapes decoded.
// Returns the part name with a leading '/', or "" for a target that names no
// part (empty, or only a folder).
std::string resolve_part_name(std::string_view source_part, std::string_view target);

// Extension of the last segment of a part name for its picture file:
// "/word/media/image1.PNG" gives ".PNG", "" when it has none, and ".bin" when
// it is no picture or media kind (".exe", ".html"), so a copied part can
// never be a program or a page. Trailing dots and blanks do not count.
std::string picture_extension(std::string_view part_name);

// Name of the relationship part of a part: "/word/document.xml" gives
// "/word/_rels/document.xml.rels", "/" gives "/_rels/.rels".
std::string relationships_part_of(std::string_view part_name);

}  // namespace tavimo::docx
