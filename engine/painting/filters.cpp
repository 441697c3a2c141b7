// Pixel kernels over Cairo image surfaces: blur, perspective warp, colour matrix, colour filters.
#include "engine/painting/cairo_detail.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvik::engine::detail {

namespace {

std::vector<int> boxesForGauss(double sigma, int n) {
  const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  const int m = int(std::lround(mIdeal));
  std::vector<int> radii;
  for (int i = 0; i < n; ++i) radii.push_back(((i < m ? wl : wu) - 1) / 2);
  return radii;
}

// One box pass down the columns for the row `out`: every byte of the row at once.
void boxColumnsStep(std::uint32_t* __restrict sum, std::uint8_t* __restrict out, const std::uint8_t* __restrict enter,
                    const std::uint8_t* __restrict leave, std::size_t bytes, std::uint32_t scale) {
  for (std::size_t k = 0; k < bytes; ++k) {
    out[k] = std::uint8_t((sum[k] * scale + (1u << 23)) >> 24);
    sum[k] = sum[k] + enter[k] - leave[k];
  }
}

// Box passes of the given radii down the columns of an image, a row at a time, keeping one
// running sum per byte of a row, so that every pass reads and writes memory in order. A
// sum is at most 255 × (2r + 1) and the scale 2^24 / (2r + 1), so the weighted sum stays
// below 2^32.
void boxColumns(std::uint8_t* data, std::size_t rowBytes, int h, std::size_t stride, const std::vector<int>& radii,
                bool clamp) {
  std::vector<std::uint8_t> source(rowBytes * std::size_t(h));
  std::vector<std::uint8_t> zero(rowBytes, 0);
  std::vector<std::uint32_t> sum(rowBytes);
  for (int radius : radii) {
    if (radius <= 0) continue;
    for (int y = 0; y < h; ++y) {
      std::memcpy(source.data() + rowBytes * std::size_t(y), data + stride * std::size_t(y), rowBytes);
    }
    auto rowAt = [&](int y) -> const std::uint8_t* {
      if (y < 0) return clamp ? source.data() : zero.data();
      if (y >= h) return clamp ? source.data() + rowBytes * std::size_t(h - 1) : zero.data();
      return source.data() + rowBytes * std::size_t(y);
    };
    const std::uint32_t scale = (1u << 24) / std::uint32_t(2 * radius + 1);
    std::fill(sum.begin(), sum.end(), 0u);
    for (int i = -radius; i <= radius; ++i) {
      const std::uint8_t* in = rowAt(i);
      for (std::size_t k = 0; k < rowBytes; ++k) sum[k] += in[k];
    }
    for (int y = 0; y < h; ++y) {
      boxColumnsStep(sum.data(), data + stride * std::size_t(y), rowAt(y + radius + 1), rowAt(y - radius), rowBytes,
                     scale);
    }
  }
}

// Swaps rows and columns of a w × h image of `Channels`-byte pixels.
template <int Channels>
void transpose(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src + srcStride * std::size_t(y);
    for (int x = 0; x < w; ++x) std::memcpy(dst + dstStride * std::size_t(x) + std::size_t(y) * Channels, in + x * Channels, Channels);
  }
}

// Three box passes per axis approximate a gaussian. The passes along rows run down the
// columns of the transposed image, where they read memory in order as the others do.
void blurDirect(std::uint8_t* data, int w, int h, int stride, int channels, double sx, double sy, bool clamp,
                int keepLeft, int keepRight) {
  if (sx > 0) {
    const std::vector<int> radii = boxesForGauss(sx, 3);
    if (std::any_of(radii.begin(), radii.end(), [](int r) { return r > 0; })) {
      const std::size_t turnedStride = std::size_t(h) * channels;
      std::vector<std::uint8_t> turned(turnedStride * std::size_t(w));
      auto turn = channels == 4 ? &transpose<4> : &transpose<1>;
      turn(data, std::size_t(stride), turned.data(), turnedStride, w, h);
      boxColumns(turned.data(), turnedStride, w, turnedStride, radii, clamp);
      turn(turned.data(), turnedStride, data, std::size_t(stride), h, w);
    }
  }
  // The passes down the columns only where the caller keeps the result.
  const int left = std::clamp(keepLeft, 0, w), right = std::clamp(keepRight, left, w);
  if (sy > 0 && right > left) {
    boxColumns(data + std::size_t(left) * channels, std::size_t(right - left) * channels, h, std::size_t(stride),
               boxesForGauss(sy, 3), clamp);
  }
}

}  // namespace

