// The main document part is the one large part of a package, so it gets a
// single-pass scanner of its own instead of a DOM: a DOM of a typical
// WordprocessingML part is three to four times the size of the XML, while this
// keeps only the text it collects and a stack of open elements. The scanner
// still checks well-formedness (names, attribute syntax, matching end tags, a
// single root) and resolves namespace prefixes, so Strict documents and
// unusual prefixes read the same as transitional ones. DTDs are skipped and
// their entities never expanded.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/utf8.hpp"
#include "word/docx_reader.hpp"

namespace tavimo::docx {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordNsStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMarkupCompatibilityNs =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kMathNsStrict = "http://purl.oclc.org/ooxml/officeDocument/math";

// The namespaces whose elements the scanner reads.
enum class Ns : std::uint8_t { other, word, compatibility, math };

Ns namespace_kind(std::string_view uri) {
  if (uri == kWordNs || uri == kWordNsStrict) return Ns::word;
  if (uri == kMarkupCompatibilityNs) return Ns::compatibility;
  if (uri == kMathNs || uri == kMathNsStrict) return Ns::math;
  return Ns::other;
}

// What the children of an open element mean to the text we collect.
enum class Ctx : std::uint8_t {
  top,           // before the root element
  document,      // w:document
  body,          // w:body, block-level sdtContent and customXml
  block_sdt,     // block-level w:sdt
  para,          // w:p and inline containers (hyperlink, smartTag, fldSimple, ins, ...)
  inline_sdt,    // inline w:sdt
  run,           // w:r
  ruby,          // w:ruby
  text,          // w:t, m:t
  alternate,     // mc:AlternateContent: one of its branches counts
  math,          // m:oMath, m:oMathPara and everything in them
  fld_char,      // w:fldChar in a run
  ff_data,       // its w:ffData (a legacy form field)
  ff_checkbox,   // w:checkBox of a form field
  ff_dropdown,   // w:ddList of a form field
  outside,       // tables and text boxes: their text is not collected
  outside_text,  // w:t there: only noted
  skip,          // anything whose content does not count
};

// WordprocessingML element names that matter here.
enum class Tag : std::uint8_t {
  other,
  document,
  body,
  p,
  r,
  t,
  tab,
  ptab,
  br,
  cr,
  no_break_hyphen,
  sdt,
  sdt_content,
  custom_xml,
  hyperlink,
  smart_tag,
  fld_simple,
  ins,
  move_to,
  dir,
  bdo,
  ruby,
  ruby_base,
  sym,
  fld_char,
  ff_data,
  check_box,
  dd_list,
  default_value,
  checked,
  result,
  list_entry,
  tbl,
};

Tag classify(std::string_view n) {
  if (n.empty()) return Tag::other;
  switch (n[0]) {
    case 'p':
      if (n.size() == 1) return Tag::p;
      if (n == "ptab") return Tag::ptab;
      break;
    case 'r':
      if (n.size() == 1) return Tag::r;
      if (n == "ruby") return Tag::ruby;
      if (n == "rubyBase") return Tag::ruby_base;
      if (n == "result") return Tag::result;
      break;
    case 't':
      if (n.size() == 1) return Tag::t;
      if (n == "tab") return Tag::tab;
      if (n == "tbl") return Tag::tbl;
      break;
    case 'b':
      if (n == "br") return Tag::br;
      if (n == "body") return Tag::body;
      if (n == "bdo") return Tag::bdo;
      break;
    case 'c':
      if (n == "cr") return Tag::cr;
      if (n == "customXml") return Tag::custom_xml;
      if (n == "checkBox") return Tag::check_box;
      if (n == "checked") return Tag::checked;
      break;
    case 'd':
      if (n == "dir") return Tag::dir;
      if (n == "document") return Tag::document;
      if (n == "ddList") return Tag::dd_list;
      if (n == "default") return Tag::default_value;
      break;
    case 'f':
      if (n == "fldSimple") return Tag::fld_simple;
      if (n == "fldChar") return Tag::fld_char;
      if (n == "ffData") return Tag::ff_data;
      break;
    case 'h':
      if (n == "hyperlink") return Tag::hyperlink;
      break;
    case 'i':
      if (n == "ins") return Tag::ins;
      break;
    case 'l':
      if (n == "listEntry") return Tag::list_entry;
      break;
    case 'm':
      if (n == "moveTo") return Tag::move_to;
      break;
    case 'n':
      if (n == "noBreakHyphen") return Tag::no_break_hyphen;
      break;
    case 's':
      if (n == "sdt") return Tag::sdt;
      if (n == "sdtContent") return Tag::sdt_content;
      if (n == "smartTag") return Tag::smart_tag;
      if (n == "sym") return Tag::sym;
      break;
    default:
      break;
  }
  return Tag::other;
}

// Context for the children of an element with this tag, opened in `parent`.
Ctx child_context(Ctx parent, Tag tag) {
  switch (parent) {
    case Ctx::top:
      return tag == Tag::document ? Ctx::document : Ctx::skip;
    case Ctx::document:
      return tag == Tag::body ? Ctx::body : Ctx::skip;
    case Ctx::body:
      if (tag == Tag::p) return Ctx::para;
      if (tag == Tag::sdt) return Ctx::block_sdt;
      if (tag == Tag::custom_xml) return Ctx::body;
      if (tag == Tag::tbl) return Ctx::outside;
      return Ctx::skip;
    case Ctx::block_sdt:
      return tag == Tag::sdt_content ? Ctx::body : Ctx::skip;
    case Ctx::para:
      switch (tag) {
        case Tag::r:
          return Ctx::run;
        case Tag::sdt:
          return Ctx::inline_sdt;
        case Tag::hyperlink:
        case Tag::smart_tag:
        case Tag::custom_xml:
        case Tag::fld_simple:
        case Tag::ins:
        case Tag::move_to:
        case Tag::dir:
        case Tag::bdo:
          return Ctx::para;
        default:
          return Ctx::skip;
      }
    case Ctx::inline_sdt:
      return tag == Tag::sdt_content ? Ctx::para : Ctx::skip;
    case Ctx::run:
      if (tag == Tag::t) return Ctx::text;
      if (tag == Tag::ruby) return Ctx::ruby;
      if (tag == Tag::fld_char) return Ctx::fld_char;
      return Ctx::skip;
    case Ctx::ruby:
      return tag == Tag::ruby_base ? Ctx::para : Ctx::skip;
    case Ctx::math:
      // Ordinary runs and revision marks may stand between math runs.
      if (tag == Tag::r) return Ctx::run;
      if (tag == Tag::ins || tag == Tag::move_to) return Ctx::math;
      return Ctx::skip;
    case Ctx::fld_char:
      return tag == Tag::ff_data ? Ctx::ff_data : Ctx::skip;
    case Ctx::ff_data:
      if (tag == Tag::check_box) return Ctx::ff_checkbox;
      if (tag == Tag::dd_list) return Ctx::ff_dropdown;
      return Ctx::skip;
    case Ctx::outside:
    case Ctx::outside_text:
      return tag == Tag::t ? Ctx::outside_text : Ctx::outside;
    case Ctx::alternate:
    case Ctx::ff_checkbox:
    case Ctx::ff_dropdown:
    case Ctx::text:
    case Ctx::skip:
      break;
  }
  return Ctx::skip;
}

// w:sym characters: fonts whose codes are not Unicode. Word stores a code of
// these fonts either as it is (0x20-0xFF) or moved to U+F020-U+F0FF.
// Symbol: the whole Adobe Symbol set (Greek, mathematics, arrows, brackets).
constexpr char16_t kSymbolFont[224] = {
    // 0x20
    u' ',
    u'!',
    u'\u2200',
    u'#',
    u'\u2203',
    u'%',
    u'&',
    u'\u220B',
    u'(',
    u')',
    u'\u2217',
    u'+',
    u',',
    u'\u2212',
    u'.',
    u'/',
    // 0x30
    u'0',
    u'1',
    u'2',
    u'3',
    u'4',
    u'5',
    u'6',
    u'7',
    u'8',
    u'9',
    u':',
    u';',
    u'<',
    u'=',
    u'>',
    u'?',
    // 0x40
    u'\u2245',
    u'\u0391',
    u'\u0392',
    u'\u03A7',
    u'\u0394',
    u'\u0395',
    u'\u03A6',
    u'\u0393',
    u'\u0397',
    u'\u0399',
    u'\u03D1',
    u'\u039A',
    u'\u039B',
    u'\u039C',
    u'\u039D',
    u'\u039F',
    // 0x50
    u'\u03A0',
    u'\u0398',
    u'\u03A1',
    u'\u03A3',
    u'\u03A4',
    u'\u03A5',
    u'\u03C2',
    u'\u03A9',
    u'\u039E',
    u'\u03A8',
    u'\u0396',
    u'[',
    u'\u2234',
    u']',
    u'\u22A5',
    u'_',
    // 0x60
    u'\u203E',
    u'\u03B1',
    u'\u03B2',
    u'\u03C7',
    u'\u03B4',
    u'\u03B5',
    u'\u03C6',
    u'\u03B3',
    u'\u03B7',
    u'\u03B9',
    u'\u03D5',
    u'\u03BA',
    u'\u03BB',
    u'\u03BC',
    u'\u03BD',
    u'\u03BF',
    // 0x70
    u'\u03C0',
    u'\u03B8',
    u'\u03C1',
    u'\u03C3',
    u'\u03C4',
    u'\u03C5',
    u'\u03D6',
    u'\u03C9',
    u'\u03BE',
    u'\u03C8',
    u'\u03B6',
    u'{',
    u'|',
    u'}',
    u'\u223C',
    0,
    // 0x80-0x9F: not used by the font
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0xA0
    u'\u20AC',
    u'\u03D2',
    u'\u2032',
    u'\u2264',
    u'\u2044',
    u'\u221E',
    u'\u0192',
    u'\u2663',
    u'\u2666',
    u'\u2665',
    u'\u2660',
    u'\u2194',
    u'\u2190',
    u'\u2191',
    u'\u2192',
    u'\u2193',
    // 0xB0
    u'\u00B0',
    u'\u00B1',
    u'\u2033',
    u'\u2265',
    u'\u00D7',
    u'\u221D',
    u'\u2202',
    u'\u2022',
    u'\u00F7',
    u'\u2260',
    u'\u2261',
    u'\u2248',
    u'\u2026',
    u'\u23D0',
    u'\u23AF',
    u'\u21B5',
    // 0xC0
    u'\u2135',
    u'\u2111',
    u'\u211C',
    u'\u2118',
    u'\u2297',
    u'\u2295',
    u'\u2205',
    u'\u2229',
    u'\u222A',
    u'\u2283',
    u'\u2287',
    u'\u2284',
    u'\u2282',
    u'\u2286',
    u'\u2208',
    u'\u2209',
    // 0xD0
    u'\u2220',
    u'\u2207',
    u'\u00AE',
    u'\u00A9',
    u'\u2122',
    u'\u220F',
    u'\u221A',
    u'\u22C5',
    u'\u00AC',
    u'\u2227',
    u'\u2228',
    u'\u21D4',
    u'\u21D0',
    u'\u21D1',
    u'\u21D2',
    u'\u21D3',
    // 0xE0
    u'\u25CA',
    u'\u2329',
    u'\u00AE',
    u'\u00A9',
    u'\u2122',
    u'\u2211',
    u'\u239B',
    u'\u239C',
    u'\u239D',
    u'\u23A1',
    u'\u23A2',
    u'\u23A3',
    u'\u23A7',
    u'\u23A8',
    u'\u23A9',
    u'\u23AA',
    // 0xF0
    0,
    u'\u232A',
    u'\u222B',
    u'\u2320',
    u'\u23AE',
    u'\u2321',
    u'\u239E',
    u'\u239F',
    u'\u23A0',
    u'\u23A4',
    u'\u23A5',
    u'\u23A6',
    u'\u23AB',
    u'\u23AC',
    u'\u23AD',
    0,
};

// Wingdings: the check marks, ballot boxes, bullets and arrows that lists
// and forms use.
struct SymbolCode {
  std::uint8_t code;
  char16_t unicode;
};
constexpr SymbolCode kWingdingsFont[] = {
    {0x6C, u'\u25CF'}, {0x6D, u'\u274D'}, {0x6E, u'\u25A0'}, {0x6F, u'\u25A1'}, {0x71, u'\u2751'},
    {0x72, u'\u2752'}, {0x75, u'\u25C6'}, {0x76, u'\u2756'}, {0x77, u'\u2B25'}, {0x78, u'\u2327'},
    {0x9F, u'\u2022'}, {0xA1, u'\u25CB'}, {0xA7, u'\u25AA'}, {0xA8, u'\u25FB'}, {0xD8, u'\u27A2'},
    {0xE0, u'\u27A3'}, {0xE8, u'\u2794'}, {0xEF, u'\u21E6'}, {0xF0, u'\u21E8'}, {0xF1, u'\u21E7'},
    {0xF2, u'\u21E9'}, {0xFB, u'\u2717'}, {0xFC, u'\u2713'}, {0xFD, u'\u2612'}, {0xFE, u'\u2611'},
};

bool same_font(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// The Unicode character of a w:sym: the font's own mapping where we know it,
// else the code point as the document gives it.
char32_t symbol_character(std::string_view font, char32_t code) {
  char32_t byte = code >= 0xF020 && code <= 0xF0FF ? code - 0xF000 : code;
  if (byte >= 0x20 && byte <= 0xFF) {
    if (same_font(font, "Symbol") && kSymbolFont[byte - 0x20] != 0) return kSymbolFont[byte - 0x20];
    if (same_font(font, "Wingdings"))
      for (const auto& s : kWingdingsFont)
        if (s.code == byte) return s.unicode;
  }
  return code;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that end a name. Anything else (letters of any script, digits,
// '-', '.', '_', ':') may stand in one; we do not police the XML name classes.
struct NameEnds {
  bool table[256] = {};
  constexpr NameEnds() {
    for (unsigned char c : std::string_view(" \t\n\r/><=\"'&?!")) table[c] = true;
  }
};
constexpr NameEnds kNameEnds;
inline bool ends_name(char c) { return kNameEnds.table[static_cast<unsigned char>(c)]; }

// Names are a few bytes long: a plain loop beats a call to memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
inline bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

// A character reference to NUL, a surrogate or beyond U+10FFFF becomes U+FFFD.
void append_reference_char(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  tavimo::append_utf8(static_cast<char32_t>(cp), out);
}

// Decodes the reference starting at s ('&'); returns the bytes consumed. An
// entity that only a DTD could define is dropped (never expanded); text that
// is no reference at all is kept as it stands.
std::size_t append_reference(std::string& out, const char* s, const char* end) {
  const char* semi = static_cast<const char*>(std::memchr(s, ';', std::min<std::size_t>(end - s, 16)));
  if (semi == nullptr) {
    out += '&';
    return 1;
  }
  std::string_view name(s + 1, semi - s - 1);
  std::size_t used = semi + 1 - s;
  if (name == "lt")
    out += '<';
  else if (name == "gt")
    out += '>';
  else if (name == "amp")
    out += '&';
  else if (name == "quot")
    out += '"';
  else if (name == "apos")
    out += '\'';
  else if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x';
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    for (char c : name.substr(hex ? 2 : 1)) {
      int v = c >= '0' && c <= '9'   ? c - '0'
              : !hex                 ? -1
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (v < 0) {
        out += '&';
        return 1;
      }
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      if (cp > 0x10FFFF) cp = 0x110000;  // keeps it out of range without overflow
      ++digits;
    }
    if (digits == 0) {
      out += '&';
      return 1;
    }
    append_reference_char(out, cp);
  } else if (name.empty() || ends_name(name[0])) {
    out += '&';
    return 1;
  }
  return used;
}

// Appends bytes that should be UTF-8; what is not becomes U+FFFD, one per
// byte, so the text file never holds anything else. Checks eight ASCII bytes
// at a time; other characters one by one.
void append_utf8_checked(std::string& out, const char* s, const char* end) {
  const char* good = s;  // [good, s) is valid and not yet appended
  while (s < end) {
    while (end - s >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s, 8);
      if (w & 0x8080808080808080ULL) break;
      s += 8;
    }
    if (s == end) break;
    if (static_cast<unsigned char>(*s) < 0x80) {
      ++s;
      continue;
    }
    char32_t cp;
    std::size_t n = tavimo::utf8_sequence(std::string_view(s, end - s), 0, cp);
    if (n > 0) {
      s += n;
      continue;
    }
    out.append(good, s);
    out += "\xEF\xBF\xBD";
    good = ++s;
  }
  out.append(good, end);
}

// Appends character data, decoding references and normalising line ends.
// Most text holds neither '&' nor CR: two vectorised searches prove that and
// the whole run is copied at once.
void append_text(std::string& out, const char* s, const char* end) {
  while (s < end) {
    const char* amp = static_cast<const char*>(std::memchr(s, '&', end - s));
    const char* stop = amp ? amp : end;
    const char* cr = static_cast<const char*>(std::memchr(s, '\r', stop - s));
    if (cr) stop = cr;
    append_utf8_checked(out, s, stop);
    s = stop;
    if (s == end) break;
    if (*s == '\r') {
      out += '\n';
      s += (s + 1 < end && s[1] == '\n') ? 2 : 1;
    } else {
      s += append_reference(out, s, end);
    }
  }
}

// The scanner reads the part through a window that holds at least one whole
// token: when a token runs past the end of the window, the unread rest moves
// to the front, more bytes are read behind it, and the token is parsed again
// (a tag longer than the window makes the window grow). Names of open elements
// and namespace prefixes are copied, since the window's bytes move.
// A buffer that is not zero-filled when it is made or grows.
class Window {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  void resize(std::size_t n) {
    std::unique_ptr<char[]> bigger(new char[n]);
    if (data_) std::memcpy(bigger.get(), data_.get(), std::min(n, size_));
    data_ = std::move(bigger);
    size_ = n;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Names of the open elements, end to end; copied byte by byte since they are
// short and a call to memcpy would cost more.
class NameStack {
 public:
  std::size_t size() const { return size_; }
  std::string_view view(std::size_t at, std::size_t n) const {
    return std::string_view(data_.data() + at, n);
  }
  void push(std::string_view name) {
    if (size_ + name.size() > data_.size())
      data_.resize(std::max<std::size_t>(2 * data_.size(), size_ + name.size() + 256));
    char* d = data_.data() + size_;
    for (char c : name) *d++ = c;
    size_ += name.size();
  }
  void pop_to(std::size_t at) { size_ = at; }

 private:
  std::string data_;
  std::size_t size_ = 0;
};

class Scanner {
 public:
  Scanner(const ReadChunk& read, BodyText& out, std::size_t window, bool from_utf16)
      : read_(read), out_(out), from_utf16_(from_utf16) {
    buf_.resize(window);
  }

  Result run() {
    if (!refill(3)) return error_;
    if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    start_ = pos_;
    for (;;) {
      if (pos_ == len_) {
        if (eof_) break;
        if (!refill()) return error_;
        continue;
      }
      Step step = next();
      if (step == Step::failed) return error_;
      if (step == Step::more) {
        // A token ran past the window: parse it again once the unread bytes
        // have at least doubled, so a huge tag read in small pieces costs a
        // few passes, not one per piece. The window stops growing at the
        // longest token we take.
        std::size_t unread = len_ - pos_;
        if (unread >= limits::kDocxLongestToken)
          return fail(buf_.data() + pos_,
                      "标记过长（超过 " + std::to_string(limits::kDocxLongestToken >> 20) + " MB）");
        if (!refill(std::min(2 * unread + 1, limits::kDocxLongestToken))) return error_;
      }
    }
    const char* end = buf_.data() + len_;
    if (!stack_.empty())
      return fail(end, "文档意外结束，元素 <" + std::string(name_of(stack_.back())) + "> 未闭合");
    if (!seen_root_) return fail(end, "没有根元素");
    out_.finish();
    return {};
  }

 private:
  enum class Step { done, more, failed };
  struct Frame {
    std::uint32_t name_at;  // in names_
    std::uint32_t name_size;
    std::uint32_t bindings;  // namespace bindings in force before this element
    Ctx ctx;
    Ctx branch_ctx = Ctx::skip;  // mc:AlternateContent: context of its branches
    bool branch_taken = false;   // mc:AlternateContent: a branch was chosen
  };
  struct Binding {
    std::uint32_t prefix_at;  // in prefixes_
    std::uint32_t prefix_size;
    std::uint32_t shadowed;  // binding of the same prefix it hides, or kNone
    Ns ns;
  };
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  struct Pending {
    std::string_view prefix;
    Ns ns;
  };
  // The few attributes some elements carry that the text needs.
  struct Attributes {
    std::string_view val, font, chr, required;
    bool has_val = false;
    void clear() { *this = Attributes(); }
  };
  struct PrefixHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Ctx ctx() const { return stack_.empty() ? Ctx::top : stack_.back().ctx; }
  std::string_view name_of(const Frame& f) const { return names_.view(f.name_at, f.name_size); }

  // Moves the unread rest to the front and reads behind it until at least
  // `want` unread bytes are there (or the part ends). False on a read failure
  // (error_ set); sets eof_ when the part is done.
  bool refill(std::size_t want = 1) {
    if (eof_) return true;
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
      len_ -= pos_;
      base_ += pos_;
      pos_ = 0;
    }
    while (len_ < want && !eof_) {
      if (len_ == buf_.size())
        buf_.resize(std::min(buf_.size() * 2, std::max(want, limits::kDocxLongestToken)));
      std::int64_t n = read_(buf_.data() + len_, buf_.size() - len_);
      if (n < 0) {
        error_.status = Status::part_damaged;
        error_.message = "读取失败";
        error_.offset = base_ + len_;
        return false;
      }
      if (n == 0)
        eof_ = true;
      else
        len_ += static_cast<std::size_t>(n);
    }
    return true;
  }

  Result fail(const char* at, std::string what) {
    Result r;
    r.status = Status::bad_xml;
    r.offset = base_ + static_cast<std::size_t>(at - buf_.data());
    r.message = "XML格式错误（位置 " + std::to_string(r.offset) + "）: " + what;
    return r;
  }
  Step failed(const char* at, std::string what) {
    error_ = fail(at, std::move(what));
    return Step::failed;
  }
  // A token runs past the window: read more, or fail at the end of the part.
  Step incomplete(const char* at, std::string what) {
    if (!eof_) return Step::more;
    return failed(at, std::move(what));
  }

  // 1 when [s, end) starts with w, 0 when it cannot, -1 when the window ends first.
  static int starts_with(const char* s, const char* end, std::string_view w) {
    std::size_t n = std::min<std::size_t>(end - s, w.size());
    if (std::memcmp(s, w.data(), n) != 0) return 0;
    return n == w.size() ? 1 : -1;
  }
  static const char* find(const char* s, const char* end, std::string_view w) {
    while (s < end) {
      const char* c = static_cast<const char*>(std::memchr(s, w[0], end - s));
      if (!c || static_cast<std::size_t>(end - c) < w.size()) return nullptr;
      if (std::memcmp(c, w.data(), w.size()) == 0) return c;
      s = c + 1;
    }
    return nullptr;
  }

  // Where character data may safely be cut at the end of the window: not
  // inside a reference ("&am|p;") nor between CR and LF.
  static const char* safe_text_end(const char* p, const char* end) {
    if (end > p && end[-1] == '\r') return end - 1;
    for (const char* q = end - 1; q >= p && end - q <= 16; --q) {
      if (*q == ';') break;
      if (*q == '&') return q;
    }
    // Nor inside a UTF-8 sequence, which would read as two bad ones.
    for (const char* q = end - 1; q >= p && end - q <= 3; --q) {
      auto c = static_cast<unsigned char>(*q);
      if (c < 0x80) break;
      if (c >= 0xC0) {
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (static_cast<std::size_t>(end - q) < len) return q;
        break;
      }
    }
    return end;
  }

  Step next() {
    const char* b = buf_.data();
    const char* p = b + pos_;
    const char* end = b + len_;
    if (*p == '<') return markup(p, end);
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
    const char* stop = lt ? lt : end;
    Ctx c = ctx();
    if (c == Ctx::text) {
      if (!lt && !eof_) stop = safe_text_end(p, end);
      append_text(out_.text(), p, stop);
    } else if (c == Ctx::outside_text) {
      for (const char* q = p; q < stop; ++q)
        if (!is_space(*q)) {
          out_.note_text_outside_paragraphs();
          break;
        }
    } else if (stack_.empty()) {
      for (const char* q = p; q < stop; ++q)
        if (!is_space(*q)) return failed(q, "根元素之外有文本");
    }
    pos_ = static_cast<std::size_t>(stop - b);
    return stop == p ? Step::more : Step::done;
  }

  // p is at '<'.
  Step markup(const char* p, const char* end) {
    const char* b = buf_.data();
    if (end - p < 2) return incomplete(p, "标记不完整");
    char c = p[1];
    if (c == '/') return end_tag(p, end);
    if (c == '?') {
      const char* e = find(p + 2, end, "?>");
      if (!e) return incomplete(p, "处理指令未结束");
      if (static_cast<std::size_t>(p - b) + base_ == start_ && e - p > 5 && std::memcmp(p, "<?xml", 5) == 0 &&
          is_space(p[5]))
        if (Step s = declaration(p, e); s != Step::done) return s;
      pos_ = static_cast<std::size_t>(e + 2 - b);
      return Step::done;
    }
    if (c != '!') return start_tag(p, end);
    int m = starts_with(p, end, "<!--");
    if (m == 1) {
      const char* e = find(p + 4, end, "-->");
      if (!e) return incomplete(p, "注释未结束");
      pos_ = static_cast<std::size_t>(e + 3 - b);
      return Step::done;
    }
    int cd = starts_with(p, end, "<![CDATA[");
    if (cd == 1) {
      if (stack_.empty()) return failed(p, "根元素之外有CDATA");
      const char* e = find(p + 9, end, "]]>");
      if (!e) return incomplete(p, "CDATA未结束");
      if (ctx() == Ctx::text) append_utf8_checked(out_.text(), p + 9, e);
      pos_ = static_cast<std::size_t>(e + 3 - b);
      return Step::done;
    }
    int dt = starts_with(p, end, "<!DOCTYPE");
    if (dt == 1) return doctype(p, end);
    if (m == -1 || cd == -1 || dt == -1) return incomplete(p, "标记不完整");
    return failed(p, "无法识别的标记");
  }

  // The XML declaration [p, e): an encoding other than UTF-8 (or UTF-16 for
  // a part that came as UTF-16) would have its text read as the wrong
  // characters, so it fails instead.
  Step declaration(const char* p, const char* e) {
    const char* at = find(p + 5, e, "encoding");
    if (!at) return Step::done;
    const char* s = at + 8;
    while (s < e && is_space(*s)) ++s;
    if (s == e || *s != '=') return Step::done;
    ++s;
    while (s < e && is_space(*s)) ++s;
    if (s == e || (*s != '"' && *s != '\'')) return Step::done;
    const char* q = static_cast<const char*>(std::memchr(s + 1, *s, e - s - 1));
    if (!q) return Step::done;
    std::string name;  // shown to the user: printable ASCII only, short
    for (const char* c = s + 1; c < q && name.size() < 40; ++c) name += (*c > ' ' && *c < 0x7F) ? *c : '?';
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    bool ok = from_utf16_ ? lower.starts_with("utf-16") || lower == "utf16" || lower == "utf-8"
                          : lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
    if (ok) return Step::done;
    error_.status = Status::bad_encoding;
    error_.offset = base_ + static_cast<std::size_t>(s - buf_.data());
    error_.message = "字符编码 " + name + " 无法读取（只支持UTF-8和UTF-16）";
    return Step::failed;
  }

  // Skips a document type declaration, internal subset included; its entity
  // declarations are not used.
  Step doctype(const char* p, const char* end) {
    if (seen_root_ || !stack_.empty()) return failed(p, "DOCTYPE位置错误");
    int brackets = 0;
    char quote = 0;
    for (const char* s = p + 9; s < end; ++s) {
      char c = *s;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        pos_ = static_cast<std::size_t>(s + 1 - buf_.data());
        return Step::done;
      }
    }
    return incomplete(p, "DOCTYPE未结束");
  }

  // Local names of elements whose attributes the text needs.
  static bool wants_attributes(std::string_view local) {
    switch (local.size()) {
      case 3:
        return local == "sym";
      case 6:
        return local == "Choice" || local == "result";
      case 7:
        return local == "default" || local == "checked";
      case 9:
        return local == "listEntry";
      default:
        return false;
    }
  }

  Step start_tag(const char* p, const char* end) {
    const char* s = p + 1;
    const char* colon = nullptr;
    for (; s < end && !ends_name(*s); ++s)
      if (*s == ':' && !colon) colon = s;
    if (s == end) return incomplete(p, "标记未结束");
    if (s == p + 1) return failed(p, "元素名称无效");
    std::string_view qname(p + 1, s - p - 1);
    std::string_view prefix = colon ? std::string_view(p + 1, colon - p - 1) : std::string_view();
    std::string_view local = colon ? std::string_view(colon + 1, s - colon - 1) : qname;
    if (stack_.empty() && seen_root_) return failed(p, "有多个根元素");
    Ctx parent = ctx();
    bool self_closing = false;
    bool collect = parent != Ctx::skip && wants_attributes(local);
    if (collect) attributes_.clear();
    pending_.clear();
    for (;;) {
      const char* ws = s;
      while (s < end && is_space(*s)) ++s;
      if (s >= end) return incomplete(p, "标记未结束");
      if (*s == '>') {
        ++s;
        break;
      }
      if (*s == '/') {
        if (s + 1 >= end) return incomplete(p, "标记未结束");
        if (s[1] != '>') return failed(s, "标记格式错误");
        s += 2;
        self_closing = true;
        break;
      }
      if (ws == s) return failed(s, "属性之间缺少空白");
      const char* an = s;
      while (s < end && !ends_name(*s)) ++s;
      if (s >= end) return incomplete(p, "标记未结束");
      if (s == an) return failed(s, "属性名称无效");
      std::string_view attr(an, s - an);
      while (s < end && is_space(*s)) ++s;
      if (s >= end) return incomplete(p, "标记未结束");
      if (*s != '=') return failed(s, "属性缺少 '='");
      ++s;
      while (s < end && is_space(*s)) ++s;
      if (s >= end) return incomplete(p, "标记未结束");
      if (*s != '"' && *s != '\'') return failed(s, "属性值缺少引号");
      // Values are short (ids, sizes, flags): a plain loop beats memchr here.
      const char quote = *s;
      const char* q = s + 1;
      while (q < end && *q != quote) ++q;
      if (q == end) return incomplete(s, "属性值未结束");
      std::string_view value(s + 1, q - s - 1);
      s = q + 1;
      if (parent != Ctx::skip && attr.size() >= 5 && attr[0] == 'x' && same_bytes(attr.data(), "xmlns", 5) &&
          (attr.size() == 5 || attr[5] == ':')) {
        if (bindings_.size() + pending_.size() >= limits::kDocxNamespaceBindings)
          return failed(an,
                        "命名空间声明过多（超过 " + std::to_string(limits::kDocxNamespaceBindings) + " 个）");
        pending_.push_back({attr.size() == 5 ? std::string_view() : attr.substr(6), namespace_kind(value)});
      } else if (collect) {
        std::string_view name = attr.substr(attr.find(':') + 1);
        if (name == "val") {
          attributes_.val = value;
          attributes_.has_val = true;
        } else if (name == "font") {
          attributes_.font = value;
        } else if (name == "char") {
          attributes_.chr = value;
        } else if (name == "Requires") {
          attributes_.required = value;
        }
      }
    }
    // The whole tag is in the window: from here on nothing can ask for more.
    if (!self_closing && stack_.size() >= limits::kDocxElementDepth)
      return failed(p, "元素嵌套过深（超过 " + std::to_string(limits::kDocxElementDepth) + " 层）");
    std::size_t name_bytes = names_.size() + qname.size() + prefixes_.size();
    for (const auto& b : pending_) name_bytes += b.prefix.size();
    if (name_bytes > limits::kDocxOpenNameBytes) return failed(p, "打开的元素名称过长");
    pos_ = static_cast<std::size_t>(s - buf_.data());
    auto bindings_before = static_cast<std::uint32_t>(bindings_.size());
    for (const auto& b : pending_) bind(b.prefix, b.ns);
    Ctx child = open_element(parent, prefix, local);
    seen_root_ = true;
    if (self_closing) {
      close_element(child);
      drop_bindings(bindings_before);
    } else {
      stack_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(qname.size()),
                        bindings_before, child});
      if (child == Ctx::alternate) stack_.back().branch_ctx = parent;
      names_.push(qname);
    }
    return Step::done;
  }

