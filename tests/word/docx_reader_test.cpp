#include "word/docx_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/docx_builder.hpp"
#include "support/temp_dir.hpp"

namespace tavimo::docx {
namespace {

using testing::document_xml;
using testing::DocxBuilder;
using Paras = std::vector<std::string>;

// The part is read in windows; handing it over in tiny pieces makes every
// token cross a window's end somewhere, which must not change the outcome.
constexpr std::size_t kPieces[] = {1, 2, 3, 5, 7, 13, 64};

Result parse_in_pieces(const std::string& xml, BodyText& body) {
  Result whole = parse_body_xml(xml, body);
  Paras expected = body.paragraphs();
  for (std::size_t piece : kPieces) {
    BodyText b;
    Result r = parse_body_xml(xml, b, piece);
    EXPECT_EQ(r.status, whole.status) << "pieces of " << piece;
    EXPECT_EQ(r.message, whole.message) << "pieces of " << piece;
    EXPECT_EQ(b.paragraphs(), expected) << "pieces of " << piece;
  }
  return whole;
}

Paras body_paragraphs(const std::string& body_content) {
  BodyText body;
  Result r = parse_in_pieces(document_xml(body_content), body);
  EXPECT_TRUE(r) << r.description() << "\n" << body_content;
  return body.paragraphs();
}

std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string t(const std::string& text) { return run("<w:t>" + text + "</w:t>"); }
std::string p(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }

TEST(DocxBodyText, WhatCountsAsParagraphText) {
  struct Case {
    const char* what;
    std::string body;
    Paras expected;
  };
  const std::string tbl = "<w:tbl><w:tr><w:tc>" + p(t("cell")) + "</w:tc></w:tr></w:tbl>";
  const Case cases[] = {
      {"A, empty, B", p(t("A")) + "<w:p/>" + p(t("B")), {"A", "", "B"}},
      {"empty body", "", {}},
      {"table only", tbl, {}},
      {"table between paragraphs", p(t("x")) + tbl + p(t("y")), {"x", "y"}},
      {"runs joined, paragraph properties ignored",
       p("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:b/></w:rPr></w:pPr>" +
         t("He") + t("llo")),
       {"Hello"}},
      {"tab, break, carriage return",
       p(run("<w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:br w:type=\"page\"/>")),
       {"a\tb\nc\n\n"}},
      {"hyperlink",
       p(t("see ") + "<w:hyperlink r:id=\"rId9\">" + t("this link") + "</w:hyperlink>"),
       {"see this link"}},
      {"inline content control",
       p(t("name: ") +
         "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/><w:placeholder><w:docPart w:val=\"y\"/></w:placeholder>"
         "</w:sdtPr><w:sdtContent>" +
         t("Li") + "</w:sdtContent></w:sdt>"),
       {"name: Li"}},
      {"body-level content control and custom XML hold body paragraphs",
       "<w:sdt><w:sdtPr/><w:sdtContent>" + p(t("in sdt")) + tbl + "</w:sdtContent></w:sdt>" +
           "<w:customXml>" + p(t("in custom")) + "</w:customXml>",
       {"in sdt", "in custom"}},
      {"smart tag, simple field, custom XML in a paragraph",
       p("<w:smartTag w:element=\"place\">" + t("Paris") + "</w:smartTag>" +
         "<w:fldSimple w:instr=\" PAGE \">" + t("3") + "</w:fldSimple>" + "<w:customXml>" + t("!") +
         "</w:customXml>"),
       {"Paris3!"}},
      {"tracked insertion counts, deletion does not",
       p(t("keep ") + "<w:ins w:id=\"1\">" + t("new ") + "<w:del w:id=\"2\">" +
         run("<w:delText>gone</w:delText>") + "</w:del></w:ins>" + "<w:del w:id=\"3\">" +
         run("<w:delText>old</w:delText>") + "</w:del>" + "<w:moveFrom>" + t("from") +
         "</w:moveFrom><w:moveTo>" + t("to") + "</w:moveTo>"),
       {"keep new to"}},
      {"field instruction left out, result kept",
       p(run("<w:fldChar w:fldCharType=\"begin\"/>") +
         run("<w:instrText> HYPERLINK \"http://x\" </w:instrText>") +
         run("<w:fldChar w:fldCharType=\"separate\"/>") + t("shown") +
         run("<w:fldChar w:fldCharType=\"end\"/>")),
       {"shown"}},
      {"text box inside a drawing is not body text",
       p(t("before") +
         run("<w:drawing><wp:inline xmlns:wp=\"urn:wp\"><w:txbxContent>" + p(t("boxed")) +
             "</w:txbxContent></wp:inline></w:drawing>") +
         t(" after")),
       {"before after"}},
      {"references and CDATA",
       p(t("&lt;a&gt; &amp; &quot;&apos; &#x4E2D;&#25991; &unknown; &#0; & x") +
         run("<w:t><![CDATA[<raw>&amp;]]></w:t>")),
       {"<a> & \"' 中文  \xEF\xBF\xBD & x<raw>&amp;"}},
      {"line ends normalised", p(t("a\r\nb\rc\n")), {"a\nb\nc\n"}},
      {"comments and processing instructions",
       p("<!-- <w:t>no</w:t> -->" + t("yes") + "<?pi <w:t>no</w:t>?>"),
       {"yes"}},
      {"ruby base kept, ruby text not",
       p(run("<w:ruby><w:rubyPr/><w:rt>" + t("かん") + "</w:rt><w:rubyBase>" + t("漢") +
             "</w:rubyBase></w:ruby>")),
       {"漢"}},
      {"non-breaking hyphen and positional tab",
       p(run("<w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t><w:ptab/>")),
       {"e-mail\t"}},
      {"math and attributes with '>' ignored",
       p("<m:oMath xmlns:m=\"urn:m\">" + t("x") + "</m:oMath>" + run("<w:t a=\"1>0\">ok</w:t>")),
       {"ok"}},
  };
  for (const auto& c : cases) EXPECT_EQ(body_paragraphs(c.body), c.expected) << c.what;
}

TEST(DocxBodyText, NamespacesDecideNotPrefixes) {
  struct Case {
    const char* what;
    std::string xml;
    Paras expected;
  };
  const Case cases[] = {
      {"Strict",
       "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>"
       "<w:p><w:r><w:t>strict</w:t></w:r></w:p></w:body></w:document>",
       {"strict"}},
      {"default namespace",
       "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body>"
       "<p><r><t>plain</t></r></p></body></document>",
       {"plain"}},
      {"another prefix",
       "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:body>"
       "<x:p><x:r><x:t>x</x:t></x:r></x:p></x:body></x:document>",
       {"x"}},
      {"w bound to a foreign namespace inside",
       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
       "<w:p><w:r><w:t>a</w:t></w:r><w:r "
       "xmlns:w=\"urn:other\"><w:t>b</w:t></w:r><w:r><w:t>c</w:t></w:r></w:p>"
       "</w:body></w:document>",
       {"ac"}},
      {"not a WordprocessingML document", "<doc><body><p>text</p></body></doc>", {}},
      {"UTF-8 byte-order mark and declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n" + document_xml(p(t("bom"))),
       {"bom"}},
      {"DOCTYPE with an external entity is not expanded",
       "<!DOCTYPE w:document [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" + document_xml(p(t("a&xxe;b"))),
       {"ab"}},
  };
  for (const auto& c : cases) {
    BodyText body;
    Result r = parse_in_pieces(c.xml, body);
    EXPECT_TRUE(r) << c.what << ": " << r.description();
    EXPECT_EQ(body.paragraphs(), c.expected) << c.what;
  }
}

TEST(DocxBodyText, Utf16PartIsRead) {
  std::u16string u =
      u"\xFEFF<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      u"<w:body><w:p><w:r><w:t>\u4E2D\U0001F600</w:t></w:r></w:p></w:body></w:document>";
  std::string le;
  for (char16_t c : u) {
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
  }
  BodyText body;
  ASSERT_TRUE(parse_body_xml(le, body));
  EXPECT_EQ(body.paragraphs(), Paras{"中\xF0\x9F\x98\x80"});
}

// Text that lives in symbols, alternative content, legacy form fields and
// Office Math.
TEST(DocxBodyText, SymbolsAlternativesFormFieldsAndMath) {
  struct Case {
    const char* what;
    std::string paragraph_content;
    std::string expected;
  };
  auto sym = [](const char* font, const char* code) {
    return run(std::string("<w:sym w:font=\"") + font + "\" w:char=\"" + code + "\"/>");
  };
  const std::string mc = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" ";
  const std::string w16se = "xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\"";
  auto checkbox = [](const std::string& inside) {
    return run("<w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"C\"/><w:checkBox><w:sizeAuto/>" +
               inside + "</w:checkBox></w:ffData></w:fldChar>") +
           run("<w:instrText xml:space=\"preserve\"> FORMCHECKBOX </w:instrText>") +
           run("<w:fldChar w:fldCharType=\"end\"/>");
  };
  auto dropdown = [](const std::string& inside) {
    return run("<w:fldChar w:fldCharType=\"begin\"><w:ffData><w:ddList>" + inside +
               "<w:listEntry w:val=\"Apple\"/><w:listEntry w:val=\"B&amp;B\"/><w:listEntry w:val=\"西瓜\"/>"
               "</w:ddList></w:ffData></w:fldChar>") +
           run("<w:instrText> FORMDROPDOWN </w:instrText>") + run("<w:fldChar w:fldCharType=\"end\"/>");
  };
  const std::string m = "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  auto mr = [](const char* text) {
    return std::string("<m:r><w:rPr><w:b/></w:rPr><m:t>") + text + "</m:t></m:r>";
  };
  const Case cases[] = {
      {"Symbol Greek and maths, offset and plain codes",
       t("a") + sym("Symbol", "F061") + sym("Symbol", "0044") + sym("symbol", "F0B9") + sym("Symbol", "F0D6"),
       "a\u03B1\u0394\u2260\u221A"},
      {"Wingdings check marks and bullets",
       sym("Wingdings", "F0FC") + sym("Wingdings", "F0FE") + sym("Wingdings", "F06C") +
           sym("Wingdings", "F0A7"),
       "\u2713\u2611\u25CF\u25AA"},
      {"unknown font or code: the code point as given",
       sym("Webdings", "F021") + sym("Symbol", "F080") + sym("Arial", "263A") + sym("Symbol", "zz"),
       "\uF021\uF080\u263A"},
      {"Choice that is not understood falls back",
       t("Hello ") + "<w:r><mc:AlternateContent " + mc + w16se +
           "><mc:Choice Requires=\"w16se\">"
           "<w16se:symEx w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F431\"/></mc:Choice>"
           "<mc:Fallback><w:t>\U0001F431</w:t></mc:Fallback></mc:AlternateContent></w:r>",
       "Hello \U0001F431"},
      {"Choice in the Word namespace is taken, its Fallback not",
       "<mc:AlternateContent " + mc + "><mc:Choice Requires=\"w\">" + t("choice") +
           "</mc:Choice><mc:Fallback>" + t("fallback") + "</mc:Fallback></mc:AlternateContent>",
       "choice"},
      {"first understood Choice only, unbound prefix not understood",
       "<mc:AlternateContent " + mc + "><mc:Choice Requires=\"nope\">" + t("1") + "</mc:Choice>" +
           "<mc:Choice Requires=\"w\">" + t("2") + "</mc:Choice><mc:Choice Requires=\"w\">" + t("3") +
           "</mc:Choice><mc:Fallback>" + t("4") + "</mc:Fallback></mc:AlternateContent>",
       "2"},
      {"check boxes: checked, else default",
       checkbox("<w:default w:val=\"0\"/><w:checked/>") + checkbox("<w:default w:val=\"1\"/>") +
           checkbox("<w:default w:val=\"1\"/><w:checked w:val=\"0\"/>") + checkbox("") +
           checkbox("<w:default/>"),
       "\u2612\u2612\u2610\u2610\u2612"},
      {"drop-down: selected entry, else default, else first",
       dropdown("<w:result w:val=\"1\"/><w:default w:val=\"2\"/>") + "," +
           dropdown("<w:default w:val=\"2\"/>") + "," + dropdown(""),
       "B&B,西瓜,Apple"},
      {"math in reading order, a fraction as numerator/denominator",
       t("E: ") + "<m:oMathPara " + m + "><m:oMath>" + mr("x=") +
           "<m:f><m:fPr><m:type m:val=\"bar\"/></m:fPr><m:num>" + mr("3") + "</m:num><m:den>" + mr("4") +
           "</m:den></m:f>" + "<m:sSup><m:e>" + mr("y") + "</m:e><m:sup>" + mr("2") +
           "</m:sup></m:sSup></m:oMath></m:oMathPara>",
       "E: x=3/4y2"},
  };
  for (const auto& c : cases) {
    // Commas between pieces in the table stand for plain text runs.
    std::string content = c.paragraph_content;
    for (std::size_t at; (at = content.find(",<w:r>")) != std::string::npos;) content.replace(at, 1, t(","));
    EXPECT_EQ(body_paragraphs(p(content)), Paras{c.expected}) << c.what;
  }
}

// The main part's encoding: UTF-16 in either byte order, with or without its
// mark, is read; other declared encodings fail clearly; bytes that are not
// UTF-8 never reach the text.
TEST(DocxBodyText, EncodingsAndBadBytes) {
  auto utf16 = [](const std::u16string& u, bool big_endian) {
    std::string out;
    for (char16_t c : u) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      out += big_endian ? hi : lo;
      out += big_endian ? lo : hi;
    }
    return out;
  };
  const std::u16string doc =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><w:document "
      u"xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
      u"main\"><w:body><w:p><w:r><w:t>\u4E2D"
      u"\U0001F600</w:t></w:r></w:p><w:p><w:r><w:t>\xD800x</w:t></w:r></w:p></w:body></w:document>";
  for (bool be : {false, true}) {
    for (bool bom : {true, false}) {
      BodyText body;
      Result r = parse_in_pieces(utf16((bom ? u"\xFEFF" : u"") + doc, be), body);
      ASSERT_TRUE(r) << r.description();
      EXPECT_EQ(body.paragraphs(), (Paras{"中\xF0\x9F\x98\x80", "\xEF\xBF\xBDx"})) << be << bom;
    }
  }
  for (const char* enc : {"GBK", "ISO-8859-1", "windows-1252", "UTF-16"}) {
    BodyText body;
    Result r = parse_body_xml("<?xml version=\"1.0\" encoding=\"" + std::string(enc) + "\"?>" +
                                  document_xml(p(t("\xC4\xE3"))).substr(55),
                              body);
    EXPECT_EQ(r.status, Status::bad_encoding) << enc;
    EXPECT_EQ(r.message, "字符编码 " + std::string(enc) + " 无法读取（只支持UTF-8和UTF-16）");
    EXPECT_TRUE(body.joined().empty());
  }
  // Declared UTF-8 (or nothing) with stray bytes: each becomes U+FFFD.
  BodyText body;
  ASSERT_TRUE(
      parse_in_pieces(document_xml(p(t("a\xC4\xE3z\xE4\xB8\xAD\xF0\x9F") + t("<![CDATA[\xFF]]>"))), body));
  EXPECT_EQ(body.paragraphs(), Paras{"a\xEF\xBF\xBD\xEF\xBF\xBDz中\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"});
}

