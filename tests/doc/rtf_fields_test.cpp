// The copy of an RTF document that the converter is given: fields that pull
// in other files lose their instruction, everything else is copied byte for
// byte, however the instruction is spelt or formatted.
#include "word/rtf_fields.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/limits.hpp"

namespace tavimo {
namespace {

std::string copied(const std::string& rtf) {
  std::istringstream in(rtf);
  std::ostringstream out;
  copy_rtf_without_outside_fields(in, out);
  return out.str();
}

const std::string kHead =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard own \\{text\\} \\'b0\\'a1\\u27979?\\par\n";

// A document with one field whose instruction group is `instruction`.
std::string with_field(const std::string& instruction) {
  return kHead + "{\\field" + instruction + "{\\fldrslt cached}}\\par}\n";
}

TEST(RtfFields, FieldsThatPullInOtherFilesLoseTheirInstructionAndNothingElse) {
  struct Case {
    const char* name;
    std::string instruction;
    std::string disarmed;  // "" when the field is left as it is
  };
  const std::string e = "{\\*\\fldinst }";
  const Case cases[] = {
      {"picture", "{\\*\\fldinst INCLUDEPICTURE \"/home/u/secret.png\" \\\\d}", e},
      {"relative picture", "{\\*\\fldinst  INCLUDEPICTURE secret.png}", e},
      {"text", "{\\*\\fldinst INCLUDETEXT \"C:\\\\\\\\secret.txt\"}", e},
      {"import", "{\\*\\fldinst IMPORT /secret.png}", e},
      {"link", "{\\*\\fldinst LINK Word.Document.8 \"/secret.doc\" \"\" \\\\a}", e},
      {"dde", "{\\*\\fldinst DDE app topic item}", e},
      {"ddeauto", "{\\*\\fldinst DDEAUTO app topic item}", e},
      {"database", "{\\*\\fldinst DATABASE \\\\d \"/secret.mdb\"}", e},
      {"lower case", "{\\*\\fldinst includepicture \"/secret.png\"}", e},
      {"keyword in capitals", "{\\*\\FLDINST INCLUDEPICTURE \"/secret.png\"}", e},
      {"no star", "{\\fldinst INCLUDEPICTURE \"/secret.png\"}", "{\\fldinst }"},
      {"formatting first", "{\\*\\b\\f0\\fldinst INCLUDEPICTURE \"/secret.png\"}", "{\\*\\b\\f0\\fldinst }"},
      {"spaces and formatting group", "{\\*\\fldinst {\\rtlch\\fcs1  INCLUDEPICTURE}{ \"/secret.png\"}}", e},
      {"hex letter", "{\\*\\fldinst \\'49NCLUDEPICTURE \"/secret.png\"}", e},
      {"unicode letter", "{\\*\\fldinst \\u73?NCLUDEPICTURE \"/secret.png\"}", e},
      {"unicode letter, no fallback", "{\\*\\fldinst \\uc0\\u73 NCLUDEPICTURE \"/secret.png\"}", e},
      {"split by a bookmark", "{\\*\\fldinst INCLUDE{\\*\\bkmkstart x}PICTURE \"/secret.png\"}", e},
      {"split by a bookmark without star", "{\\*\\fldinst INCLUDE{\\bkmkstart x}PICTURE \"/secret.png\"}", e},
      {"split by a bookmark after formatting", "{\\*\\fldinst INCLUDE{\\b \\bkmkstart x}PICTURE /s.png}", e},
      {"behind a decoy", "{\\*\\fldinst {\\*\\junk PAGE }INCLUDEPICTURE \"/secret.png\"}", e},
      {"braces in the path", "{\\*\\fldinst INCLUDEPICTURE \"/a\\}b\\{c.png\"}", e},
      {"inside an IF", "{\\*\\fldinst IF 1 = 1 \"{\\field{\\*\\fldinst INCLUDETEXT /s.txt}{\\fldrslt x}}\"}",
       e},
      {"page number", "{\\*\\fldinst PAGE \\\\* MERGEFORMAT}", ""},
      {"merge field", "{\\*\\fldinst {\\b MERGEFIELD Name}}", ""},
      {"symbol", "{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}", ""},
      {"binary data with braces", "{\\*\\fldinst PAGE \\bin4 }{\\}}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = with_field(c.instruction);
    EXPECT_EQ(copied(doc), c.disarmed.empty() ? doc : with_field(c.disarmed));
  }
}

TEST(RtfFields, BinaryDataIsNotReadAsGroupsOrText) {
  // Braces inside \bin data neither open nor close a group: the field after
  // it is still found, and nothing before it changes.
  const std::string data = "\\bin6 }}{\\{x{\\pict 01}";
  const std::string doc = kHead + data + "{\\field{\\*\\fldinst INCLUDEPICTURE /s.png}{\\fldrslt c}}}";
  EXPECT_EQ(copied(doc), kHead + data + "{\\field{\\*\\fldinst }{\\fldrslt c}}}");
}

TEST(RtfFields, BoundsOnInstructionsAndNesting) {
  // An instruction longer than the bound is emptied, whatever it says.
  const std::string long_page =
      "{\\*\\fldinst PAGE " + std::string(limits::kRtfFieldInstructionBytes, ' ') + "}";
  EXPECT_EQ(copied(with_field(long_page)), with_field("{\\*\\fldinst }"));

  // A document cut off inside an instruction does not pass it on.
  EXPECT_EQ(copied(kHead + "{\\field{\\*\\fldinst INCLUDEPICTURE /s.png"), kHead + "{\\field{\\*\\fldinst ");

  std::string deep(limits::kRtfGroupDepth + 1, '{');
  EXPECT_THROW(copied("{\\rtf1" + deep), std::runtime_error);

  // Work is linear: 40 MB of fields and text in well under the time a
  // conversion takes.
  std::string big = kHead;
  const std::string unit = "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}{\\b x\\'b0\\'a1}";
  while (big.size() < (40u << 20)) big += unit;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(copied(big), big);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RtfFields, RtfIsToldByItsFirstBytes) {
  EXPECT_TRUE(looks_like_rtf("{\\rtf1\\ansi"));
  EXPECT_TRUE(looks_like_rtf("\xEF\xBB\xBF \r\n{\\RTF1"));
  EXPECT_FALSE(looks_like_rtf("{\\rt"));
  EXPECT_FALSE(looks_like_rtf(""));
  EXPECT_FALSE(looks_like_rtf("x{\\rtf1"));
  EXPECT_FALSE(looks_like_rtf("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

}  // namespace
}  // namespace tavimo
