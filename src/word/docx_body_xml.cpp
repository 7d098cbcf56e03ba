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

#include "core/utf8.hpp"
#include "word/docx_reader.hpp"

namespace tavimo::docx {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordNsStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// What the children of an open element mean to the text we collect.
enum class Ctx : std::uint8_t {
  top,         // before the root element
  document,    // w:document
  body,        // w:body, block-level sdtContent and customXml
  block_sdt,   // block-level w:sdt
  para,        // w:p and inline containers (hyperlink, smartTag, fldSimple, ins, ...)
  inline_sdt,  // inline w:sdt
  run,         // w:r
  ruby,        // w:ruby
  text,        // w:t
  skip,        // anything whose content does not count
};

// WordprocessingML element names that matter here.
enum class Tag : std::uint8_t {
  other, document, body, p, r, t, tab, ptab, br, cr, no_break_hyphen, sdt, sdt_content,
  custom_xml, hyperlink, smart_tag, fld_simple, ins, move_to, dir, bdo, ruby, ruby_base,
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
      break;
    case 't':
      if (n.size() == 1) return Tag::t;
      if (n == "tab") return Tag::tab;
      break;
    case 'b':
      if (n == "br") return Tag::br;
      if (n == "body") return Tag::body;
      if (n == "bdo") return Tag::bdo;
      break;
    case 'c':
      if (n == "cr") return Tag::cr;
      if (n == "customXml") return Tag::custom_xml;
      break;
    case 'd':
      if (n == "dir") return Tag::dir;
      if (n == "document") return Tag::document;
      break;
    case 'f':
      if (n == "fldSimple") return Tag::fld_simple;
      break;
    case 'h':
      if (n == "hyperlink") return Tag::hyperlink;
      break;
    case 'i':
      if (n == "ins") return Tag::ins;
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
      return Ctx::skip;
    case Ctx::block_sdt:
      return tag == Tag::sdt_content ? Ctx::body : Ctx::skip;
    case Ctx::para:
      switch (tag) {
        case Tag::r: return Ctx::run;
        case Tag::sdt: return Ctx::inline_sdt;
        case Tag::hyperlink: case Tag::smart_tag: case Tag::custom_xml: case Tag::fld_simple:
        case Tag::ins: case Tag::move_to: case Tag::dir: case Tag::bdo:
          return Ctx::para;
        default:
          return Ctx::skip;
      }
    case Ctx::inline_sdt:
      return tag == Tag::sdt_content ? Ctx::para : Ctx::skip;
    case Ctx::run:
      if (tag == Tag::t) return Ctx::text;
      if (tag == Tag::ruby) return Ctx::ruby;
      return Ctx::skip;
    case Ctx::ruby:
      return tag == Tag::ruby_base ? Ctx::para : Ctx::skip;
    case Ctx::text:
    case Ctx::skip:
      break;
  }
  return Ctx::skip;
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
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "quot") out += '"';
  else if (name == "apos") out += '\'';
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