// Namespace prefixes resolve in constant time and their number is bounded:
// elements that alternate between many prefixes cost no more than plain ones.
TEST(DocxBodyText, ManyNamespaceBindingsStayCheap) {
  auto make = [](int bindings, int paragraphs) {
    std::string xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    for (int i = 0; i < bindings; ++i)
      xml += " xmlns:n" + std::to_string(i) + "=\"urn:n" + std::to_string(i) + "\"";
    xml += "><w:body>";
    for (int i = 0; i < paragraphs; ++i)
      xml += "<w:p><n0:a/><n1:b/><w:r><w:t>x</w:t></w:r><n0:a/><n1:b/></w:p>";
    return xml + "</w:body></w:document>";
  };
  // Best of three: the machine may be busy with other work.
  auto seconds = [](const std::string& xml) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      BodyText body;
      auto start = std::chrono::steady_clock::now();
      Result r = parse_body_xml(xml, body);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_TRUE(r) << r.description();
      EXPECT_EQ(body.size(), 100000u);
    }
    return best;
  };
  double few = seconds(make(2, 100000));
  double many = seconds(make(1000, 100000));
  EXPECT_LT(many, 3 * few + 0.2) << "2 bindings: " << few << " s, 1000 bindings: " << many << " s";

  BodyText body;
  Result r = parse_body_xml(make(1100, 1), body);
  EXPECT_EQ(r.status, Status::bad_xml);
  EXPECT_NE(r.message.find("命名空间声明过多（超过 1024 个）"), std::string::npos) << r.message;
  // Deep nesting and long tokens are bounded too.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  r = parse_body_xml(document_xml(deep), body);
  EXPECT_NE(r.message.find("元素嵌套过深"), std::string::npos) << r.message;
  r = parse_body_xml(document_xml("<w:p a=\"" + std::string(33 << 20, 'x') + "\"/>"), body);
  EXPECT_NE(r.message.find("标记过长"), std::string::npos) << r.message;
}

