/*
 * Implements the picture, geometry and decoding steps that surround the detector and recogniser,
 * as stateless functions. The detector's input comes from detection_size and detection_input. Its
 * probability map goes to boxes_from_map, which builds a 1-bit mask, takes the row-end points of
 * each connected region, and finds each region's hull and least-area rectangle. It then scores,
 * grows, scales and clips each rectangle into a Quad. sort_reading_order orders the Quads, to_rgb
 * converts the page once, and line_input cuts each Quad into the recogniser's input. decode_ctc
 * reads the recogniser's output through parse_dictionary's table, and page_text joins the decoded
 * boxes into rows.
 */
#include "ocr/ppocr_pipeline.hpp"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tavimo::ocr::ppocr {

namespace {

// pixDestroy takes the address of the pointer, so this deleter lets a unique_ptr release a
// Leptonica image on every exit path, including the throws below.
struct PixFree {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using Owned = std::unique_ptr<Pix, PixFree>;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The z component of (a - o) x (b - o): positive when o, a, b turn counter-clockwise with y
// pointing up, zero when they are collinear.
double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull (Andrew's monotone chain), counter-clockwise, no repeats.
std::vector<Point> convex_hull(std::vector<Point> points) {
  // The monotone chain needs the points ordered by x, then by y.
  std::sort(points.begin(), points.end(),
            [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // With fewer than three points no hull is built, and the sorted input is returned as it is.
  if (points.size() < 3) return points;
  // Each point is pushed at most once in each of the two passes, so 2n slots always suffice.
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  // Lower hull: points are popped while the last turn is not strictly counter-clockwise, so
  // collinear points are dropped too.
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // Upper hull, walking back from the second-to-last point. `lower` stops the popping from eating
  // into the finished lower hull, and `i-- > 0` lets the unsigned index reach 0.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The upper pass ends by pushing points[0] again, so that last copy is cut. For the square
  // (0,0),(1,0),(1,1),(0,1), the loops leave (0,0),(1,0),(1,1),(0,1),(0,0) with k = 5, and 4
  // corners are kept.
  hull.resize(k - 1);
  return hull;
}

// A rectangle at any angle: centre, unit axis along its width, half sizes.
struct Rect {
  Point centre;
  // The default axis gives an empty hull a usable zero-size rectangle.
  Point axis{1, 0};
  double half_width = 0;
  // half_height is measured along the axis turned +90 degrees, i.e. (-axis.y, axis.x).
  double half_height = 0;
};

// The rectangle of least area around `hull` (rotating calipers: one of its
// sides lies on a hull edge).
Rect min_area_rect(const std::vector<Point>& hull) {
  Rect best;
  if (hull.empty()) return best;
  double best_area = -1;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    Point a = hull[i], b = hull[(i + 1) % hull.size()];
    double len = distance(a, b);
    // Edges of zero length are skipped. A one-point hull therefore yields a zero-size rectangle at
    // that point.
    if (len == 0) {
      if (hull.size() == 1) best.centre = a;
      continue;
    }
    Point u{(b.x - a.x) / len, (b.y - a.y) / len};
    double lo_u = 1e300, hi_u = -1e300, lo_v = 1e300, hi_v = -1e300;
    for (Point p : hull) {
      // Each point is projected onto the edge direction u and onto its perpendicular (-u.y, u.x),
      // which gives the rectangle's extent in that frame.
      double pu = p.x * u.x + p.y * u.y;
      double pv = -p.x * u.y + p.y * u.x;
      lo_u = std::min(lo_u, pu), hi_u = std::max(hi_u, pu);
      lo_v = std::min(lo_v, pv), hi_v = std::max(hi_v, pv);
    }
    double area = (hi_u - lo_u) * (hi_v - lo_v);
    // Only a strictly smaller area replaces the best, so ties keep the earlier edge.
    if (best_area < 0 || area < best_area) {
      best_area = area;
      double cu = (lo_u + hi_u) / 2, cv = (lo_v + hi_v) / 2;
      // The centre, found in the (u, perpendicular) frame, is mapped back to x and y.
      best.centre = {cu * u.x - cv * u.y, cu * u.y + cv * u.x};
      best.axis = u;
      // The width runs along the chosen hull edge, so it can be the shorter side.
      best.half_width = (hi_u - lo_u) / 2;
      best.half_height = (hi_v - lo_v) / 2;
    }
  }
  return best;
}

// The four corners in box order: of the two leftmost corners the upper one
// is top-left, of the two rightmost the upper one is top-right.
Quad ordered_corners(std::array<Point, 4> p) {
  // The sort compares x only, and std::sort is not stable. For a box at exactly 45 degrees, which
  // corner becomes top-left therefore depends on the tie order.
  std::sort(p.begin(), p.end(), [](Point a, Point b) { return a.x < b.x; });
  Point tl = p[0], bl = p[1], tr = p[2], br = p[3];
  // With y pointing down, the smaller y is the upper corner.
  if (bl.y < tl.y) std::swap(tl, bl);
  if (br.y < tr.y) std::swap(tr, br);
  return {tl, tr, br, bl};
}

Quad corners(const Rect& r) {
  // u is the half-width vector along the axis, v the half-height vector across it. The four
  // corners are centre -/+ u -/+ v.
  Point u{r.axis.x * r.half_width, r.axis.y * r.half_width};
  Point v{-r.axis.y * r.half_height, r.axis.x * r.half_height};
  Point c = r.centre;
  return ordered_corners({Point{c.x - u.x - v.x, c.y - u.y - v.y}, Point{c.x + u.x - v.x, c.y + u.y - v.y},
                          Point{c.x + u.x + v.x, c.y + u.y + v.y}, Point{c.x - u.x + v.x, c.y - u.y + v.y}});
}

// Mean map value over the pixels inside `box` (its corners truncated to
// whole pixels, the border included).
double box_score(const float* map, Size size, const Quad& box) {
  Quad q;
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (int i = 0; i < 4; ++i) {
    q[i] = {std::trunc(box[i].x), std::trunc(box[i].y)};
    min_x = std::min(min_x, box[i].x), max_x = std::max(max_x, box[i].x);
    min_y = std::min(min_y, box[i].y), max_y = std::max(max_y, box[i].y);
  }
  // The scan window uses the unrounded extremes, clamped into the map. A box that lies partly
  // outside is scanned only over its part inside.
  int x0 = std::clamp(static_cast<int>(std::floor(min_x)), 0, size.width - 1);
  int x1 = std::clamp(static_cast<int>(std::ceil(max_x)), 0, size.width - 1);
  int y0 = std::clamp(static_cast<int>(std::floor(min_y)), 0, size.height - 1);
  int y1 = std::clamp(static_cast<int>(std::ceil(max_y)), 0, size.height - 1);
  // The corners run clockwise on screen (y down): inside means on the same
  // side of every edge.
  double sum = 0;
  long count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      Point p{static_cast<double>(x), static_cast<double>(y)};
      bool inside = true;
      // The tolerance lets pixels on an edge count as inside. For example, with tl (0,0) and tr
      // (10,0), the point (5,5) gives a cross of 50 >= 0.
      for (int i = 0; i < 4 && inside; ++i) inside = cross(q[i], q[(i + 1) % 4], p) >= -1e-9;
      if (inside) {
        sum += map[static_cast<std::size_t>(y) * size.width + x];
        ++count;
      }
    }
  }
  // A box that contains no pixel scores 0, which is below kBoxThreshold, so boxes_from_map drops
  // it.
  return count ? sum / count : 0;
}

// Outline points of every 8-connected region of `mask`: the first and last
// pixel of each of its rows, which have the same convex hull as the region.
std::vector<std::vector<Point>> region_outlines(Pix* mask, int max_regions) {
  Pixa* parts = nullptr;
  // Connectivity 8 gives each region's bounding box and a 1-bit image cropped to that box.
  Boxa* boxes = pixConnComp(mask, &parts, 8);
  std::vector<std::vector<Point>> outlines;
  int n = boxes ? boxaGetCount(boxes) : 0;
  // Regions beyond max_regions, in the order pixConnComp returns them, are ignored.
  for (int i = 0; i < n && i < max_regions; ++i) {
    l_int32 bx, by, bw, bh;
    boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
    // The L_CLONE handle is released by the pixDestroy below.
    Pix* part = pixaGetPix(parts, i, L_CLONE);
    l_uint32* data = pixGetData(part);
    int wpl = pixGetWpl(part);
    std::vector<Point> points;
    for (int y = 0; y < bh; ++y) {
      l_uint32* row = data + y * wpl;
      int first = -1, last = -1;
      for (int x = 0; x < bw; ++x) {
        if (GET_DATA_BIT(row, x)) {
          if (first < 0) first = x;
          last = x;
        }
      }
      if (first < 0) continue;
      // Points are shifted by the box origin into mask coordinates.
      points.push_back({static_cast<double>(bx + first), static_cast<double>(by + y)});
      // A row with a single pixel contributes only one point.
      if (last != first) points.push_back({static_cast<double>(bx + last), static_cast<double>(by + y)});
    }
    pixDestroy(&part);
    outlines.push_back(std::move(points));
  }
  pixaDestroy(&parts);
  boxaDestroy(&boxes);
  return outlines;
}

bool is_latin(const std::string& ch) {
  // True only for one byte from 0x21 to 0x7e. A space, a multi-byte UTF-8 character and the empty
  // string are all false.
  return ch.size() == 1 && static_cast<unsigned char>(ch[0]) > 0x20 &&
         static_cast<unsigned char>(ch[0]) < 0x7f;
}

}  // namespace

Size detection_size(Size picture) {
  double ratio = 1;
  int longer = std::max(picture.width, picture.height);
  // The ratio is only ever reduced, never above 1.
  if (longer > kDetectionMaxSide) ratio = static_cast<double>(kDetectionMaxSide) / longer;
  auto fit = [&](int side) {
    int scaled = static_cast<int>(side * ratio);
    // The scaled side is truncated, rounded to the nearest multiple of 32, and at least 32. For
    // 1920x1080 the ratio is 0.5, giving 960 and 540, and 540/32 = 16.9 rounds to 17, so the size
    // is 960x544. A side of 950 at ratio 1 becomes 960, and a side of 10 becomes 32.
    return std::max(static_cast<int>(std::lround(scaled / 32.0)) * 32, 32);
  };
  return {fit(picture.width), fit(picture.height)};
}

Rgb to_rgb(Pix* pix) {
  // Any depth is converted to 32 bits a pixel first, so one loop can read every input.
  Owned rgb(pixConvertTo32(pix));
  if (!rgb) throw std::runtime_error("无法转换图片的颜色");
  Rgb out;
  out.width = pixGetWidth(rgb.get());
  out.height = pixGetHeight(rgb.get());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  l_uint32* data = pixGetData(rgb.get());
  int wpl = pixGetWpl(rgb.get());
  std::uint8_t* o = out.pixels.data();
  for (int y = 0; y < out.height; ++y) {
    // Rows are wpl 32-bit words apart, which may be more than the width.
    l_uint32* row = data + static_cast<std::size_t>(y) * wpl;
    for (int x = 0; x < out.width; ++x) {
      l_int32 r, g, b;
      extractRGBValues(row[x], &r, &g, &b);
      *o++ = static_cast<std::uint8_t>(r);
      *o++ = static_cast<std::uint8_t>(g);
      *o++ = static_cast<std::uint8_t>(b);
    }
  }
  return out;
}

std::vector<float> detection_input(Pix* picture, Size size) {
  Owned rgb(pixConvertTo32(picture));
  if (!rgb) throw std::runtime_error("无法转换图片的颜色");
  const int w = pixGetWidth(rgb.get()), h = pixGetHeight(rgb.get());
  // No sharpening: the detector was trained on plainly resized pictures.
  Owned scaled(pixScaleGeneral(rgb.get(), static_cast<float>(size.width) / w,
                               static_cast<float>(size.height) / h, 0.0f, 0));
  if (!scaled) throw std::runtime_error("无法缩放图片");
  const int sw = pixGetWidth(scaled.get()), sh = pixGetHeight(scaled.get());
  l_uint32* data = pixGetData(scaled.get());
  int wpl = pixGetWpl(scaled.get());
  const float mean[3] = {0.485f, 0.456f, 0.406f}, deviation[3] = {0.229f, 0.224f, 0.225f};
  const std::size_t plane = static_cast<std::size_t>(size.width) * size.height;
  std::vector<float> input(plane * 3);
  for (int y = 0; y < size.height; ++y) {
    // Leptonica's rounded output can be a pixel short of `size`, so the last row and column are
    // repeated.
    l_uint32* row = data + static_cast<std::size_t>(std::min(y, sh - 1)) * wpl;
    for (int x = 0; x < size.width; ++x) {
      l_int32 rgb_values[3];
      extractRGBValues(row[std::min(x, sw - 1)], &rgb_values[0], &rgb_values[1], &rgb_values[2]);
      std::size_t at = static_cast<std::size_t>(y) * size.width + x;
      for (int c = 0; c < 3; ++c)
        input[c * plane + at] = (rgb_values[2 - c] / 255.0f - mean[c]) / deviation[c];
    }
  }
  return input;
}

std::vector<Quad> boxes_from_map(const float* map, Size map_size, Size picture, int max_boxes) {
  // pixCreate starts with every bit clear, so only the pixels set below are text.
  Owned mask(pixCreate(map_size.width, map_size.height, 1));
  if (!mask) throw std::runtime_error("内存不足");
  l_uint32* data = pixGetData(mask.get());
  int wpl = pixGetWpl(mask.get());
  for (int y = 0; y < map_size.height; ++y)
    for (int x = 0; x < map_size.width; ++x)
      if (map[static_cast<std::size_t>(y) * map_size.width + x] > kMapThreshold)
        SET_DATA_BIT(data + y * wpl, x);

  std::vector<Quad> boxes;
  // These factors map map coordinates to picture coordinates, since the detector saw a resized
  // picture.
  const double sx = static_cast<double>(picture.width) / map_size.width;
  const double sy = static_cast<double>(picture.height) / map_size.height;
  for (const auto& outline : region_outlines(mask.get(), max_boxes)) {
    Rect rect = min_area_rect(convex_hull(outline));
    // Regions thinner than 3 map pixels are dropped before their score is computed.
    if (2 * std::min(rect.half_width, rect.half_height) < 3) continue;
    if (box_score(map, map_size, corners(rect)) < kBoxThreshold) continue;
    double w = 2 * rect.half_width, h = 2 * rect.half_height;
    // The rectangle grows by area x ratio / perimeter on every side. For a 100x10 rectangle that
    // is 1000 x 1.5 / 220 = 6.8, so it becomes about 113.6x23.6.
    double grow = w * h * kUnclipRatio / (2 * (w + h));
    rect.half_width += grow;
    rect.half_height += grow;
    // The grown rectangle must still be at least 5 map pixels on its shorter side.
    if (2 * std::min(rect.half_width, rect.half_height) < 5) continue;
    Quad box = corners(rect);
    for (Point& p : box) {
      p.x = std::clamp(std::round(p.x * sx), 0.0, static_cast<double>(picture.width - 1));
      p.y = std::clamp(std::round(p.y * sy), 0.0, static_cast<double>(picture.height - 1));
    }
    // Rounding and clamping can change which corners are leftmost, so the corners are ordered
    // again.
    box = ordered_corners(box);
    // Boxes whose top or left side is 3 picture pixels or less after clamping are dropped.
    if (distance(box[0], box[1]) <= 3 || distance(box[0], box[3]) <= 3) continue;
    boxes.push_back(box);
  }
  return boxes;
}

void sort_reading_order(std::vector<Quad>& boxes) {
  std::sort(boxes.begin(), boxes.end(), [](const Quad& a, const Quad& b) {
    // The first sort is by the top-left corner: y first, then x.
    return a[0].y < b[0].y || (a[0].y == b[0].y && a[0].x < b[0].x);
  });
  // This is one insertion pass that moves each box left past neighbours whose tops are within 10
  // pixels and which start further right. For example, A (y 100, x 300) followed by B (y 105, x
  // 20) becomes B, A. `i + 1 < size` keeps the unsigned bound safe on an empty vector.
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j-- > 0;) {
      if (std::abs(boxes[j + 1][0].y - boxes[j][0].y) < 10 && boxes[j + 1][0].x < boxes[j][0].x)
        std::swap(boxes[j], boxes[j + 1]);
      else
        break;
    }
  }
}

