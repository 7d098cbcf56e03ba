// The main document part is the one large part of a package, so it gets a
// single-pass scanner of its own instead of a DOM: a DOM of a typical
// WordprocessingML part is three to four times the size of the XML, while this
// keeps only the text it collects and a stack of open elements. The scanner
// still checks well-formedness (names, attribute syntax, matching end tags, a
// single root) and resolves namespace prefixes, so Strict documents and
// unusual prefixes read the same as transitional ones. DTDs are skipped and
// their entities never expanded.
#include <cstring>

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
  struct Entry {
    std::string_view name;
    Tag tag;
  };
  static constexpr Entry kTags[] = {
      {"p", Tag::p},
      {"r", Tag::r},
      {"t", Tag::t},
      {"tab", Tag::tab},
      {"br", Tag::br},
      {"cr", Tag::cr},
      {"ins", Tag::ins},
      {"sdt", Tag::sdt},
      {"dir", Tag::dir},
      {"bdo", Tag::bdo},
      {"ptab", Tag::ptab},
      {"body", Tag::body},
      {"ruby", Tag::ruby},
      {"moveTo", Tag::move_to},
      {"document", Tag::document},
      {"smartTag", Tag::smart_tag},
      {"customXml", Tag::custom_xml},
      {"hyperlink", Tag::hyperlink},
      {"fldSimple", Tag::fld_simple},
      {"rubyBase", Tag::ruby_base},
      {"sdtContent", Tag::sdt_content},
      {"noBreakHyphen", Tag::no_break_hyphen},
  };
  for (const auto& e : kTags)
    if (e.name == n) return e.tag;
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
bool ends_name(char c) {
  return is_space(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' ||
         c == '&' || c == '?' || c == '!';
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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
    append_utf8(out, cp);
  } else if (name.empty() || ends_name(name[0])) {
    out += '&';
    return 1;
  }
  return used;
}

// Appends character data, decoding references and normalising line ends.
void append_text(std::string& out, const char* s, const char* end) {
  while (s < end) {
    const char* run = s;
    while (s < end && *s != '&' && *s != '\r') ++s;
    out.append(run, s);
    if (s == end) break;
    if (*s == '\r') {
      out += '\n';
      s += (s + 1 < end && s[1] == '\n') ? 2 : 1;
    } else {
      s += append_reference(out, s, end);
    }
  }
}

class Scanner {
 public:
  Scanner(std::string_view xml, BodyText& out) : begin_(xml.data()), p_(begin_), end_(begin_ + xml.size()), out_(out) {}