namespace projection_detail {

// Two channels a word, 16 bits apart: red and blue, or alpha and green.
inline std::uint32_t blendTwo(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11, std::uint32_t fx,
                              std::uint32_t fy) {
  // Along x in 16-bit lanes (a weighted channel stays below 2^16), then along y in 32-bit
  // lanes of a 64-bit word (below 2^24): the same sums as one bilinear weight per pixel.
  const std::uint32_t top = p00 * (256 - fx) + p10 * fx;
  const std::uint32_t bottom = p01 * (256 - fx) + p11 * fx;
  auto spread = [](std::uint32_t v) { return std::uint64_t(v & 0xFFFF) | (std::uint64_t(v >> 16) << 32); };
  const std::uint64_t mixed = spread(top) * (256 - fy) + spread(bottom) * fy + 0x0000800000008000ull;
  return std::uint32_t((mixed >> 16) & 255) | (std::uint32_t((mixed >> 48) & 255) << 16);
}

inline std::uint32_t bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11, std::uint32_t fx,
                              std::uint32_t fy) {
  constexpr std::uint32_t kRB = 0x00FF00FF;
  return blendTwo(p00 & kRB, p10 & kRB, p01 & kRB, p11 & kRB, fx, fy) |
         (blendTwo((p00 >> 8) & kRB, (p10 >> 8) & kRB, (p01 >> 8) & kRB, (p11 >> 8) & kRB, fx, fy) << 8);
}

#if defined(__SSE2__)
// The same blend of the pixels at row[0], row[1], next[0] and next[1]: along x in 16-bit
// multiply-adds, along y in floats, which hold every sum exactly (all stay below 2^24).
inline std::uint32_t bilinearAt(const std::uint32_t* row, const std::uint32_t* next, std::uint32_t fx, std::uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wx = _mm_set1_epi32(int((fx << 16) | (256 - fx)));
  // The channels of the left and the right pixel side by side, as 16-bit lanes.
  auto pairs = [&](__m128i two) { return _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero); };
  const __m128 top = _mm_cvtepi32_ps(_mm_madd_epi16(pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row))), wx));
  const __m128 bottom =
      _mm_cvtepi32_ps(_mm_madd_epi16(pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(next))), wx));
  const __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(float(256 - fy))),
                                             _mm_mul_ps(bottom, _mm_set1_ps(float(fy)))),
                                  _mm_set1_ps(32768.0f));
  const __m128i result = _mm_cvttps_epi32(_mm_mul_ps(mixed, _mm_set1_ps(1.0f / 65536)));
  const __m128i packed = _mm_packs_epi32(result, result);
  return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
}
#else
inline std::uint32_t bilinearAt(const std::uint32_t* row, const std::uint32_t* next, std::uint32_t fx, std::uint32_t fy) {
  return bilinear(row[0], row[1], next[0], next[1], fx, fy);
}
#endif

}  // namespace projection_detail

