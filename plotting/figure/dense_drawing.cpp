#include "plotting/figure/dense_drawing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include "plotting/figure/figure_private.h"

namespace kv {

namespace {

constexpr int kPhases = 4;  // marker positions kept to a quarter of a device pixel (the code shifts by 2)
constexpr qsizetype kCacheBytes = 64 << 20;

// Counted by every thread that draws.
struct {
  std::atomic<long long> stamped{0}, skipped{0}, imagesMade{0};
} counts;

// How the painter maps to device pixels: a uniform scale and a shift, or nothing usable.
struct DeviceMap {
  QTransform t;
  double dpr = 1;
  double scale = 1;  // device pixels per painter unit
  QRect clip;        // device pixels
  QImage* image = nullptr;  // the device, when its pixels can be written directly
  uchar* bits = nullptr;
  qsizetype stride = 0;  // bytes per line
  uint32_t* line(int y) const { return reinterpret_cast<uint32_t*>(bits + y * stride); }
};

bool deviceMapOf(QPainter* p, DeviceMap& m) {
  QPaintEngine* e = p->paintEngine();
  QPaintDevice* dev = p->device();
  if (!e || e->type() != QPaintEngine::Raster || !dev) return false;
  m.t = p->combinedTransform();
  if (m.t.type() > QTransform::TxScale || !(m.t.m11() > 0) || std::abs(m.t.m11() - m.t.m22()) > 1e-9 * m.t.m11())
    return false;
  m.dpr = dev->devicePixelRatioF();
  m.scale = m.t.m11() * m.dpr;
  m.clip = QRect(0, 0, dev->width(), dev->height());
  if (p->hasClipping()) {
    const QRectF c = m.t.mapRect(p->clipBoundingRect());
    m.clip &= QRectF(c.topLeft() * m.dpr, c.size() * m.dpr).toAlignedRect();
  }
  m.image = nullptr;
  if (dev->devType() == QInternal::Image) {
    auto* img = static_cast<QImage*>(dev);
    if (img->format() == QImage::Format_ARGB32_Premultiplied) {
      m.image = img;
      m.clip &= img->rect();
      m.bits = img->bits();
      m.stride = img->bytesPerLine();
    }
  }
  return true;
}

// x * a / 255 for the four channels of a premultiplied pixel, rounded as the raster engine does.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

inline void blendPixel(uint32_t& d, uint32_t s) {
  const uint32_t a = s >> 24;
  if (a == 255) d = s;
  else if (s) d = s + byteMul(d, 255 - a);
}

// blendPixel on four pixels at once.
inline void blend4(uint32_t* d, const uint32_t* s) {
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_srli_epi32(src, 24);
  const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)));
  if (opaque == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), src);
    return;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) return;
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  // 255 - alpha in every 16-bit lane of its pixel.
  __m128i ia = _mm_sub_epi32(_mm_set1_epi32(255), alpha);
  ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
  const __m128i iaLo = _mm_unpacklo_epi32(ia, ia), iaHi = _mm_unpackhi_epi32(ia, ia);
  auto mul = [&](__m128i v, __m128i a) {
    __m128i t = _mm_mullo_epi16(v, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(t, 8);
  };
  const __m128i lo = mul(_mm_unpacklo_epi8(dst, zero), iaLo);
  const __m128i hi = mul(_mm_unpackhi_epi8(dst, zero), iaHi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi32(src, _mm_packus_epi16(lo, hi)));
}

struct StampKey {
  QChar marker;
  double size, penWidth, scale;
  QRgb penColour, brushColour;
  bool pen, brush;
  bool operator==(const StampKey&) const = default;
};

size_t qHash(const StampKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.marker.unicode(), k.size, k.penWidth, k.scale, k.penColour, k.brushColour, k.pen, k.brush);
}