  // What an element means in `parent`: the context of its children, and
  // text it stands for (a tab, a symbol, a fraction bar).
  Ctx open_element(Ctx parent, std::string_view prefix, std::string_view local) {
    switch (parent) {
      case Ctx::skip:
        // Text boxes sit deep inside drawings; only their existence counts.
        if (local.size() == 11 && local == "txbxContent" && namespace_of(prefix) == Ns::word)
          return Ctx::outside;
        return Ctx::skip;
      case Ctx::text:
        return Ctx::skip;
      case Ctx::outside:
      case Ctx::outside_text:
        if (local.size() == 1 && local[0] == 't' && namespace_of(prefix) == Ns::word)
          return Ctx::outside_text;
        return Ctx::outside;
      default:
        break;
    }
    Ns ns = namespace_of(prefix);
    if (ns == Ns::word) {
      Tag tag = classify(local);
      Ctx child = child_context(parent, tag);
      if (parent == Ctx::body && tag == Tag::p) out_.begin_paragraph();
      if (parent == Ctx::run) {
        if (tag == Tag::tab || tag == Tag::ptab)
          out_.text() += '\t';
        else if (tag == Tag::br || tag == Tag::cr)
          out_.text() += '\n';
        else if (tag == Tag::no_break_hyphen)
          out_.text() += '-';
        else if (tag == Tag::sym)
          symbol();
      } else if (parent == Ctx::ff_data) {
        field_default_ = 0;
        field_value_ = -1;
        field_entries_ = 0;
        field_text_.clear();
      } else if (parent == Ctx::ff_checkbox) {
        if (tag == Tag::default_value) field_default_ = on_off(true);
        if (tag == Tag::checked) field_value_ = on_off(true);
      } else if (parent == Ctx::ff_dropdown) {
        if (tag == Tag::default_value) field_default_ = number();
        if (tag == Tag::result) field_value_ = number();
        if (tag == Tag::list_entry) {
          int selected = field_value_ >= 0 ? field_value_ : field_default_;
          if (field_entries_++ == selected) {
            field_text_.clear();
            append_text(field_text_, attributes_.val.data(), attributes_.val.data() + attributes_.val.size());
          }
        }
      }
      return child;
    }
    if (ns == Ns::compatibility) {
      if (parent == Ctx::alternate) {
        Frame& alt = stack_.back();
        bool take = !alt.branch_taken &&
                    ((local == "Choice" && understood(attributes_.required)) || local == "Fallback");
        if (!take) return Ctx::skip;
        alt.branch_taken = true;
        return alt.branch_ctx;
      }
      if (local == "AlternateContent" && parent != Ctx::ff_checkbox && parent != Ctx::ff_dropdown)
        return Ctx::alternate;
      return Ctx::skip;
    }
    if (ns == Ns::math) {
      if (parent == Ctx::para) return local == "oMathPara" || local == "oMath" ? Ctx::math : Ctx::skip;
      if (parent != Ctx::math) return Ctx::skip;
      if (local == "t") return Ctx::text;
      // A fraction reads "numerator/denominator".
      if (local == "den") out_.text() += '/';
      return Ctx::math;
    }
    return Ctx::skip;
  }