LineInput line_input(const Rgb& picture, const Quad& box, int max_width) {
  Quad q = box;
  // The crop takes the longer of each pair of opposite sides, so a skewed quad is not cut short.
  double crop_w = std::max(distance(q[0], q[1]), distance(q[2], q[3]));
  double crop_h = std::max(distance(q[0], q[3]), distance(q[1], q[2]));
  // A degenerate box yields minimum-width input of zeros, which is the value of mid-grey (127.5)
  // under v/127.5 - 1.
  if (crop_w < 1 || crop_h < 1) return {kMinLineWidth, std::vector<float>(3 * kLineHeight * kMinLineWidth)};
  // For example, a box 20 wide and 60 tall has a ratio of 3. It is read from its top-right corner
  // as a 60x20 line.
  if (crop_h / crop_w >= 1.5) {
    // Read a tall box as a line turned a quarter anticlockwise.
    q = {box[1], box[2], box[3], box[0]};
    std::swap(crop_w, crop_h);
  }
  // The line is scaled to height 48 at the crop's aspect ratio. A 200x40 crop gives ceil(48 x 5) =
  // 240 columns in a 320-wide input, and columns 240 to 319 stay zero. When max_width is below
  // kMinLineWidth, the width is still 320.
  const int resized = std::clamp(static_cast<int>(std::ceil(kLineHeight * crop_w / crop_h)), 1, max_width);
  LineInput line;
  line.width = std::max(kMinLineWidth, resized);
  const std::size_t plane = static_cast<std::size_t>(kLineHeight) * line.width;
  line.values.assign(plane * 3, 0.0f);
  // Bilinear sampling of one channel. Clamping keeps the coordinates in the picture, so x0 and y0
  // are floors, and the +1 neighbours are clamped at the last row and column.
  auto sample = [&](double x, double y, int channel) {
    x = std::clamp(x, 0.0, picture.width - 1.0);
    y = std::clamp(y, 0.0, picture.height - 1.0);
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
    double fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) {
      return picture.pixels[(static_cast<std::size_t>(py) * picture.width + px) * 3 + channel];
    };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
  };
  for (int y = 0; y < kLineHeight; ++y) {
    // Positions across the crop (pixel centres, as a warp to the crop's own
    // size followed by a resize would take them).
    double v = std::clamp(((y + 0.5) * crop_h / kLineHeight - 0.5) / crop_h, 0.0, 1.0);
    for (int x = 0; x < resized; ++x) {
      double u = std::clamp(((x + 0.5) * crop_w / resized - 0.5) / crop_w, 0.0, 1.0);
      // The points at u on the top and bottom edges are interpolated, then the point at v between
      // them. This follows a quad that is not a true rectangle.
      Point top{q[0].x + u * (q[1].x - q[0].x), q[0].y + u * (q[1].y - q[0].y)};
      Point bottom{q[3].x + u * (q[2].x - q[3].x), q[3].y + u * (q[2].y - q[3].y)};
      double sx = top.x + v * (bottom.x - top.x), sy = top.y + v * (bottom.y - top.y);
      std::size_t at = static_cast<std::size_t>(y) * line.width + x;
      for (int c = 0; c < 3; ++c)
        line.values[c * plane + at] = static_cast<float>(sample(sx, sy, 2 - c) / 127.5 - 1.0);
    }
  }
  return line;
}