// One image holding the marker at every quarter-pixel offset: phase (qx, qy) in cell (qx, qy),
// and for each cell and row where its pixels are. Cells up to 64 pixels wide also keep what the
// marker lets through (255 less its coverage), one byte per pixel in rows of whole groups of 16.
struct Atlas {
  QImage image;
  int cell = 0;    // side of one cell in device pixels
  int radius = 0;  // device pixels from a cell's top left to the pixel holding the centre
  struct Row {
    int x0 = 0, x1 = 0;
  };
  std::vector<Row> rows;  // cell rows of every phase, phase by phase
  std::vector<Row> inked;  // of every phase, rows x0 .. x1 - 1: from the first to the last with pixels
  int coverStride = 0;    // 0: no coverage kept
  std::vector<uint8_t> pass;
  const Row& row(int phase, int r) const { return rows[size_t(phase * cell + r)]; }
  const uint8_t* passRow(int phase, int r) const {
    return pass.data() + size_t(phase * cell + r) * size_t(coverStride);
  }
};

// The atlases of all threads: one is made once and read by every thread that stamps it (the
// cache may drop it meanwhile; its readers keep it).
std::shared_ptr<const Atlas> atlasFor(const StampKey& key, const QPen& pen, const QBrush& brush, double dpr,
                                      const MarkerPainter& paint) {
  static std::mutex lock;
  static QHash<StampKey, std::shared_ptr<const Atlas>> cache;
  static qsizetype bytes = 0;
  std::lock_guard<std::mutex> held(lock);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (bytes > kCacheBytes) {
    cache.clear();
    bytes = 0;
  }
  auto made = std::make_shared<Atlas>();
  Atlas& a = *made;
  const double reach = (key.size / 2 + (key.pen ? key.penWidth / 2 : 0)) * key.scale;
  a.radius = int(std::ceil(reach)) + 1;
  // Rows of whole groups of four pixels.
  a.cell = (2 * a.radius + 2 + 3) / 4 * 4;
  a.image = QImage(a.cell * kPhases, a.cell * kPhases, QImage::Format_ARGB32_Premultiplied);
  a.image.fill(Qt::transparent);
  {
    QPainter sp(&a.image);
    sp.setRenderHint(QPainter::Antialiasing);
    for (int qy = 0; qy < kPhases; ++qy) {
      for (int qx = 0; qx < kPhases; ++qx) {
        sp.save();
        sp.translate(qx * a.cell + a.radius + (qx + 0.5) / kPhases, qy * a.cell + a.radius + (qy + 0.5) / kPhases);
        sp.scale(key.scale, key.scale);
        paint(&sp, key.marker, QPointF(0, 0), key.size, key.pen ? pen : QPen(Qt::NoPen),
              key.brush ? brush : QBrush(Qt::NoBrush));
        sp.restore();
      }
    }
  }
  a.coverStride = a.cell <= 64 ? (a.cell + 15) / 16 * 16 : 0;
  a.rows.resize(size_t(kPhases * kPhases * a.cell));
  a.inked.assign(size_t(kPhases * kPhases), Atlas::Row{a.cell, 0});
  a.pass.assign(size_t(kPhases * kPhases * a.cell) * size_t(a.coverStride), 255);
  for (int ph = 0; ph < kPhases * kPhases; ++ph) {
    const int cx = (ph % kPhases) * a.cell, cy = (ph / kPhases) * a.cell;
    for (int r = 0; r < a.cell; ++r) {
      Atlas::Row& row = a.rows[size_t(ph * a.cell + r)];
      const auto* px = reinterpret_cast<const uint32_t*>(a.image.constScanLine(cy + r)) + cx;
      uint8_t* pass = a.coverStride ? a.pass.data() + size_t(ph * a.cell + r) * size_t(a.coverStride) : nullptr;
      row.x0 = a.cell;
      for (int x = 0; x < a.cell; ++x) {
        if (!px[x]) continue;
        row.x0 = std::min(row.x0, x);
        row.x1 = x + 1;
        if (pass) pass[x] = uint8_t(255 - (px[x] >> 24));
      }
      if (row.x1 == 0) row.x0 = 0;
      Atlas::Row& inked = a.inked[size_t(ph)];
      if (row.x1 > 0) inked.x0 = std::min(inked.x0, r), inked.x1 = r + 1;
    }
  }
  a.image.setDevicePixelRatio(dpr);
  bytes += a.image.sizeInBytes() + qsizetype(a.pass.size());
  ++counts.imagesMade;
  cache.insert(key, made);
  return made;
}