  // An element of this context ends.
  void close_element(Ctx c) {
    if (c == Ctx::ff_checkbox) {
      out_.text() += (field_value_ >= 0 ? field_value_ : field_default_) > 0 ? "\u2612" : "\u2610";
    } else if (c == Ctx::ff_dropdown) {
      out_.text() += field_text_;
      field_text_.clear();
    }
  }

  // An on/off property: absent val means on.
  int on_off(bool absent) const {
    if (!attributes_.has_val) return absent ? 1 : 0;
    std::string_view v = attributes_.val;
    return v == "0" || v == "false" || v == "off" ? 0 : 1;
  }
  // A decimal number attribute; 0 when absent or not a number.
  int number() const {
    int n = 0;
    for (char c : attributes_.val) {
      if (c < '0' || c > '9' || n > 100000000) return 0;
      n = n * 10 + (c - '0');
    }
    return n;
  }

  void symbol() {
    char32_t code = 0;
    std::size_t digits = 0;
    for (char c : attributes_.chr) {
      int v = hex_digit(c);
      if (v < 0 || ++digits > 6) return;
      code = code * 16 + static_cast<char32_t>(v);
    }
    if (digits == 0) return;
    append_reference_char(out_.text(), symbol_character(attributes_.font, code));
  }
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Whether every prefix a Choice requires is a namespace we read; a Choice
  // that needs anything else (new symbol forms, shapes) gives way to its
  // Fallback, as every consumer of the format does.
  bool understood(std::string_view required) {
    bool any = false;
    while (!required.empty()) {
      std::size_t b = 0;
      while (b < required.size() && is_space(required[b])) ++b;
      std::size_t e = b;
      while (e < required.size() && !is_space(required[e])) ++e;
      if (e > b) {
        if (namespace_of(required.substr(b, e - b)) != Ns::word) return false;
        any = true;
      }
      required.remove_prefix(e);
    }
    return any;
  }