std::vector<std::string> parse_dictionary(std::string_view text) {
  std::vector<std::string> dictionary;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A trailing carriage return is stripped, so CRLF files give the same characters.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines in the middle are kept as empty entries, so the class numbers after them do not
    // shift. A final line feed adds no empty entry.
    dictionary.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // The space becomes the last entry, so its class number equals the dictionary's new size.
  dictionary.emplace_back(" ");
  return dictionary;
}

DecodedLine decode_ctc(const float* probabilities, int steps, int classes,
                       const std::vector<std::string>& dictionary) {
  DecodedLine line;
  double score_sum = 0;
  int kept = 0;
  int previous = -1;
  // Strongest belief in a space among the steps since the last character.
  float space_since = 0;
  // Class k maps to dictionary[k - 1], so the space, as the last entry, has class
  // dictionary.size().
  const int space_class = static_cast<int>(dictionary.size());
  std::string last;
  for (int t = 0; t < steps; ++t) {
    const float* row = probabilities + static_cast<std::size_t>(t) * classes;
    // On a tie the first class wins, so an exact tie with the blank resolves to the blank.
    int best = static_cast<int>(std::max_element(row, row + classes) - row);
    // The space class is read only if the model's output has that many classes.
    if (space_class < classes) space_since = std::max(space_since, row[space_class]);
    // A class repeated in consecutive steps is kept once. A blank between two equal classes resets
    // `previous`, so the character appears twice. Classes past the dictionary are skipped.
    if (best != 0 && best != previous && best <= space_class) {
      const std::string& ch = dictionary[best - 1];
      // Explicit spaces also count toward the score.
      score_sum += row[best];
      ++kept;
      if (ch == " ") {
        // An explicit space is never put at the start of the text or doubled.
        if (!line.text.empty() && line.text.back() != ' ') line.text += ' ';
      } else {
        // is_latin(last) can only be true after a Latin character has been appended, so back() is
        // safe. Since space_since includes the current step, "a", a step with 0.02 for space, then
        // "b" gives "a b", while a peak of 0.002 gives "ab".
        if (space_since >= kSpaceEvidence && is_latin(last) && is_latin(ch) && line.text.back() != ' ')
          line.text += ' ';
        line.text += ch;
      }
      last = ch;
      space_since = 0;
    }
    previous = best;
  }
  while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
  // A line with no characters scores 0, which is below kMinLineScore.
  line.score = kept ? score_sum / kept : 0;
  return line;
}

