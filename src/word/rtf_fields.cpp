#include "word/rtf_fields.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/limits.hpp"

namespace tavimo {

namespace {

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Field types that name other files or programs to take content from:
// pictures and texts of other files, linked and DDE objects, databases, the
// template's building blocks, documents referenced for an index. A field is
// disarmed when one of these appears anywhere in its instruction's letters
// (so also split by formatting, behind a decoy word, or inside a nested
// field). That also catches harmless fields that merely contain one
// (HYPERLINK contains LINK): they lose only their live value, and their
// cached result, which is what Word showed, still converts.
constexpr std::array<std::string_view, 8> kOutsideWithin = {"INCLUDE",  "IMPORT",   "LINK",     "DDE",
                                                            "DATABASE", "AUTOTEXT", "GLOSSARY", "EMBED"};
// Too short to look for inside other words: only as a word of its own.
constexpr std::array<std::string_view, 1> kOutsideWords = {"RD"};

// Destinations whose text is not part of a field's instruction, as a
// converter sees it (bookmark names, form field data, pictures, notes...).
// Their text is left out of one of the two readings of an instruction, so
// that a word split by one of them is still found.
constexpr std::array<std::string_view, 24> kOtherDestinations = {
    "bkmkstart",  "bkmkend",   "datafield", "formfield",  "ffname",  "ffdeftext", "ffhelptext", "ffstattext",
    "ffentrymcr", "ffexitmcr", "pict",      "object",     "objdata", "shp",       "shpinst",    "sp",
    "sn",         "sv",        "footnote",  "annotation", "atnid",   "atnauthor", "xe",         "tc"};

bool is_other_destination(std::string_view word) {
  for (auto d : kOtherDestinations)
    if (same_word(word, d)) return true;
  return false;
}

// Control words that stand for a character in the text: a word ends there.
bool is_character_word(std::string_view word) {
  for (std::string_view w : {"tab",    "par",       "line",      "sect",    "page",    "cell",    "row",
                             "emdash", "endash",    "emspace",   "enspace", "qmspace", "bullet",  "lquote",
                             "rquote", "ldblquote", "rdblquote", "zwj",     "zwnj",    "ltrmark", "rtlmark"})
    if (word == w) return true;
  return false;
}

// The letters of one reading of an instruction, upper case, a space in
// place of everything else.
class Reading {
 public:
  void add(int c) {
    if (is_letter(c)) {
      text_.push_back(upper(static_cast<char>(c)));
      letters_.push_back(upper(static_cast<char>(c)));
    } else if (text_.empty() || text_.back() != ' ') {
      text_.push_back(' ');
    }
  }
  bool names_outside_content() const {
    for (auto name : kOutsideWithin)
      if (letters_.find(name) != std::string::npos) return true;
    const std::string spaced = " " + text_ + " ";
    for (auto name : kOutsideWords)
      if (spaced.find(" " + std::string(name) + " ") != std::string::npos) return true;
    return false;
  }

 private:
  std::string text_;
  std::string letters_;
};

// One pass over the document. Bytes go to `out` as they are read, except
// within a field instruction, which is held until its group closes and then
// written as it was or, when it names outside content, as an empty
// instruction (the converter then takes the field's cached result).
class Copier {
 public:
  Copier(std::istream& in, std::ostream& out) : in_(*in.rdbuf()), out_(out) {}

  void run() {
    int c;
    while ((c = in_.sbumpc()) != EOF) {
      if (c == '{') {
        open_group();
      } else if (c == '}') {
        close_group();
      } else if (c == '\\') {
        control();
      } else {
        emit(static_cast<char>(c));
        if (c != '\r' && c != '\n') text(static_cast<unsigned char>(c));
      }
      if (!out_) throw std::runtime_error("无法写入 RTF 文档的副本");
    }
    // A document cut off inside an instruction: what was held goes out as
    // an empty instruction; the converter reads it as damaged either way.
    if (holding_) {
      out_ << "\\fldinst ";
      holding_ = false;
    }
    out_.flush();
    if (!out_) throw std::runtime_error("无法写入 RTF 文档的副本");
  }

 private:
  struct Group {
    int uc = 1;               // fallback characters after \uN
    bool other_text = false;  // text not read as the instruction's (see kOtherDestinations)
  };

  void emit(char c) {
    if (holding_) {
      // An instruction beyond the bound is emptied: what is held need not grow.
      if (too_long_) return;
      held_.push_back(c);
      too_long_ = held_.size() > limits::kRtfFieldInstructionBytes;
    } else {
      out_.put(c);
    }
  }
  void emit(std::string_view s) {
    for (char c : s) emit(c);
  }

  void open_group() {
    if (groups_.size() >= limits::kRtfGroupDepth)
      throw std::runtime_error("RTF 文档的分组嵌套超过 " + std::to_string(limits::kRtfGroupDepth) +
                               " 层，无法转换");
    groups_.push_back(groups_.empty() ? Group{} : groups_.back());
    skip_ = 0;
    emit('{');
  }