  Step end_tag(const char* p, const char* end) {
    const char* s = p + 2;
    while (s < end && !ends_name(*s)) ++s;
    std::string_view qname(p + 2, s - p - 2);
    while (s < end && is_space(*s)) ++s;
    if (s >= end) return incomplete(p, "结束标签未结束");
    if (*s != '>') return failed(p, "结束标签格式错误");
    if (stack_.empty()) return failed(p, "多余的结束标签 </" + std::string(qname) + ">");
    const Frame& top = stack_.back();
    if (!same(name_of(top), qname))
      return failed(p,
                    "结束标签 </" + std::string(qname) + "> 与 <" + std::string(name_of(top)) + "> 不匹配");
    close_element(top.ctx);
    drop_bindings(top.bindings);
    names_.pop_to(top.name_at);
    stack_.pop_back();
    pos_ = static_cast<std::size_t>(s + 1 - buf_.data());
    return Step::done;
  }

  // Namespace bindings: a stack of all bindings in scope, and a hash map from
  // each prefix to its innermost binding, which remembers the one it hides.
  void bind(std::string_view prefix, Ns ns) {
    auto index = static_cast<std::uint32_t>(bindings_.size());
    std::uint32_t shadowed = kNone;
    if (auto it = current_.find(prefix); it != current_.end()) {
      shadowed = it->second;
      it->second = index;
    } else {
      current_.emplace(std::string(prefix), index);
    }
    bindings_.push_back({static_cast<std::uint32_t>(prefixes_.size()),
                         static_cast<std::uint32_t>(prefix.size()), shadowed, ns});
    prefixes_ += prefix;
    cached_prefix_valid_ = false;
  }