  Result run() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    while (p_ < end_) {
      const char* lt = static_cast<const char*>(std::memchr(p_, '<', end_ - p_));
      const char* stop = lt ? lt : end_;
      if (ctx() == Ctx::text) {
        append_text(out_.text(), p_, stop);
      } else if (stack_.empty()) {
        for (const char* q = p_; q < stop; ++q)
          if (!is_space(*q)) return fail(q, "根元素之外有文本");
      }
      if (!lt) break;
      p_ = lt;
      Result r = markup();
      if (!r) return r;
    }
    if (!stack_.empty()) return fail(end_, "文档意外结束，元素 <" + std::string(stack_.back().qname) + "> 未闭合");
    if (!seen_root_) return fail(end_, "没有根元素");
    return {};
  }

 private:
  struct Frame {
    std::string_view qname;
    Ctx ctx;
    std::uint32_t bindings;  // namespace bindings in force before this element
  };
  struct Binding {
    std::string_view prefix;
    bool word;
  };

  Ctx ctx() const { return stack_.empty() ? Ctx::top : stack_.back().ctx; }

  Result fail(const char* at, std::string what) {
    Result r;
    r.status = Status::bad_xml;
    r.offset = static_cast<std::size_t>(at - begin_);
    r.message = "XML格式错误（位置 " + std::to_string(r.offset) + "）: " + what;
    return r;
  }

  bool starts_with(const char* s, std::string_view w) const {
    return static_cast<std::size_t>(end_ - s) >= w.size() && std::memcmp(s, w.data(), w.size()) == 0;
  }

  // Finds `w` at or after s; nullptr when absent.
  const char* find(const char* s, std::string_view w) const {
    while (s < end_) {
      const char* c = static_cast<const char*>(std::memchr(s, w[0], end_ - s));
      if (!c) return nullptr;
      if (starts_with(c, w)) return c;
      s = c + 1;
    }
    return nullptr;
  }

  // p_ is at '<'.
  Result markup() {
    const char* s = p_ + 1;
    if (s >= end_) return fail(p_, "标记不完整");
    if (*s == '/') return end_tag();
    if (*s == '?') {
      const char* e = find(s, "?>");
      if (!e) return fail(p_, "处理指令未结束");
      p_ = e + 2;
      return {};
    }
    if (*s == '!') {
      if (starts_with(s, "!--")) {
        const char* e = find(s + 3, "-->");
        if (!e) return fail(p_, "注释未结束");
        p_ = e + 3;
        return {};
      }
      if (starts_with(s, "![CDATA[")) {
        if (stack_.empty()) return fail(p_, "根元素之外有CDATA");
        const char* e = find(s + 8, "]]>");
        if (!e) return fail(p_, "CDATA未结束");
        if (ctx() == Ctx::text) out_.text().append(s + 8, e);
        p_ = e + 3;
        return {};
      }
      if (starts_with(s, "!DOCTYPE")) return doctype();
      return fail(p_, "无法识别的标记");
    }
    return start_tag();
  }

  // Skips a document type declaration, internal subset included; its entity
  // declarations are not used.
  Result doctype() {
    if (seen_root_ || !stack_.empty()) return fail(p_, "DOCTYPE位置错误");
    const char* s = p_ + 9;
    int brackets = 0;
    char quote = 0;
    for (; s < end_; ++s) {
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
        p_ = s + 1;
        return {};
      }
    }
    return fail(p_, "DOCTYPE未结束");
  }

  Result start_tag() {
    const char* name = p_ + 1;
    const char* s = name;
    while (s < end_ && !ends_name(*s)) ++s;
    if (s == name) return fail(p_, "元素名称无效");
    std::string_view qname(name, s - name);
    if (stack_.empty() && seen_root_) return fail(p_, "有多个根元素");
    Ctx parent = ctx();
    auto bindings_before = static_cast<std::uint32_t>(bindings_.size());
    bool self_closing = false;
    // Attributes.
    for (;;) {
      const char* ws = s;
      while (s < end_ && is_space(*s)) ++s;
      if (s >= end_) return fail(p_, "标记未结束");
      if (*s == '>') {
        ++s;
        break;
      }
      if (*s == '/') {
        if (s + 1 >= end_ || s[1] != '>') return fail(s, "标记格式错误");
        s += 2;
        self_closing = true;
        break;
      }
      if (ws == s) return fail(s, "属性之间缺少空白");
      const char* an = s;
      while (s < end_ && !ends_name(*s)) ++s;
      if (s == an) return fail(s, "属性名称无效");
      std::string_view attr(an, s - an);
      while (s < end_ && is_space(*s)) ++s;
      if (s >= end_ || *s != '=') return fail(s, "属性缺少 '='");
      ++s;
      while (s < end_ && is_space(*s)) ++s;
      if (s >= end_ || (*s != '"' && *s != '\'')) return fail(s, "属性值缺少引号");
      const char* q = static_cast<const char*>(std::memchr(s + 1, *s, end_ - s - 1));
      if (!q) return fail(s, "属性值未结束");
      std::string_view value(s + 1, q - s - 1);
      s = q + 1;
      if (parent != Ctx::skip && attr.substr(0, 5) == "xmlns" &&
          (attr.size() == 5 || attr[5] == ':')) {
        bindings_.push_back({attr.size() == 5 ? std::string_view() : attr.substr(6),
                             value == kWordNs || value == kWordNsStrict});
        cached_prefix_valid_ = false;
      }
    }
    p_ = s;
    Ctx child = Ctx::skip;
    if (parent != Ctx::skip && parent != Ctx::text) {
      std::size_t colon = qname.find(':');
      std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
      std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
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
    if (stack_.empty()) seen_root_ = true;
    if (self_closing) {
      drop_bindings(bindings_before);
    } else {
      stack_.push_back({qname, child, bindings_before});
    }
    return {};
  }

  Result end_tag() {
    const char* name = p_ + 2;
    const char* s = name;
    while (s < end_ && !ends_name(*s)) ++s;
    std::string_view qname(name, s - name);
    while (s < end_ && is_space(*s)) ++s;
    if (s >= end_ || *s != '>') return fail(p_, "结束标签格式错误");
    if (stack_.empty()) return fail(p_, "多余的结束标签 </" + std::string(qname) + ">");
    if (stack_.back().qname != qname)
      return fail(p_, "结束标签 </" + std::string(qname) + "> 与 <" + std::string(stack_.back().qname) + "> 不匹配");
    drop_bindings(stack_.back().bindings);
    stack_.pop_back();
    p_ = s + 1;
    return {};
  }

  void drop_bindings(std::uint32_t keep) {
    if (bindings_.size() != keep) {
      bindings_.resize(keep);
      cached_prefix_valid_ = false;
    }
  }

  bool in_word_namespace(std::string_view prefix) {
    if (cached_prefix_valid_ && prefix == cached_prefix_) return cached_word_;
    bool word = false;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) {
        word = it->word;
        break;
      }
    }
    cached_prefix_ = prefix;
    cached_word_ = word;
    cached_prefix_valid_ = true;
    return word;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  BodyText& out_;
  std::vector<Frame> stack_;
  std::vector<Binding> bindings_;
  bool seen_root_ = false;
  std::string_view cached_prefix_;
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
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, u == 0 ? 0xFFFD : u);
  }
  return out;
}

}  // namespace

Result parse_body_xml(std::string_view xml, BodyText& out) {
  out.clear();
  if (xml.size() >= 2 && (xml.substr(0, 2) == "\xFF\xFE" || xml.substr(0, 2) == "\xFE\xFF")) {
    std::string utf8 = utf16_to_utf8(xml, xml[0] == '\xFE');
    return parse_body_xml(utf8, out);
  }
  Scanner scanner(xml, out);
  Result r = scanner.run();
  if (!r) out.clear();
  return r;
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