// Pixman's general projective path costs about four times as much as this one and returns
// stray source pixels for a few positions outside `src`.
void projectBilinear(cairo_surface_t* src, cairo_surface_t* dst, const std::array<double, 9>& h) {
  using namespace projection_detail;
  const int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  const int dw = cairo_image_surface_get_width(dst), dh = cairo_image_surface_get_height(dst);
  const int sstride = cairo_image_surface_get_stride(src), dstride = cairo_image_surface_get_stride(dst);
  const unsigned char* sdata = cairo_image_surface_get_data(src);
  unsigned char* ddata = cairo_image_surface_get_data(dst);
  auto at = [&](int x, int y) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return reinterpret_cast<const std::uint32_t*>(sdata + std::ptrdiff_t(y) * sstride)[x];
  };
  // A source position in 16.16 fixed point: the pixel left of or above it and the 8-bit
  // weight of the next one.
  auto sample = [&](std::int32_t fxp, std::int32_t fyp) -> std::uint32_t {
    const int x0 = fxp >> 16, y0 = fyp >> 16;
    const std::uint32_t fx = std::uint32_t(fxp >> 8) & 255, fy = std::uint32_t(fyp >> 8) & 255;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < sw && y0 + 1 < sh) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(sdata + std::ptrdiff_t(y0) * sstride) + x0;
      const auto* next = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(row) + sstride);
      return bilinearAt(row, next, fx, fy);
    }
    return bilinear(at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx, fy);
  };
  // Positions lie above -1 and below the source's size (at most 8192), so v + 1 in 16.16
  // fits 31 bits, and truncating it floors it.
  auto fixed = [](double v) { return std::int32_t((v + 1) * 65536) - 65536; };
  std::vector<std::int32_t> columns(std::size_t(std::max(dw, 0))), rows(columns.size());
  for (int y = 0; y < dh; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(ddata + std::ptrdiff_t(y) * dstride);
    const double py = y + 0.5;
    const double X0 = h[0] * 0.5 + h[1] * py + h[2];
    const double Y0 = h[3] * 0.5 + h[4] * py + h[5];
    const double W0 = h[6] * 0.5 + h[7] * py + h[8];
    double lo = 0, hi = dw;
    auto keep = [&](double p, double q) {  // p + q x > 0
      if (q > 0) {
        lo = std::max(lo, -p / q);
      } else if (q < 0) {
        hi = std::min(hi, -p / q);
      } else if (!(p > 0)) {
        hi = lo - 1;
      }
    };
    keep(W0, h[6]);
    keep(X0 + 0.5 * W0, h[0] + 0.5 * h[6]);
    keep((sw + 0.5) * W0 - X0, (sw + 0.5) * h[6] - h[0]);
    keep(Y0 + 0.5 * W0, h[3] + 0.5 * h[6]);
    keep((sh + 0.5) * W0 - Y0, (sh + 0.5) * h[6] - h[3]);
    if (!(hi > lo)) continue;
    const int first = std::max(0, int(lo) - 1), last = std::min(dw, int(hi) + 2);
    // Pixels near the ends of the run may map outside the source or behind the eye and are
    // checked one by one; between them the bounds above hold.
    const int inFirst = std::min(last, first + 3), inLast = std::max(inFirst, last - 3);
    auto exact = [&](int x) -> std::uint32_t {
      const double X = X0 + h[0] * x, Y = Y0 + h[3] * x, W = W0 + h[6] * x;
      if (!(W > 1e-12)) return 0;
      const double r = 1 / W;
      const double sx = X * r - 0.5, sy = Y * r - 0.5;
      if (!(sx > -1 && sy > -1 && sx < sw && sy < sh)) return 0;
      return sample(fixed(sx), fixed(sy));
    };
    for (int x = first; x < inFirst; ++x) out[x] = exact(x);
    // All positions of the row first, then all samples: the divisions of one pass overlap
    // instead of each waiting for the pixel before it.
    for (int x = inFirst; x < inLast; ++x) {
      const double r = 1 / (W0 + h[6] * x);
      columns[x] = fixed((X0 + h[0] * x) * r - 0.5);
      rows[x] = fixed((Y0 + h[3] * x) * r - 0.5);
    }
    for (int x = inFirst; x < inLast; ++x) out[x] = sample(columns[x], rows[x]);
    for (int x = inLast; x < last; ++x) out[x] = exact(x);
  }
}

