// The steps of the PP-OCR pipeline that surround its two models, as the
// PaddleOCR project defines them for PP-OCRv4: sizing and normalising the
// picture for the text detector, turning its probability map into text
// boxes, ordering the boxes, cutting each box out upright for the line
// recogniser, and decoding the recogniser's output. Plain functions over
// plain data, so each is testable without the models.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Pix;

namespace tavimo::ocr::ppocr {

// Detection: the picture is scaled so its longer side is at most this many
// pixels (never enlarged) and both sides are multiples of 32.
inline constexpr int kDetectionMaxSide = 960;
// Map pixels at or above this probability are text.
inline constexpr float kMapThreshold = 0.3f;
// A box is kept when the mean probability inside it is at least this.
inline constexpr double kBoxThreshold = 0.6;
// Boxes grow by area x ratio / perimeter on every side: the detector marks
// a shrunken core of each text line.
inline constexpr double kUnclipRatio = 1.5;
// Recognition reads lines scaled to this height, at least this wide.
inline constexpr int kLineHeight = 48;
inline constexpr int kMinLineWidth = 320;
// Lines whose characters have a mean probability below this are dropped.
inline constexpr double kMinLineScore = 0.5;
// Between two Latin characters the recogniser seldom ranks the space class
// first, but inside a word it gives it practically nothing (below 0.003 on
// real English pictures) and between words a clear share (0.02 to 0.4): a
// space is read where some step between the two reaches this probability.
inline constexpr float kSpaceEvidence = 0.01f;

struct Point {
  double x = 0;
  double y = 0;
};
// Corners of a text box: top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<Point, 4>;

struct Size {
  int width = 0;
  int height = 0;
};

// The detector's input size for a picture of `picture`.
Size detection_size(Size picture);

// A picture as 8-bit RGB, row-major, 3 bytes a pixel.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// `pix` (any depth leptonica reads) as RGB; throws std::bad_alloc-free
// std::runtime_error if it cannot be converted.
Rgb to_rgb(Pix* pix);

// `picture` scaled to `size` (area-averaged when shrinking), as the
// detector's input: channels first in B, G, R order, each (v/255 - mean)/std
// with ImageNet's mean and deviation.
std::vector<float> detection_input(Pix* picture, Size size);

// Text boxes found in the detector's probability map (`map_size`, row-major
// values), in the coordinates of the picture (`picture`), each clipped to
// it, in no particular order. At most `max_boxes` candidate regions are
// considered.
std::vector<Quad> boxes_from_map(const float* map, Size map_size, Size picture, int max_boxes);

// Sorts boxes into reading order: top to bottom, and left to right among
// boxes whose tops are within 10 pixels of each other.
void sort_reading_order(std::vector<Quad>& boxes);

// The box cut out of `picture` upright (turned a quarter if it is at least
// 1.5 times taller than wide) and scaled to the recogniser's height, as its
// input: channels first in B, G, R order, each v/127.5 - 1, zero-padded on
// the right to `width` (at least kMinLineWidth and at most `max_width`).
struct LineInput {
  int width = 0;
  std::vector<float> values;
};
LineInput line_input(const Rgb& picture, const Quad& box, int max_width);

// The recogniser's dictionary: one character a line, in class order from 1
// (class 0 is the CTC blank); the space is appended as the last class.
std::vector<std::string> parse_dictionary(std::string_view text);

struct DecodedLine {
  std::string text;
  double score = 0;  // mean probability of the characters kept
};

// Greedy CTC decoding of `steps` x `classes` probabilities: the best class
// of each step, repeats collapsed, blanks dropped, classes mapped through
// `dictionary`. A space is also read between two Latin characters when a
// step between them gives the space class kSpaceEvidence or more.
DecodedLine decode_ctc(const float* probabilities, int steps, int classes,
                       const std::vector<std::string>& dictionary);

// One recognised box and the text read from it.
struct RecognisedBox {
  Quad box;
  std::string text;
};

// The page's text: boxes (in reading order) that share a row joined by one
// space, each row ended by a line feed.
std::string page_text(const std::vector<RecognisedBox>& boxes);

}  // namespace tavimo::ocr::ppocr