// Quarter-pixel positions already stamped in this call: per device pixel of the area, the call
// that last wrote it (high half) and the offsets stamped there in that call (one bit each).
class Stamped {
 public:
  Stamped& over(const QRect& area) {
    if (area_ != area) {
      area_ = area;
      cells_.assign(size_t(std::max(0, area.width())) * size_t(std::max(0, area.height())), 0);
      call_ = 0;
    }
    if (++call_ == 0x10000) {
      std::fill(cells_.begin(), cells_.end(), 0);
      call_ = 1;
    }
    return *this;
  }
  // True when the offset was not yet stamped at that pixel in this call.
  bool insert(int x, int y, int phase) {
    uint32_t& c = cells_[size_t(y - area_.top()) * size_t(area_.width()) + size_t(x - area_.left())];
    // No branches: which way they go follows the data.
    const uint32_t mine = (c >> 16 == call_) ? c : call_ << 16;
    const uint32_t bit = uint32_t(1) << phase;
    c = mine | bit;
    return !(mine & bit);
  }

 private:
  QRect area_;
  uint32_t call_ = 0;
  std::vector<uint32_t> cells_;
};

// Markers (or segments) of one colour laid on a background one by one leave it shown through by
// the product of what each lets through, whatever their order. So the pieces of one call multiply
// into one byte per pixel, and each touched tile is then blended once with the colour. A piece's
// coverage holds the colour's alpha already.
class SeeThrough {
 public:
  static constexpr int kPad = 64, kTile = 32;
  // Kept from call to call, all 255 between them: only the tiles over what a call touched are
  // set back.
  SeeThrough& over(const QRect& clip) {
    if (clip_ != clip) reset(clip);
    return *this;
  }
  void stamp(const Atlas& a, int phase, int ox, int oy) {
    const int x = ox - clip_.left() + kPad, y = oy - clip_.top() + kPad;
    if (x < 0 || y < 0 || x + a.coverStride > w_ || y + a.cell > h_) return;
    const __m128i round = _mm_set1_epi16(0x80), zero = _mm_setzero_si128();
    // t * pass / 255, rounded, on 16 bytes; a pass of 255 keeps t.
    auto mul16 = [&](uint8_t* t, const uint8_t* pass) {
      const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pass));
      const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
      auto mul = [&](__m128i tt, __m128i pp) {
        __m128i m = _mm_mullo_epi16(tt, pp);
        m = _mm_add_epi16(m, _mm_add_epi16(_mm_srli_epi16(m, 8), round));
        return _mm_srli_epi16(m, 8);
      };
      const __m128i lo = mul(_mm_unpacklo_epi8(tv, zero), _mm_unpacklo_epi8(pv, zero));
      const __m128i hi = mul(_mm_unpackhi_epi8(tv, zero), _mm_unpackhi_epi8(pv, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(lo, hi));
    };
    const Atlas::Row& inked = a.inked[size_t(phase)];
    uint8_t* t = t_.data() + size_t(y) * size_t(w_) + size_t(x);
    if (a.coverStride == 16) {
      // One group per row, whatever the row's pixels: no branch on them.
      for (int r = inked.x0; r < inked.x1; ++r) mul16(t + size_t(r) * size_t(w_), a.passRow(phase, r));
    } else {
      for (int r = inked.x0; r < inked.x1; ++r) {
        const Atlas::Row& row = a.row(phase, r);
        for (int c = row.x0 & ~15; c < row.x1; c += 16)
          mul16(t + size_t(r) * size_t(w_) + size_t(c), a.passRow(phase, r) + c);
      }
    }
    if (inked.x0 < inked.x1) mark(x, y + inked.x0, x + a.coverStride, y + inked.x1);
  }
  // The byte of pixel (x, y) of the clip (device pixels); the bytes of a row follow each other.
  uint8_t* at(int x, int y) {
    return t_.data() + size_t(y - clip_.top() + kPad) * size_t(w_) + size_t(x - clip_.left() + kPad);
  }
  // From a byte to the one below it.
  size_t stride() const { return size_t(w_); }
  // What t lets through after a piece covering cover / 255 of it is laid on.
  static uint8_t through(uint32_t t, uint32_t cover) {
    const uint32_t m = t * (255u - cover);
    return uint8_t((m + (m >> 8) + 0x80) >> 8);
  }
  // Pixels in r (device pixels, inside the clip) were written.
  void touch(const QRect& r) {
    const int x = r.left() - clip_.left() + kPad, y = r.top() - clip_.top() + kPad;
    mark(x, y, x + r.width(), y + r.height());
  }
  // The colour without its alpha, which the coverages hold.
  void blendOnto(const DeviceMap& m, QRgb rgb) {
    const uint32_t opaque = rgb | 0xff000000u;
    if (left_ >= right_ || top_ >= bottom_) return;
    for (int ty = top_ / kTile; ty <= (bottom_ - 1) / kTile; ++ty) {
      for (int tx = left_ / kTile; tx <= (right_ - 1) / kTile; ++tx) {
        const int y0 = std::max(ty * kTile, kPad), y1 = std::min((ty + 1) * kTile, kPad + clip_.height());
        const int x0 = std::max(tx * kTile, kPad), x1 = std::min((tx + 1) * kTile, kPad + clip_.width());
        for (int y = y0; y < y1; ++y) {
          const uint8_t* t = t_.data() + size_t(y) * size_t(w_);
          uint32_t* d = m.line(y - kPad + clip_.top()) + (clip_.left() - kPad);
          int x = x0;
          for (; x + 4 <= x1; x += 4) {
            uint32_t four;
            std::memcpy(&four, t + x, 4);
            if (four == 0xffffffffu) continue;
            for (int k = x; k < x + 4; ++k)
              if (t[k] != 255) d[k] = byteMul(opaque, 255u - t[k]) + byteMul(d[k], t[k]);
          }
          for (; x < x1; ++x)
            if (t[x] != 255) d[x] = byteMul(opaque, 255u - t[x]) + byteMul(d[x], t[x]);
        }
        for (int y = ty * kTile; y < std::min((ty + 1) * kTile, h_); ++y)
          std::memset(t_.data() + size_t(y) * size_t(w_) + size_t(tx * kTile), 255,
                      size_t(std::min(kTile, w_ - tx * kTile)));
      }
    }
    left_ = top_ = std::numeric_limits<int>::max();
    right_ = bottom_ = 0;
  }

 private:
  void reset(const QRect& clip) {
    clip_ = clip;
    w_ = clip.width() + 2 * kPad;
    h_ = clip.height() + 2 * kPad;
    t_.assign(size_t(w_) * size_t(h_), 255);
  }
  // Bytes x0 .. x1 - 1 of rows y0 .. y1 - 1 of the buffer were written: a few comparisons per
  // piece, where marking its tiles would cost as much as the piece.
  void mark(int x0, int y0, int x1, int y1) {
    left_ = std::min(left_, x0), top_ = std::min(top_, y0);
    right_ = std::max(right_, x1), bottom_ = std::max(bottom_, y1);
  }
  QRect clip_;
  int w_ = 0, h_ = 0;
  int left_ = std::numeric_limits<int>::max(), top_ = std::numeric_limits<int>::max(), right_ = 0, bottom_ = 0;
  std::vector<uint8_t> t_;
};