TEST(DocxBodyText, MalformedXmlFailsWithPlace) {
  const std::string good = document_xml(p(t("A")));
  struct Case {
    const char* what;
    std::string xml;
  };
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"mismatched end tag", "<w:document><w:body></w:p></w:body></w:document>"},
      {"stray end tag", "<a></a></b>"},
      {"two roots", "<a/><b/>"},
      {"text after root", "<a/>text"},
      {"attribute without quotes", "<a x=1/>"},
      {"attribute without value", "<a x/>"},
      {"unterminated comment", "<a><!-- x</a>"},
      {"unterminated attribute", "<a x=\"1/>"},
      {"empty", ""},
      {"no element", "<?xml version=\"1.0\"?>"},
      {"lone '<'", "<a>< </a>"},
  };
  for (const auto& c : cases) {
    BodyText body;
    Result r = parse_in_pieces(c.xml, body);
    EXPECT_EQ(r.status, Status::bad_xml) << c.what;
    EXPECT_NE(std::string(r.description()).find("XML格式错误"), std::string::npos) << c.what;
    EXPECT_LE(r.offset, c.xml.size()) << c.what;
    EXPECT_EQ(body.size(), 0u) << c.what;
  }
}

TEST(DocxPartNames, TargetsResolveAsPackagesDefine) {
  struct Case {
    const char* source;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"/word/document.xml", "media/image1.png", "/word/media/image1.png"},
      {"/word/document.xml", "/word/media/image1.png", "/word/media/image1.png"},
      {"/word/document.xml", "../media/image.jpg", "/media/image.jpg"},
      {"/word/document.xml", "../../../../x.png", "/x.png"},
      {"/word/document.xml", "./media/./a/../b.png", "/word/media/b.png"},
      {"/word/document.xml", "media/image%201.png", "/word/media/image 1.png"},
      {"/word/document.xml", "media/%E5%9B%BE.png", "/word/media/图.png"},
      {"/word/document.xml", "media/a.png#frag", "/word/media/a.png"},
      {"/word/document.xml", "media//a.png", "/word/media/a.png"},
      {"/word/document.xml", "media/", ""},
      {"/word/document.xml", "..", ""},
      {"/word/document.xml", "", ""},
      {"/", "word/document.xml", "/word/document.xml"},
      {"/", "/word/document2.xml", "/word/document2.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_part_name(c.source, c.target), c.expected) << c.target;
  EXPECT_EQ(relationships_part_of("/word/document.xml"), "/word/_rels/document.xml.rels");
  EXPECT_EQ(relationships_part_of("/"), "/_rels/.rels");
}

TEST(DocxPartNames, PictureExtensionOnlyForPicturesAndMedia) {
  struct Case {
    const char* part;
    const char* ext;
  };
  const Case cases[] = {
      {"/word/media/image1.PNG", ".PNG"},
      {"/word/media/image", ""},
      {"/word/media/a.b.jpeg", ".jpeg"},
      {"/word/media/.hidden", ""},
      {"/word/media/x.", ""},
      {"/word/media/v.emf", ".emf"},
      {"/word/media/v.Svg", ".Svg"},
      {"/word/media/v.wav", ".wav"},
      {"/word/media/image4.exe", ".bin"},
      {"/word/media/a.lnk", ".bin"},
      {"/word/media/a.html", ".bin"},
      {"/word/media/x.p:n*g", ".bin"},
      {"/word/media/b.x\\..\\..\\y", ".bin"},
      {"/word/media/c.a<b>|\"?\x01", ".bin"},
      {"/word/media/d.png ", ".png"},
      {"/word/media/d.png. .", ".png"},
      {"/word/media/d.exe. .", ".bin"},
      {"/word/media/e.图片", ".bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_extension(c.part), c.ext) << c.part;
  EXPECT_EQ(picture_extension("/m/x." + std::string(40, 'a')), ".bin");
}

TEST(DocxPackage, ReadsBodyAndRelationshipsInStoredOrder) {
  std::string bytes =
      DocxBuilder()
          .body(testing::paragraphs_xml({"one", "two"}))
          .relationship("rId3", testing::kStylesRelType, "styles.xml")
          .image("rId9", "image3.png", "PNG3")
          .relationship("rId1", testing::kHyperlinkRelType, "http://example.com/?a=1&b=2", true)
          .relationship("rId2", testing::kImageRelType, "../media/shared.jpg")
          .relationship("rId4", testing::kImageRelType, "file:///C:/pic.png")
          .part("media/shared.jpg", "JPG")
          .bytes();
  Package pkg;
  ASSERT_TRUE(pkg.open_memory(bytes));
  EXPECT_EQ(pkg.main_part(), "/word/document.xml");
  BodyText body;
  ASSERT_TRUE(pkg.read_body(body));
  EXPECT_EQ(body.joined(), "one\ntwo");
  std::vector<Relationship> rels;
  ASSERT_TRUE(pkg.read_relationships(rels));
  ASSERT_EQ(rels.size(), 5u);
  std::vector<std::string> ids, names;
  for (const auto& r : rels) {
    ids.push_back(r.id);
    names.push_back(r.part_name);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"rId3", "rId9", "rId1", "rId2", "rId4"}));
  EXPECT_EQ(names, (std::vector<std::string>{"/word/styles.xml", "/word/media/image3.png", "",
                                             "/media/shared.jpg", ""}));
  EXPECT_TRUE(rels[2].external);
  EXPECT_EQ(rels[2].target, "http://example.com/?a=1&b=2");
  EXPECT_TRUE(rels[4].external) << "a target with a scheme names no part";
  std::string data;
  ASSERT_TRUE(pkg.read_part(rels[1].part_name, data));
  EXPECT_EQ(data, "PNG3");
  ASSERT_TRUE(pkg.read_part(rels[3].part_name, data));
  EXPECT_EQ(data, "JPG");
  Result missing = pkg.read_part("/word/styles.xml", data);
  EXPECT_EQ(missing.status, Status::part_missing);
  EXPECT_NE(missing.message.find("/word/styles.xml"), std::string::npos);
}

TEST(DocxPackage, MainPartFoundThroughPackageRelationships) {
  // Another name and folder for the main part, absolute target, upper-case
  // entry name and the Strict relationship type.
  std::string strict_rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"a\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
      "core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"b\" "
      "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
      "Target=\"/Text/Main.XML\"/></Relationships>";
  std::string bytes = testing::make_zip(
      {{"_rels/.rels", strict_rels}, {"text/main.xml", document_xml(testing::paragraphs_xml({"main"}))}});
  Package pkg;
  Result r = pkg.open_memory(bytes);
  ASSERT_TRUE(r) << r.description();
  EXPECT_EQ(pkg.main_part(), "/Text/Main.XML");
  BodyText body;
  ASSERT_TRUE(pkg.read_body(body));
  EXPECT_EQ(body.joined(), "main");
  std::vector<Relationship> rels;
  EXPECT_TRUE(pkg.read_relationships(rels)) << "no relationship part means no relationships";
  EXPECT_TRUE(rels.empty());
}

// Replaces the uncompressed size of every entry in the local headers and the
// central directory, so the directory lies about how much a part inflates to.
void claim_uncompressed_size(std::string& zip, std::uint32_t size) {
  auto patch = [&](std::string_view sig, std::size_t offset) {
    for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4))
      std::memcpy(&zip[at + offset], &size, 4);  // little-endian host
  };
  patch(std::string_view("PK\x03\x04", 4), 22);
  patch(std::string_view("PK\x01\x02", 4), 24);
}

