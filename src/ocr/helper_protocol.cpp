/*
 * Encodes and decodes the helper conversation's frames over any ByteStream. Lengths are eight
 * bytes, least significant first. A body is read only after its length passes a limit, so a bad
 * length cannot make the reader allocate huge memory.
 */
#include "ocr/helper_protocol.hpp"

namespace tavimo::ocr {

namespace {

bool write_length(ByteStream& out, std::uint64_t n) {
  unsigned char b[8];
  // A length of 300 becomes the bytes 2C 01 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(n >> (8 * i));
  return out.write_all(b, sizeof b);
}

std::optional<std::uint64_t> read_length(ByteStream& in) {
  unsigned char b[8];
  if (!in.read_exact(b, sizeof b)) return std::nullopt;
  std::uint64_t n = 0;
  // Reading from b[7] down leaves b[0] as the lowest byte, the reverse of write_length.
  for (int i = 7; i >= 0; --i) n = (n << 8) | b[i];
  return n;
}

std::optional<std::string> read_body(ByteStream& in, std::uint64_t limit) {
  auto n = read_length(in);
  if (!n || *n > limit) return std::nullopt;
  std::string body(static_cast<std::size_t>(*n), '\0');
  // A length of 0 reads nothing and gives "".
  if (!body.empty() && !in.read_exact(body.data(), body.size())) return std::nullopt;
  return body;
}

}  // namespace

bool write_request(ByteStream& out, std::string_view picture) {
  return write_length(out, picture.size()) && out.write_all(picture.data(), picture.size());
}

std::optional<std::string> read_request(ByteStream& in) { return read_body(in, kMaxPictureBytes); }

bool write_reply(ByteStream& out, ReplyStatus status, std::string_view text) {
  const auto s = static_cast<unsigned char>(status);
  return out.write_all(&s, 1) && write_length(out, text.size()) && out.write_all(text.data(), text.size());
}

std::optional<Reply> read_reply(ByteStream& in) {
  unsigned char s = 0;
  // A status above 3 is malformed and is rejected before any body is read.
  if (!in.read_exact(&s, 1) || s > static_cast<unsigned char>(ReplyStatus::kPictureErrorHelperEnds)) return std::nullopt;
  auto text = read_body(in, kMaxReplyBytes);
  if (!text) return std::nullopt;
  return Reply{static_cast<ReplyStatus>(s), std::move(*text)};
}

}  // namespace tavimo::ocr