  void drop_bindings(std::uint32_t keep) {
    if (bindings_.size() == keep) return;
    for (std::size_t i = bindings_.size(); i-- > keep;) {
      const Binding& b = bindings_[i];
      auto it = current_.find(std::string_view(prefixes_).substr(b.prefix_at, b.prefix_size));
      if (b.shadowed == kNone)
        current_.erase(it);
      else
        it->second = b.shadowed;
    }
    prefixes_.resize(bindings_[keep].prefix_at);
    bindings_.resize(keep);
    cached_prefix_valid_ = false;
  }

  Ns namespace_of(std::string_view prefix) {
    if (cached_prefix_valid_ && same(prefix, cached_prefix_)) return cached_ns_;
    auto it = current_.find(prefix);
    Ns ns = it == current_.end() ? Ns::other : bindings_[it->second].ns;
    cached_prefix_.assign(prefix);
    cached_ns_ = ns;
    cached_prefix_valid_ = true;
    return ns;
  }

  const ReadChunk& read_;
  BodyText& out_;
  bool from_utf16_;
  Window buf_;  // bytes [0, len_) are valid
  std::size_t len_ = 0;
  std::size_t pos_ = 0;    // next byte to look at
  std::size_t base_ = 0;   // offset in the part of buf_[0]
  std::size_t start_ = 0;  // offset of the first byte after a byte-order mark
  bool eof_ = false;
  Result error_;
  std::vector<Frame> stack_;
  NameStack names_;
  std::vector<Binding> bindings_;
  std::string prefixes_;
  std::unordered_map<std::string, std::uint32_t, PrefixHash, std::equal_to<>> current_;
  std::vector<Pending> pending_;
  Attributes attributes_;
  bool seen_root_ = false;
  std::string cached_prefix_;
  Ns cached_ns_ = Ns::other;
  bool cached_prefix_valid_ = false;
  // The legacy form field being read: its default and current state (check
  // box) or selected entry (drop-down), and the text of that entry.
  int field_default_ = 0;
  int field_value_ = -1;
  int field_entries_ = 0;
  std::string field_text_;
};