TEST(DocxPackage, PartsAreBoundedByInflatedBytes) {
  std::string big_body = document_xml(testing::paragraphs_xml({std::string(3 << 20, 'x')}));
  std::string zip = testing::make_zip(
      {{"_rels/.rels",
        "<Relationships><Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", big_body}});
  ASSERT_LT(zip.size(), 64u << 10) << "highly compressible part";
  {
    Package pkg;
    pkg.set_part_limit(1 << 20);
    ASSERT_TRUE(pkg.open_memory(zip));
    BodyText body;
    Result r = pkg.read_body(body);
    EXPECT_EQ(r.status, Status::part_too_large);
    EXPECT_NE(r.message.find("/word/document.xml"), std::string::npos) << r.message;
  }
  // A directory that claims a tiny size does not get past the bound.
  claim_uncompressed_size(zip, 100);
  Package pkg;
  pkg.set_part_limit(1 << 20);
  Result opened = pkg.open_memory(zip);
  ASSERT_TRUE(opened) << opened.description();
  BodyText body;
  Result r = pkg.read_body(body);
  EXPECT_EQ(r.status, Status::part_too_large) << r.message;
}

TEST(DocxPackage, BadPackagesFailWithAMessage) {
  const std::string good = DocxBuilder().body(testing::paragraphs_xml({"A"})).bytes();
  std::string bad_crc = testing::make_zip(
      {{"_rels/.rels",
        "<Relationships><Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", document_xml(testing::paragraphs_xml({"checksum"}))}},
      /*store=*/true);
  bad_crc[bad_crc.find("checksum")] = 'C';
  struct Case {
    const char* what;
    std::string bytes;
    Status open;  // expected status of open
    Status body;  // expected status of read_body when open succeeds
  };
  const Case cases[] = {
      {"not a zip", "hello, I am plain text", Status::not_a_package, Status::ok},
      {"empty file", "", Status::not_a_package, Status::ok},
      {"truncated zip", good.substr(0, good.size() * 2 / 3), Status::not_a_package, Status::ok},
      {"zip without package relationships", DocxBuilder().without_package_relationships().bytes(),
       Status::no_main_part, Status::ok},
      {"relationship to a missing main part",
       testing::make_zip({{"_rels/.rels",
                           "<Relationships><Relationship Type=\""
                           "http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/officeDocument\" Target=\"nowhere.xml\"/>"
                           "</Relationships>"}}),
       Status::no_main_part, Status::ok},
      {"malformed package relationships", testing::make_zip({{"_rels/.rels", "<Relationships><oops"}}),
       Status::bad_xml, Status::ok},
      {"malformed main part", DocxBuilder().document("<w:document><w:body></w:document>").bytes(), Status::ok,
       Status::bad_xml},
      {"damaged main part (checksum)", bad_crc, Status::ok, Status::part_damaged},
  };
  for (const auto& c : cases) {
    Package pkg;
    Result r = pkg.open_memory(c.bytes);
    EXPECT_EQ(r.status, c.open) << c.what << ": " << r.message;
    if (!r) {
      EXPECT_FALSE(r.message.empty()) << c.what;
      EXPECT_EQ(pkg.main_part(), "") << c.what;
      continue;
    }
    BodyText body;
    r = pkg.read_body(body);
    EXPECT_EQ(r.status, c.body) << c.what << ": " << r.message;
    EXPECT_FALSE(r.message.empty()) << c.what;
  }
  testing::TempDir dir;
  Package pkg;
  Result r = pkg.open_file(dir / "missing.docx");
  EXPECT_EQ(r.status, Status::file_error);
  EXPECT_NE(r.message.find("missing.docx"), std::string::npos);
}

