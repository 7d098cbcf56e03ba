// The conversation between the program and tavimo-ocr-helper, one picture at
// a time over a byte stream (the helper's standard input and output):
//
//   request: 8-byte little-endian length, then the picture file's bytes
//   reply:   1 status byte, 8-byte little-endian length, then UTF-8 text
//            (the recognised text, or a failure message)
//
// The helper answers every request it reads; it ends when its input ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::ocr {

// Either end of the conversation. Both calls block; false means the other
// side has gone (end of stream or a broken connection).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual bool read_exact(void* buffer, std::size_t size) = 0;
  virtual bool write_all(const void* data, std::size_t size) = 0;
};

enum class ReplyStatus : std::uint8_t {
  kText = 0,          // text: the recognised text
  kPictureError = 1,  // text: why the picture could not be read (no path)
  kEngineError = 2,   // text: the engine's own message
  // text: why the picture could not be read (no path); the helper ends
  // after this reply, as it does when it ran out of memory.
  kPictureErrorHelperEnds = 3,
};

struct Reply {
  ReplyStatus status = ReplyStatus::kText;
  std::string text;
};

// Largest picture file the program hands over, and largest reply it accepts.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMaxReplyBytes = std::uint64_t{256} << 20;

bool write_request(ByteStream& out, std::string_view picture);
// The next picture, or nullopt at the end of the stream (or on a request
// beyond kMaxPictureBytes, which only a broken peer sends).
std::optional<std::string> read_request(ByteStream& in);

bool write_reply(ByteStream& out, ReplyStatus status, std::string_view text);
// The reply, or nullopt when the stream ended early or the reply is malformed.
std::optional<Reply> read_reply(ByteStream& in);

}  // namespace tavimo::ocr