// Converts a part in UTF-16 to UTF-8 as it is read, a piece at a time.
// Unpaired surrogates and NUL become U+FFFD.
class Utf16Reader {
 public:
  Utf16Reader(const ReadChunk& source, bool big_endian, std::string_view first)
      : source_(source), big_endian_(big_endian), in_(first) {}

  std::int64_t read(char* dst, std::size_t n) {
    std::size_t used = 0;
    while (used < n) {
      if (out_at_ < out_.size()) {
        std::size_t k = std::min(n - used, out_.size() - out_at_);
        std::memcpy(dst + used, out_.data() + out_at_, k);
        used += k;
        out_at_ += k;
        continue;
      }
      if (used > 0 && in_.size() - in_at_ < 4 && !eof_) break;  // hand over what we have
      if (!fill()) return -1;
      if (in_.size() - in_at_ < 2) break;  // the end (an odd last byte is dropped)
      out_.clear();
      out_at_ = 0;
      // Convert what is there, keeping a possible first half of a pair.
      while (in_.size() - in_at_ >= 2 && out_.size() < (1 << 16)) {
        std::uint32_t u = unit(in_at_);
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (in_.size() - in_at_ < 4) {
            if (!eof_) break;
          } else if (std::uint32_t v = unit(in_at_ + 2); v >= 0xDC00 && v <= 0xDFFF) {
            append_reference_char(out_, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
            in_at_ += 4;
            continue;
          }
        }
        append_reference_char(out_, u == 0 ? 0xFFFD : u);
        in_at_ += 2;
      }
      if (out_.empty() && eof_) break;
    }
    return static_cast<std::int64_t>(used);
  }