std::string page_text(const std::vector<RecognisedBox>& boxes) {
  auto top = [](const Quad& q) { return std::min({q[0].y, q[1].y, q[2].y, q[3].y}); };
  auto bottom = [](const Quad& q) { return std::max({q[0].y, q[1].y, q[2].y, q[3].y}); };
  auto left = [](const Quad& q) { return std::min({q[0].x, q[1].x, q[2].x, q[3].x}); };
  std::vector<std::vector<const RecognisedBox*>> rows;
  for (const auto& box : boxes) {
    double centre = (top(box.box) + bottom(box.box)) / 2;
    // A box continues the row when its middle lies within the row's first box.
    if (!rows.empty()) {
      const Quad& first = rows.back().front()->box;
      if (centre > top(first) && centre < bottom(first)) {
        rows.back().push_back(&box);
        continue;
      }
    }
    rows.push_back({&box});
  }
  std::string text;
  for (auto& row : rows) {
    // The stable sort keeps the reading order for boxes whose left edges are equal.
    std::stable_sort(row.begin(), row.end(), [&](const RecognisedBox* a, const RecognisedBox* b) {
      return left(a->box) < left(b->box);
    });
    // Boxes with empty text still add their separating space.
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + row[i]->text;
    text += '\n';
  }
  return text;
}

}  // namespace tavimo::ocr::ppocr