void blitStamp(const DeviceMap& m, const Atlas& a, int phase, int ox, int oy) {
  const int cx = (phase % kPhases) * a.cell, cy = (phase / kPhases) * a.cell;
  const int r0 = std::max(0, m.clip.top() - oy), r1 = std::min(a.cell, m.clip.bottom() + 1 - oy);
  const uchar* srcBits = a.image.constBits();
  const qsizetype srcStride = a.image.bytesPerLine();
  const bool whole = ox >= m.clip.left() && ox + a.cell <= m.clip.right() + 1;
  for (int r = r0; r < r1; ++r) {
    const Atlas::Row& row = a.row(phase, r);
    const auto* src = reinterpret_cast<const uint32_t*>(srcBits + (cy + r) * srcStride) + cx;
    uint32_t* dst = m.line(oy + r) + ox;
    if (whole) {
      for (int x = row.x0 & ~3; x < row.x1; x += 4) blend4(dst + x, src + x);
      continue;
    }
    const int x0 = std::max(row.x0, m.clip.left() - ox), x1 = std::min(row.x1, m.clip.right() + 1 - ox);
    for (int x = x0; x < x1; ++x) blendPixel(dst[x], src[x]);
  }
}

// The exact share of each pixel that a small convex polygon covers: every edge adds, in each
// pixel row it crosses, the signed area it leaves to its right, so that the running sum along
// a row is the coverage of each pixel.
class CoverageBox {
 public:
  static constexpr int kSide = 64;  // pixels across and down, at most
  // The edge from (xa, ya) to (xb, yb), in pixels from the top left of a box w x h pixels.
  void edge(float xa, float ya, float xb, float yb, int w, int h) {
    if (ya == yb) return;
    float dir = 1;
    if (ya > yb) {
      std::swap(xa, xb), std::swap(ya, yb);
      dir = -1;
    }
    const float dxdy = (xb - xa) / (yb - ya), right = float(w);
    const int first = int(ya), last = std::min(h, ceilOf(yb)) - 1;
    float x = xa;
    auto step = [&](int y, float dy) {
      const float next = std::clamp(x + dxdy * dy, 0.0f, right);
      across(row(y), std::min(x, next), std::max(x, next), 0.5f * (x + next), dy * dir);
      x = next;
    };
    if (first >= last) {
      step(first, yb - ya);
      return;
    }
    // The first and last rows in part, those between whole.
    step(first, float(first + 1) - ya);
    for (int y = first + 1; y < last; ++y) step(y, 1.0f);
    step(last, yb - float(last));
  }
  // Row y's changes along the row; cells 0 to w + 1 of a box w pixels across are written.
  float* row(int y) { return acc_ + size_t(y) * kStride; }