 private:
  std::uint32_t unit(std::size_t i) const {
    auto a = static_cast<unsigned char>(in_[i]), b = static_cast<unsigned char>(in_[i + 1]);
    return big_endian_ ? static_cast<std::uint32_t>(a << 8 | b) : static_cast<std::uint32_t>(b << 8 | a);
  }
  // Tops the input up to at least four unread bytes, unless the part ends.
  bool fill() {
    if (in_at_ > 0) {
      in_.erase(0, in_at_);
      in_at_ = 0;
    }
    while (!eof_ && in_.size() < 4) {
      std::size_t have = in_.size();
      in_.resize(have + (1 << 16));
      std::int64_t got = source_(in_.data() + have, 1 << 16);
      if (got < 0) return false;
      in_.resize(have + static_cast<std::size_t>(got));
      if (got == 0) eof_ = true;
    }
    return true;
  }

  const ReadChunk& source_;
  bool big_endian_;
  std::string in_;
  std::size_t in_at_ = 0;
  std::string out_;
  std::size_t out_at_ = 0;
  bool eof_ = false;
};

}  // namespace

Result parse_body_xml(const ReadChunk& read, BodyText& out, std::size_t window, std::size_t size_hint) {
  out.clear();
  // The first bytes tell UTF-16 (a byte-order mark, or "<?" as UTF-16) from
  // UTF-8; they are handed to the scanner again afterwards.
  char head[4];
  std::size_t head_size = 0;
  while (head_size < 4) {
    std::int64_t n = read(head + head_size, 4 - head_size);
    if (n < 0) {
      Result r;
      r.status = Status::part_damaged;
      r.message = "读取失败";
      return r;
    }
    if (n == 0) break;
    head_size += static_cast<std::size_t>(n);
  }
  std::string_view h(head, head_size);
  bool le = h.starts_with("\xFF\xFE") || h == std::string_view("<\0?\0", 4);
  bool be = h.starts_with("\xFE\xFF") || h == std::string_view("\0<\0?", 4);
  std::size_t replay = 0;
  ReadChunk replayed = [&](char* dst, std::size_t n) -> std::int64_t {
    if (replay < head_size) {
      std::size_t k = std::min(n, head_size - replay);
      std::memcpy(dst, head + replay, k);
      replay += k;
      return static_cast<std::int64_t>(k);
    }
    return read(dst, n);
  };
  std::unique_ptr<Utf16Reader> utf16;
  ReadChunk utf8 = replayed;
  if (le || be) {
    replay = h.starts_with("\xFF\xFE") || h.starts_with("\xFE\xFF") ? 2 : 0;
    utf16 = std::make_unique<Utf16Reader>(replayed, be, std::string_view());
    utf8 = [&](char* dst, std::size_t n) { return utf16->read(dst, n); };
    size_hint += size_hint / 2;  // two bytes of UTF-16 give at most three of UTF-8
  }
  if (size_hint > 0) {
    out.reserve(size_hint);
    window = std::min(window, size_hint + 1);
  }
  Scanner scanner(utf8, out, std::max<std::size_t>(window, 64), le || be);
  Result r = scanner.run();
  if (!r) out.clear();
  return r;
}

