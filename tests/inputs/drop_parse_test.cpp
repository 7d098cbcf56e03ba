#include "inputs/drop_parse.hpp"

#include <gtest/gtest.h>

#include "inputs/text_case.hpp"
#include "tcl_lists.hpp"

namespace tavimo {
namespace {

using Items = std::vector<std::string>;

using testing::tcl_split;

#ifdef _WIN32
constexpr const char* kFileUriPath = "C:/a%20b.docx";  // "file:///" goes, percent escapes stay
#else
constexpr const char* kFileUriPath = "/C:/a%20b.docx";  // the third slash is the POSIX root
#endif

TEST(DropPayload, BraceParser) {
  const std::pair<std::string, Items> cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"C:/a.docx", {"C:/a.docx"}},
      {"{C:/my docs/a.docx} C:/b.docx", {"C:/my docs/a.docx", "C:/b.docx"}},
      {"{C:/my docs/a.docx}", {"C:/my docs/a.docx"}},
      {"a  b", {"a", "b"}},
      {"a\tb\nc d", {"a\tb\nc", "d"}},               // only the plain blank separates
      {"{ }", {}},
      {"{  中文 路径.docx\u3000}", {"中文 路径.docx"}},  // trimmed, Unicode blanks too
      {"x {C:/my docs", {"x", "C:/my docs"}},          // unbalanced: the rest is one item
      {"x pre{C:/my docs}", {"x", "C:/my docs"}},      // text right before '{' is lost
      {"{a b}c", {"a b", "c"}},                        // '}' separates
      {"a}b", {"a", "b"}},
      {"{a {b c} d}", {"b c", "d"}},                   // no nesting: '{' discards and stays in braces
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(parse_dnd_paths(payload), expected) << payload;
}

TEST(DropPayload, NormalisesItems) {
  Items in = {"", " ", "  C:/a.docx\t", "file:///C:/a%20b.docx", "file://host/share/a.docx", "FILE:///C:/a.docx",
              "file:/C:/a.docx"};
  Items out = {"", "C:/a.docx", kFileUriPath, "host/share/a.docx", "FILE:///C:/a.docx", "file:/C:/a.docx"};
  EXPECT_EQ(normalise_dnd_items(in), out);
}

TEST(DropPayload, TclListFirstThenBraceParser) {
  const std::pair<std::string, Items> cases[] = {
      {"C:/a.docx", {"C:/a.docx"}},
      {"{C:/my docs/a.docx} C:/b.docx", {"C:/my docs/a.docx", "C:/b.docx"}},
      {"{C:/my docs/a.docx}", {"C:/my docs/a.docx"}},
      {"", {}},
      {" \t\n ", {}},
      {"{ } C:/a.docx", {"", "C:/a.docx"}},  // a blank item stays, as an empty path
      {"C:/a.docx\tC:/b.docx\nC:/c.docx", {"C:/a.docx", "C:/b.docx", "C:/c.docx"}},
      {"{C:/a {b} c.docx}", {"C:/a {b} c.docx"}},  // Tcl's braces nest
      {"\"C:/my docs/a.docx\"", {"C:/my docs/a.docx"}},
      {"{file:///C:/a%20b.docx}", {kFileUriPath}},
      {"file://host/share/a.docx", {"host/share/a.docx"}},
      {"FILE:///C:/a.docx", {"FILE:///C:/a.docx"}},
      {"C:/x.docx pre{C:/y.docx", {"C:/x.docx", "pre{C:/y.docx"}},  // a '{' inside a word is a letter to Tcl
      // Not well-formed Tcl lists: the brace parser takes over.
      {"C:/x.docx {C:/my docs", {"C:/x.docx", "C:/my docs"}},
      {"{C:/a}pre{C:/my docs}", {"C:/a", "C:/my docs"}},  // text right before '{' is lost
      {"{C:/a b}c.docx", {"C:/a b", "c.docx"}},
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(get_dnd_paths(payload, tcl_split), expected) << payload;
}

TEST(DropPayload, WithoutOrWithAnEmptySplitTheBraceParserDecides) {
  Items expected = {"C:/my docs/a.docx", "C:/b.docx"};
  EXPECT_EQ(get_dnd_paths("{C:/my docs/a.docx} C:/b.docx", nullptr), expected);
  auto nothing = [](std::string_view) { return std::optional<Items>(Items{}); };
  EXPECT_EQ(get_dnd_paths("{C:/my docs/a.docx} C:/b.docx", nothing), expected);
  auto malformed = [](std::string_view) { return std::optional<Items>(); };
  EXPECT_EQ(get_dnd_paths("{ file:///C:/a%20b.docx }", malformed), Items{kFileUriPath});
}

// What the drop layer makes of UTF-8 bytes it reads as Latin-1.
std::string as_latin1_mojibake(std::string_view utf8) {
  std::string out;
  for (unsigned char b : utf8) append_utf8(b, out);
  return out;
}

TEST(DropPayload, RepairsLatin1ReadingOfUtf8Names) {
  for (std::string name : {"/home/u/报告 2024.docx", "/home/u/café.png", "/数据/图片/扫描①.TIF"})
    EXPECT_EQ(repair_latin1_mojibake(as_latin1_mojibake(name)), name) << name;
  // Names that are what they say stay as they are.
  for (std::string name : {"/home/u/café.png", "/home/u/Ångström ß.docx", "/home/u/报告.docx", "/plain/a.docx", "",
                           "bad\xFF.docx"})
    EXPECT_EQ(repair_latin1_mojibake(name), name) << name;
}

}  // namespace
}  // namespace tavimo