  void close_group() {
    emit('}');
    skip_ = 0;
    if (groups_.empty()) return;  // unbalanced: passed on as it is
    groups_.pop_back();
    if (holding_ && groups_.size() < instruction_depth_) release();
  }

  // A character of the document's text (a byte, or a code point from \u).
  void text(int c) {
    if (!holding_) return;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    all_.add(c);
    if (groups_.empty() || !groups_.back().other_text) visible_.add(c);
  }

  void control() {
    int c = in_.sbumpc();
    if (c == EOF) return emit('\\');
    if (!is_letter(c)) return symbol(c);
    std::string word(1, static_cast<char>(c));
    while (is_letter(in_.sgetc()) && word.size() < 32) word.push_back(static_cast<char>(in_.sbumpc()));
    std::string raw = "\\" + word;
    bool negative = false, has_number = false;
    long number = 0;
    if (in_.sgetc() == '-') {
      negative = true;
      raw.push_back(static_cast<char>(in_.sbumpc()));
    }
    while (is_digit(in_.sgetc()) && raw.size() < 48) {
      has_number = true;
      const int d = in_.sbumpc();
      raw.push_back(static_cast<char>(d));
      number = number * 10 + (d - '0');
    }
    if (negative) number = -number;
    if (in_.sgetc() == ' ') raw.push_back(static_cast<char>(in_.sbumpc()));
    control_word(word, raw, has_number, number);
  }

  void control_word(const std::string& word, const std::string& raw, bool has_number, long number) {
    if (same_word(word, "fldinst")) {
      if (!holding_) return hold(raw);
      nested_instruction_ = true;  // a field inside the instruction: emptied with it
    }
    emit(raw);
    if (word == "bin" && has_number && number > 0) return binary(static_cast<std::uint64_t>(number));
    if (groups_.empty()) return;
    Group& g = groups_.back();
    // From such a word on, the rest of its group is another destination's.
    if (holding_ && groups_.size() > instruction_depth_ && is_other_destination(word)) g.other_text = true;
    if (word == "uc" && has_number) {
      g.uc = static_cast<int>(std::max(0L, std::min(number, 16L)));
    } else if (word == "u" && has_number) {
      const long code = number < 0 ? number + 65536 : number;
      text(static_cast<int>(code));
      skip_ = g.uc;
    } else if (is_character_word(word)) {
      text(' ');
    }
  }

  void symbol(int c) {
    if (c == '*') return emit("\\*");
    if (c == '\'') {
      std::string raw = "\\'";
      int value = 0, digits = 0;
      while (digits < 2 && std::isxdigit(in_.sgetc())) {
        const int h = in_.sbumpc();
        raw.push_back(static_cast<char>(h));
        value = value * 16 + (is_digit(h) ? h - '0' : (upper(static_cast<char>(h)) - 'A' + 10));
        ++digits;
      }
      emit(raw);
      text(digits == 2 ? value : ' ');
      return;
    }
    emit('\\');
    emit(static_cast<char>(c));
    if (c == '\r' || c == '\n') return text(' ');  // \<newline> is a paragraph mark
    text(c == '\\' || c == '{' || c == '}' ? c : ' ');
  }

  // \binN: N bytes of raw data, braces and backslashes included.
  void binary(std::uint64_t n) {
    for (; n > 0; --n) {
      const int c = in_.sbumpc();
      if (c == EOF) return;
      emit(static_cast<char>(c));
    }
  }

  void hold(const std::string& raw) {
    holding_ = true;
    instruction_depth_ = groups_.size();
    held_ = raw;
    all_ = Reading();
    visible_ = Reading();
    too_long_ = false;
    nested_instruction_ = false;
  }

  // The instruction's group has closed: out it goes, as it was or emptied.
  void release() {
    holding_ = false;
    if (too_long_ || nested_instruction_ || all_.names_outside_content() ||
        visible_.names_outside_content()) {
      out_ << "\\fldinst }";
    } else {
      out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    }
    held_.clear();
    held_.shrink_to_fit();
  }

  std::streambuf& in_;
  std::ostream& out_;
  std::vector<Group> groups_;
  int skip_ = 0;  // fallback characters of a \uN still to skip
  bool holding_ = false;
  std::size_t instruction_depth_ = 0;  // groups open where \fldinst was read
  std::string held_;
  bool too_long_ = false;
  bool nested_instruction_ = false;
  Reading all_;      // every letter in the instruction's group
  Reading visible_;  // without the text of other destinations within it
};

}  // namespace

bool looks_like_rtf(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
    head.remove_prefix(1);
  return head.size() >= 5 && head[0] == '{' && head[1] == '\\' && same_word(head.substr(2, 3), "rtf");
}

void copy_rtf_without_outside_fields(std::istream& in, std::ostream& out) { Copier(in, out).run(); }

}  // namespace tavimo