 private:
  static constexpr int kStride = kSide + 2;
  static int ceilOf(float v) {  // v >= 0
    const int i = int(v);
    return i + (float(i) < v);
  }
  // A piece of edge from x0 to x1 (0 <= x0 <= x1) over a height d (signed by the edge's way) in
  // one pixel row, mid its mean x: the area right of it, cell by cell, as changes along the row.
  static void across(float* row, float x0, float x1, float mid, float d) {
    const int i0 = int(x0);
    const float f0 = float(i0);
    // Within one cell (its right edge included), as the sides of steep segments mostly are.
    if (x1 <= f0 + 1) {
      const float part = mid - f0;
      row[i0] += d - d * part;
      row[i0 + 1] += d * part;
      return;
    }
    const int i1 = ceilOf(x1);
    const float s = 1.0f / (x1 - x0), r0 = x0 - f0, r1 = x1 - float(i1) + 1;
    const float a0 = 0.5f * s * (1 - r0) * (1 - r0), am = 0.5f * s * r1 * r1;
    row[i0] += d * a0;
    if (i1 == i0 + 2) {
      row[i0 + 1] += d * (1 - a0 - am);
    } else {
      const float a1 = s * (1.5f - r0);
      row[i0 + 1] += d * (a1 - a0);
      for (int i = i0 + 2; i < i1 - 1; ++i) row[i] += d * s;
      row[i1 - 1] += d * (1 - (a1 + float(i1 - i0 - 3) * s) - am);
    }
    row[i1] += d * am;
  }
  float acc_[size_t(kSide) * kStride] = {};
};

// A box's pixels left of the clip lie in its margin.
static_assert(CoverageBox::kSide <= SeeThrough::kPad);

// Segments stroked with a solid pen of half width h as rectangles (lengthened by h at both ends
// for square caps), each laid on the pixels by itself, as the raster painter draws lines.
class SegmentInk {
 public:
  SegmentInk(SeeThrough& ink, CoverageBox& box, const QRect& clip, double h, bool squareCaps, double alpha)
      : ink_(ink), box_(box), clip_(clip), h_(h), caps_(squareCaps ? h : 0), alpha_(float(alpha * 255)) {}