Result parse_body_xml(std::string_view xml, BodyText& out, std::size_t chunk) {
  std::size_t at = 0;
  std::size_t piece = chunk ? chunk : xml.size();
  ReadChunk read = [&](char* dst, std::size_t n) -> std::int64_t {
    n = std::min({n, piece, xml.size() - at});
    std::memcpy(dst, xml.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
  };
  // Small windows when fed in small pieces, so tokens cross window ends.
  return parse_body_xml(read, out, chunk ? chunk : kBodyWindow, xml.size());
}

void BodyText::clear() {
  text_.clear();
  separators_.clear();
  newlines_ = scanned_ = paragraphs_ = 0;
  outside_ = false;
}

void BodyText::note_line_breaks() {
  const char* s = text_.data() + scanned_;
  const char* end = text_.data() + text_.size();
  while (const char* nl = static_cast<const char*>(std::memchr(s, '\n', end - s))) {
    push_separator_bit(false);
    s = nl + 1;
  }
  scanned_ = text_.size();
}

std::vector<std::string> BodyText::paragraphs() const {
  std::vector<std::string> out;
  if (paragraphs_ == 0) return out;
  out.reserve(paragraphs_);
  std::size_t begin = 0, newline = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] != '\n') continue;
    if (newline < newlines_ && is_separator(newline)) {
      out.emplace_back(text_, begin, i - begin);
      begin = i + 1;
    }
    ++newline;
  }
  out.emplace_back(text_, begin, text_.size() - begin);
  return out;
}

std::string_view BodyText::paragraph(std::size_t i) const {
  std::size_t begin = 0, newline = 0, index = 0;
  for (std::size_t k = 0; k < text_.size(); ++k) {
    if (text_[k] != '\n') continue;
    if (newline < newlines_ && is_separator(newline)) {
      if (index == i) return std::string_view(text_).substr(begin, k - begin);
      ++index;
      begin = k + 1;
    }
    ++newline;
  }
  return std::string_view(text_).substr(begin);
}

}  // namespace tavimo::docx
