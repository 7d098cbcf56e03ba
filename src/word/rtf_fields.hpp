// RTF files named .doc go to the converter like any other .doc. An RTF field
// can name another file for the converter to pull in (a picture, a text, a
// linked object); this copies such a document with those fields disarmed, so
// that converting it reads nothing but the document itself.
#pragma once

#include <iosfwd>
#include <string_view>

namespace tavimo {

// True when `head`, the first bytes of a file, start an RTF document: "{\rtf"
// (any case) after an optional UTF-8 byte order mark and white space. False
// for an empty or shorter head.
bool looks_like_rtf(std::string_view head);

// Copies the RTF document `in` to `out`, byte for byte, except that the
// instruction of every field that pulls in content from outside the document
// (INCLUDEPICTURE, INCLUDETEXT, IMPORT, LINK, DDE, DDEAUTO, DATABASE, ...)
// is emptied. Each field's cached result (\fldrslt) stays, so the text and
// pictures the author saw still convert. A field whose instruction group is
// beyond kRtfFieldInstructionBytes is emptied too. Time is linear in the
// input; memory is one instruction group and one entry per open group.
// Throws std::runtime_error (Chinese message) when groups nest deeper than
// limits::kRtfGroupDepth or when `out` cannot be written.
void copy_rtf_without_outside_fields(std::istream& in, std::ostream& out);

}  // namespace tavimo