  // False (nothing inked) when the segment's box is too big for a coverage box.
  bool segment(QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), len = std::sqrt(dx * dx + dy * dy);
    // A segment of no length is a square across, as the painter draws it.
    const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0, ext = len > 0 ? caps_ : h_;
    const double ex = ux * ext, ey = uy * ext, sx = -uy * h_, sy = ux * h_;
    const double cx[4] = {a.x() - ex + sx, b.x() + ex + sx, b.x() + ex - sx, a.x() - ex - sx};
    const double cy[4] = {a.y() - ey + sy, b.y() + ey + sy, b.y() + ey - sy, a.y() - ey - sy};
    const auto [left, right] = std::minmax({cx[0], cx[1], cx[2], cx[3]});
    const auto [top, bottom] = std::minmax({cy[0], cy[1], cy[2], cy[3]});
    const int x0 = int(std::floor(left)), y0 = int(std::floor(top));
    const int x1 = int(std::ceil(right)), y1 = int(std::ceil(bottom));
    if (x1 <= clip_.left() || x0 > clip_.right() || y1 <= clip_.top() || y0 > clip_.bottom()) return true;
    const int w = x1 - x0, h = y1 - y0;
    if (w > CoverageBox::kSide || h > CoverageBox::kSide) return false;
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      box_.edge(float(cx[k] - x0), float(cy[k] - y0), float(cx[n] - x0), float(cy[n] - y0), w, h);
    }
    if (w + 2 <= kNarrow && x0 >= clip_.left() && x1 <= clip_.right() + 1 && y0 >= clip_.top() &&
        y1 <= clip_.bottom() + 1) {
      takeNarrow(x0, y0, h);
      return true;
    }
    // Cells c0 .. c1 - 1 and rows r0 .. r1 - 1 of the box lie in the clip.
    const int c0 = std::max(x0, clip_.left()) - x0, c1 = std::min(x1, clip_.right() + 1) - x0;
    const int r0 = std::max(y0, clip_.top()) - y0, r1 = std::min(y1, clip_.bottom() + 1) - y0;
    for (int r = 0; r < h; ++r) {
      float* acc = box_.row(r);
      if (r < r0 || r >= r1) {
        std::fill(acc, acc + w + 2, 0.0f);
        continue;
      }
      uint8_t* t = ink_.at(x0 + c0, y0 + r) - c0;
      float sum = 0;
      int c = 0;
      for (; c < c0; ++c) sum += std::exchange(acc[c], 0.0f);
      for (; c < c1; ++c) {
        sum += std::exchange(acc[c], 0.0f);
        // No branch: a pixel not covered keeps its byte.
        t[c] = SeeThrough::through(t[c], uint32_t(std::min(1.0f, std::abs(sum)) * alpha_ + 0.5f));
      }
      for (; c < w + 2; ++c) acc[c] = 0;
    }
    ink_.touch(QRect(QPoint(x0 + c0, y0 + r0), QPoint(x0 + c1 - 1, y0 + r1 - 1)));
    return true;
  }

 private:
  // Boxes at most this wide with their two cells of changes, the most common, go through rows of
  // one length (cells past the box hold nothing and leave their pixels as they are).
  static constexpr int kNarrow = 8;
  static_assert(kNarrow <= SeeThrough::kPad);
  // The box's coverage laid on, for a box inside the clip and at most kNarrow cells wide: a row
  // at once, its running sum as two sums of four.
  void takeNarrow(int x0, int y0, int h) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(alpha_), half = _mm_set1_ps(0.5f), none = _mm_setzero_ps();
    const __m128i full = _mm_set1_epi16(255), round = _mm_set1_epi16(0x80), zero = _mm_setzero_si128();
    auto running = [](__m128 v) {
      v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
      return _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    };
    auto cover = [&](__m128 v) {
      return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_and_ps(v, magnitude), one), scale), half));
    };
    uint8_t* line = ink_.at(x0, y0);
    for (int r = 0; r < h; ++r, line += ink_.stride()) {
      float* acc = box_.row(r);
      const __m128 a = running(_mm_loadu_ps(acc));
      const __m128 b = _mm_add_ps(running(_mm_loadu_ps(acc + 4)), _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)));
      _mm_storeu_ps(acc, none);
      _mm_storeu_ps(acc + 4, none);
      // What each pixel lets through times what it let through, / 255 rounded as SeeThrough::through.
      const __m128i pass = _mm_sub_epi16(full, _mm_packs_epi32(cover(a), cover(b)));
      const __m128i was = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero);
      __m128i m = _mm_mullo_epi16(was, pass);
      m = _mm_srli_epi16(_mm_add_epi16(m, _mm_add_epi16(_mm_srli_epi16(m, 8), round)), 8);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(m, zero));
    }
    // The box lies in the clip; the cells past it may not.
    ink_.touch(QRect(QPoint(x0, y0), QPoint(std::min(x0 + kNarrow - 1, clip_.right()), y0 + h - 1)));
  }
  SeeThrough& ink_;
  CoverageBox& box_;
  QRect clip_;
  double h_, caps_;
  float alpha_;
};