TEST(DocxPackage, OpensFilesSmallAndLarge) {
  testing::TempDir dir;
  std::string path = DocxBuilder().body(testing::paragraphs_xml({"文字"})).write(dir / "报告 一.docx");
  Package pkg;
  ASSERT_TRUE(pkg.open_file(path));
  BodyText body;
  ASSERT_TRUE(pkg.read_body(body));
  EXPECT_EQ(body.joined(), "文字");

  // Above a few megabytes the package is read from the file as needed
  // rather than all at once; both ways read the same.
  std::string noise(6 << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  std::string rels = "<Relationships><Relationship Id=\"r\" Type=\"" + std::string(testing::kImageRelType) +
                     "\" Target=\"media/n.bin\"/></Relationships>";
  std::string big = testing::make_zip({{"_rels/.rels",
                                        "<Relationships><Relationship Type=\"http://schemas."
                                        "openxmlformats.org/officeDocument/2006/relationships/"
                                        "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                                       {"word/document.xml", document_xml(testing::paragraphs_xml({"big"}))},
                                       {"word/_rels/document.xml.rels", rels},
                                       {"word/media/n.bin", noise}},
                                      /*store=*/true);
  ASSERT_GT(big.size(), 6u << 20);
  Package large;
  ASSERT_TRUE(large.open_file(dir.write("large.docx", big)));
  ASSERT_TRUE(large.read_body(body));
  EXPECT_EQ(body.joined(), "big");
  std::string bytes;
  ASSERT_TRUE(large.read_part("/word/media/n.bin", bytes));
  EXPECT_TRUE(bytes == noise);
}

}  // namespace
}  // namespace tavimo::docx