void blurSurface(cairo_surface_t* surface, double sigmaX, double sigmaY, bool clampEdges, int keepLeft,
                 int keepRight) {
  if (!(sigmaX > 0) && !(sigmaY > 0)) return;
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const int channels = format == CAIRO_FORMAT_A8 ? 1 : 4;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  if (w <= 0 || h <= 0) return;
  const double sigma = std::max(sigmaX, sigmaY);
  if (sigma > 6 && w > 16 && h > 16) {
    // Large blurs: blur a smaller copy and scale it back; the loss of detail is below
    // what the blur removes anyway.
    const int factor = sigma > 24 ? 4 : 2;
    const int sw = std::max(1, (w + factor - 1) / factor), sh = std::max(1, (h + factor - 1) / factor);
    cairo_surface_t* small = cairo_image_surface_create(format, sw, sh);
    cairo_t* cr = cairo_create(small);
    cairo_scale(cr, 1.0 / factor, 1.0 / factor);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(small);
    blurDirect(cairo_image_surface_get_data(small), sw, sh, cairo_image_surface_get_stride(small), channels,
               sigmaX / factor, sigmaY / factor, clampEdges, 0, sw);
    cairo_surface_mark_dirty(small);
    cr = cairo_create(surface);
    cairo_scale(cr, factor, factor);
    cairo_set_source_surface(cr, small, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(small);
    return;
  }
  blurDirect(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface), channels, sigmaX,
             sigmaY, clampEdges, keepLeft, keepRight);
  cairo_surface_mark_dirty(surface);
}

void applyColorMatrix(cairo_surface_t* surface, const ColorMatrix& m) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const double a = double(p >> 24);
      double r = 0, g = 0, b = 0;
      if (a > 0) {
        r = ((p >> 16) & 0xff) * 255.0 / a;
        g = ((p >> 8) & 0xff) * 255.0 / a;
        b = (p & 0xff) * 255.0 / a;
      }
      auto ch = [&](int row) {
        return std::clamp(m[row * 5] * r + m[row * 5 + 1] * g + m[row * 5 + 2] * b + m[row * 5 + 3] * a + m[row * 5 + 4],
                          0.0, 255.0);
      };
      const double na = ch(3);
      const double f = na / 255.0;
      row[x] = (std::uint32_t(std::lround(na)) << 24) | (std::uint32_t(std::lround(ch(0) * f)) << 16) |
               (std::uint32_t(std::lround(ch(1) * f)) << 8) | std::uint32_t(std::lround(ch(2) * f));
    }
  }
  cairo_surface_mark_dirty(surface);
}

void applyColorFilter(cairo_surface_t* surface, const ColorFilter& filter) {
  if (filter.kind == ColorFilter::Kind::matrix) {
    applyColorMatrix(surface, filter.matrix);
    return;
  }
  cairo_t* cr = cairo_create(surface);
  setSourceColor(cr, filter.color);
  cairo_operator_t op = toCairoOperator(filter.blendMode);
  // The filter colour is the source, the pixels the destination.
  switch (filter.blendMode) {
    case BlendMode::srcIn: op = CAIRO_OPERATOR_IN; break;
    case BlendMode::dstIn: op = CAIRO_OPERATOR_DEST_IN; break;
    case BlendMode::srcATop: op = CAIRO_OPERATOR_ATOP; break;
    default: break;
  }
  cairo_set_operator(cr, op);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

cairo_operator_t toCairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::dst: return CAIRO_OPERATOR_DEST;
    case BlendMode::srcOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::dstOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::srcIn: return CAIRO_OPERATOR_IN;
    case BlendMode::dstIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::srcOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::dstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::srcATop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::dstATop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xorMode: return CAIRO_OPERATOR_XOR;
    case BlendMode::plus: return CAIRO_OPERATOR_ADD;
    case BlendMode::modulate:
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  return CAIRO_OPERATOR_OVER;
}

void setSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

}  // namespace tarvik::engine::detail