struct Place {
  int phase, ox, oy;
};

// What one thread's drawing keeps from call to call: fresh memory for every line of a big figure
// costs more than the drawing. Slot 0 is the GUI thread's; helper threads drawing side by side
// hold the others.
struct SlotBuffers {
  SeeThrough through;
  Stamped stamped;
  CoverageBox box;
  std::vector<Place> places;
  QVector<QPointF> pixels;
};

thread_local int currentSlot = 0;

SlotBuffers& buffers() {
  static std::array<SlotBuffers, kDrawSlots> all;
  return all[size_t(currentSlot)];
}

}  // namespace

StampCounts stampCounts() { return {counts.stamped.load(), counts.skipped.load(), counts.imagesMade.load()}; }

DrawSlot::DrawSlot(int slot) : previous_(currentSlot) { currentSlot = std::clamp(slot, 0, kDrawSlots - 1); }
DrawSlot::~DrawSlot() { currentSlot = previous_; }

QVector<QPointF>& drawPixels() { return buffers().pixels; }

void layOver(uint32_t* dst, uint32_t* src, int n) {
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s4, _mm_setzero_si128())) == 0xFFFF) continue;
    blend4(dst + x, src + x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(src + x), _mm_setzero_si128());
  }
  for (; x < n; ++x) {
    blendPixel(dst[x], src[x]);
    src[x] = 0;
  }
}