// Appends character data, decoding references and normalising line ends.
// Most text holds neither '&' nor CR: two vectorised searches prove that and
// the whole run is copied at once.
void append_text(std::string& out, const char* s, const char* end) {
  while (s < end) {
    const char* amp = static_cast<const char*>(std::memchr(s, '&', end - s));
    const char* stop = amp ? amp : end;
    const char* cr = static_cast<const char*>(std::memchr(s, '\r', stop - s));
    if (cr) stop = cr;
    out.append(s, stop);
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
  std::string_view view(std::size_t at, std::size_t n) const { return std::string_view(data_.data() + at, n); }
  void push(std::string_view name) {
    if (size_ + name.size() > data_.size()) data_.resize(std::max<std::size_t>(2 * data_.size(), size_ + name.size() + 256));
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
  Scanner(const ReadChunk& read, BodyText& out, std::size_t window) : read_(read), out_(out) { buf_.resize(window); }

  Result run() {
    if (!refill(3)) return error_;
    if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    for (;;) {
      if (pos_ == len_) {
        if (eof_) break;
        if (!refill()) return error_;
        continue;
      }
      Step step = next();
      if (step == Step::failed) return error_;
      // A token ran past the window: parse it again once the unread bytes
      // have at least doubled, so a huge tag read in small pieces costs a
      // few passes, not one per piece.
      if (step == Step::more && !refill(2 * (len_ - pos_) + 1)) return error_;
    }
    const char* end = buf_.data() + len_;
    if (!stack_.empty())
      return fail(end, "文档意外结束，元素 <" + std::string(name_of(stack_.back())) + "> 未闭合");
    if (!seen_root_) return fail(end, "没有根元素");
    return {};
  }

 private:
  enum class Step { done, more, failed };
  struct Frame {
    std::uint32_t name_at;   // in names_
    std::uint32_t name_size;
    std::uint32_t bindings;  // namespace bindings in force before this element
    Ctx ctx;
  };
  struct Binding {
    std::uint32_t prefix_at;  // in prefixes_
    std::uint32_t prefix_size;
    bool word;
  };
  struct Pending {
    std::string_view prefix;
    bool word;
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
      if (len_ == buf_.size()) buf_.resize(buf_.size() * 2);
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
    return end;
  }

  Step next() {
    const char* b = buf_.data();
    const char* p = b + pos_;
    const char* end = b + len_;
    if (*p == '<') return markup(p, end);
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
    const char* stop = lt ? lt : end;
    if (ctx() == Ctx::text) {
      if (!lt && !eof_) stop = safe_text_end(p, end);
      append_text(out_.text(), p, stop);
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
      if (ctx() == Ctx::text) out_.text().append(p + 9, e);
      pos_ = static_cast<std::size_t>(e + 3 - b);
      return Step::done;
    }
    int dt = starts_with(p, end, "<!DOCTYPE");
    if (dt == 1) return doctype(p, end);
    if (m == -1 || cd == -1 || dt == -1) return incomplete(p, "标记不完整");
    return failed(p, "无法识别的标记");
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

  Step start_tag(const char* p, const char* end) {
    const char* s = p + 1;
    const char* colon = nullptr;
    for (; s < end && !ends_name(*s); ++s)
      if (*s == ':' && !colon) colon = s;
    if (s == end) return incomplete(p, "标记未结束");
    if (s == p + 1) return failed(p, "元素名称无效");
    std::string_view qname(p + 1, s - p - 1);
    const char* s_name_end = s;
    if (stack_.empty() && seen_root_) return failed(p, "有多个根元素");
    Ctx parent = ctx();
    bool self_closing = false;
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
          (attr.size() == 5 || attr[5] == ':'))
        pending_.push_back({attr.size() == 5 ? std::string_view() : attr.substr(6),
                            value == kWordNs || value == kWordNsStrict});
    }
    // The whole tag is in the window: from here on nothing can ask for more.
    pos_ = static_cast<std::size_t>(s - buf_.data());
    auto bindings_before = static_cast<std::uint32_t>(bindings_.size());
    for (const auto& b : pending_) {
      bindings_.push_back({static_cast<std::uint32_t>(prefixes_.size()),
                           static_cast<std::uint32_t>(b.prefix.size()), b.word});
      prefixes_ += b.prefix;
      cached_prefix_valid_ = false;
    }
    Ctx child = Ctx::skip;
    if (parent != Ctx::skip && parent != Ctx::text) {
      std::string_view prefix = colon ? std::string_view(p + 1, colon - p - 1) : std::string_view();
      std::string_view local = colon ? std::string_view(colon + 1, s_name_end - colon - 1) : qname;
      if (in_word_namespace(prefix)) {
        Tag tag = classify(local);
        child = child_context(parent, tag);
        if (parent == Ctx::body && tag == Tag::p) out_.begin_paragraph();
        if (parent == Ctx::run) {
          if (tag == Tag::tab || tag == Tag::ptab) out_.text() += '\t';
          else if (tag == Tag::br || tag == Tag::cr) out_.text() += '\n';
          else if (tag == Tag::no_break_hyphen) out_.text() += '-';
        }
      }
    }
    seen_root_ = true;
    if (self_closing) {
      drop_bindings(bindings_before);
    } else {
      stack_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(qname.size()),
                        bindings_before, child});
      names_.push(qname);
    }
    return Step::done;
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
      return failed(p, "结束标签 </" + std::string(qname) + "> 与 <" + std::string(name_of(top)) + "> 不匹配");
    drop_bindings(top.bindings);
    names_.pop_to(top.name_at);
    stack_.pop_back();
    pos_ = static_cast<std::size_t>(s + 1 - buf_.data());
    return Step::done;
  }

  void drop_bindings(std::uint32_t keep) {
    if (bindings_.size() != keep) {
      prefixes_.resize(bindings_[keep].prefix_at);
      bindings_.resize(keep);
      cached_prefix_valid_ = false;
    }
  }

  bool in_word_namespace(std::string_view prefix) {
    if (cached_prefix_valid_ && same(prefix, cached_prefix_)) return cached_word_;
    bool word = false;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (same(std::string_view(prefixes_).substr(it->prefix_at, it->prefix_size), prefix)) {
        word = it->word;
        break;
      }
    }
    cached_prefix_.assign(prefix);
    cached_word_ = word;
    cached_prefix_valid_ = true;
    return word;
  }

  const ReadChunk& read_;
  BodyText& out_;
  Window buf_;             // bytes [0, len_) are valid
  std::size_t len_ = 0;
  std::size_t pos_ = 0;    // next byte to look at
  std::size_t base_ = 0;   // offset in the part of buf_[0]
  bool eof_ = false;
  Result error_;
  std::vector<Frame> stack_;
  NameStack names_;
  std::vector<Binding> bindings_;
  std::string prefixes_;
  std::vector<Pending> pending_;
  bool seen_root_ = false;
  std::string cached_prefix_;
  bool cached_word_ = false;
  bool cached_prefix_valid_ = false;
};

// Word writes UTF-8; a part in UTF-16 (it starts with a byte-order mark) is
// converted first. Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  auto unit = [&](std::size_t i) {
    auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
    return big_endian ? static_cast<std::uint32_t>(a << 8 | b) : static_cast<std::uint32_t>(b << 8 | a);
  };
  for (std::size_t i = 2; i + 1 < in.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < in.size()) {
      std::uint32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        append_reference_char(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_reference_char(out, u == 0 ? 0xFFFD : u);
  }
  return out;
}

}  // namespace

Result parse_body_xml(const ReadChunk& read, BodyText& out, std::size_t window, std::size_t size_hint) {
  out.clear();
  if (size_hint > 0) {
    out.reserve(size_hint);
    window = std::min(window, size_hint + 1);
  }
  Scanner scanner(read, out, std::max<std::size_t>(window, 64));
  Result r = scanner.run();
  if (!r) out.clear();
  return r;
}

Result parse_body_xml(std::string_view xml, BodyText& out, std::size_t chunk) {
  if (xml.size() >= 2 && (xml.substr(0, 2) == "\xFF\xFE" || xml.substr(0, 2) == "\xFE\xFF")) {
    std::string utf8 = utf16_to_utf8(xml, xml[0] == '\xFE');
    return parse_body_xml(utf8, out, chunk);
  }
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

std::string_view BodyText::paragraph(std::size_t i) const {
  std::size_t begin = starts_[i];
  std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

std::vector<std::string> BodyText::paragraphs() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back(paragraph(i));
  return out;
}

}  // namespace tavimo::docx