bool stampMarkers(QPainter* p, const QVector<QPointF>& points, QChar marker, double size, const QPen& pen,
                  const QBrush& brush, const MarkerPainter& paint) {
  DeviceMap m;
  if (!deviceMapOf(p, m)) return false;
  const bool hasPen = pen.style() != Qt::NoPen && pen.color().alpha() > 0;
  const bool hasBrush = brush.style() != Qt::NoBrush && brush.color().alpha() > 0;
  if (!hasPen && !hasBrush) return true;
  // Only solid pens and brushes look the same at every offset.
  if ((hasPen && pen.style() != Qt::SolidLine) || (hasBrush && brush.style() != Qt::SolidPattern)) return false;
  const StampKey key{marker, size, hasPen ? pen.widthF() : 0, m.scale, hasPen ? pen.color().rgba() : 0u,
                     hasBrush ? brush.color().rgba() : 0u, hasPen, hasBrush};
  const std::shared_ptr<const Atlas> held = atlasFor(key, pen, brush, m.dpr, paint);
  const Atlas& a = *held;
  // Markers too big to copy cheaply are better painted.
  if (a.cell > 160) return false;
  const QColor colour = hasPen ? pen.color() : brush.color();
  const bool oneColour = !hasPen || !hasBrush || pen.color() == brush.color();

  SlotBuffers& own = buffers();
  std::vector<Place>& places = own.places;
  places.resize(size_t(points.size()));
  size_t kept = 0, inside = 0;
  // Centres farther out than a marker's reach draw nothing.
  const QRect reach = m.clip.adjusted(-a.cell, -a.cell, a.cell, a.cell);
  Stamped& seen = own.stamped.over(reach);
  const double sx = m.t.m11() * m.dpr * kPhases, dx = m.t.dx() * m.dpr * kPhases;
  const double sy = m.t.m22() * m.dpr * kPhases, dy = m.t.dy() * m.dpr * kPhases;
  const double left = double(reach.left()) * kPhases, right = double(reach.right() + 1) * kPhases;
  const double top = double(reach.top()) * kPhases, bottom = double(reach.bottom() + 1) * kPhases;
  for (const QPointF& pt : points) {
    const double fx = pt.x() * sx + dx, fy = pt.y() * sy + dy;
    // Also false for NaN.
    if (!(fx >= left && fx < right && fy >= top && fy < bottom)) continue;
    ++inside;
    int qx = int(fx), qy = int(fy);
    if (fx < qx) --qx;
    if (fy < qy) --qy;
    // Floor division by the four phases, for negative positions too.
    const int ix = qx >> 2, iy = qy >> 2;
    const int phase = (qy & 3) * kPhases + (qx & 3);
    // Written in any case, kept only when new.
    places[kept] = {phase, ix - a.radius, iy - a.radius};
    kept += seen.insert(ix, iy, phase);
  }
  places.resize(kept);
  counts.skipped += (long long)(inside - kept);
  counts.stamped += (long long)kept;
  if (m.image && oneColour && a.coverStride && !m.clip.isEmpty()) {
    SeeThrough& through = own.through.over(m.clip);
    for (const Place& pl : places) through.stamp(a, pl.phase, pl.ox, pl.oy);
    through.blendOnto(m, colour.rgb());
    return true;
  }
  if (m.image) {
    for (const Place& pl : places) blitStamp(m, a, pl.phase, pl.ox, pl.oy);
    return true;
  }
  p->save();
  p->resetTransform();
  for (const Place& pl : places) {
    const QRectF source((pl.phase % kPhases) * a.cell, (pl.phase / kPhases) * a.cell, a.cell, a.cell);
    p->drawImage(QPointF(pl.ox / m.dpr, pl.oy / m.dpr), a.image, source);
  }
  p->restore();
  return true;
}

bool strokeSegments(QPainter* p, const QVector<QPointF>& points) {
  const QPen pen = p->pen();
  const Qt::PenCapStyle cap = pen.capStyle();
  // Other pens take other ways through the raster painter: 1-pixel and cosmetic pens its
  // cosmetic lines, round caps its general stroker.
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.isCosmetic() ||
      qFuzzyCompare(pen.widthF(), 1.0) || (cap != Qt::SquareCap && cap != Qt::FlatCap) ||
      !p->testRenderHint(QPainter::Antialiasing))
    return false;
  DeviceMap m;
  if (!deviceMapOf(p, m) || !m.image) return false;
  const double width = pen.widthF() * m.scale;
  if (!(width > 1) || width > CoverageBox::kSide / 2) return false;
  if (m.clip.isEmpty() || pen.color().alpha() == 0) return true;
  SlotBuffers& own = buffers();
  SeeThrough& ink = own.through.over(m.clip);
  SegmentInk segments(ink, own.box, m.clip, width / 2, cap == Qt::SquareCap, pen.color().alphaF());
  const double sx = m.t.m11() * m.dpr, dx = m.t.dx() * m.dpr, sy = m.t.m22() * m.dpr, dy = m.t.dy() * m.dpr;
  auto device = [&](const QPointF& q) { return QPointF(q.x() * sx + dx, q.y() * sy + dy); };
  auto gap = [](const QPointF& q) { return qIsNaN(q.x()) || qIsNaN(q.y()); };
  // Segments too long for a coverage box go to the painter: laid on by itself, a segment's
  // order among the others does not change the pixels.
  std::vector<QLineF> painted;
  for (qsizetype i = 1; i < points.size(); ++i) {
    if (gap(points[i - 1]) || gap(points[i])) continue;
    if (!segments.segment(device(points[i - 1]), device(points[i]))) painted.emplace_back(points[i - 1], points[i]);
  }
  ink.blendOnto(m, pen.color().rgb());
  for (const QLineF& l : painted) p->drawLine(l);
  return true;
}

}  // namespace kv
