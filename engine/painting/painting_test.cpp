#include "engine/painting/cairo_detail.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/image_loading.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/painting/rasterizer.hpp"
#include "engine/painting/text_layout.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

std::uint32_t pixelAfter(int w, int h, const std::function<void(Canvas&)>& draw, int x, int y) {
  Canvas c;
  draw(c);
  RasterSurface s(w, h);
  Rasterizer r(s);
  r.drawPicture(c.endRecording());
  return s.pixel(x, y);
}

TEST(PathMetrics, MeasuresLinesAndCurvesAndExtractsPieces) {
  Path p;
  p.addRect(Rect::fromLTWH(0, 0, 30, 10));
  PathMetrics rect(p);
  ASSERT_EQ(rect.contours().size(), 1u);
  EXPECT_NEAR(rect.contours()[0].length(), 80, 1e-9);
  EXPECT_TRUE(rect.contours()[0].isClosed());
  auto t = rect.contours()[0].getTangentForOffset(35);  // 5 down the right side
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->position.dx, 30, 1e-9);
  EXPECT_NEAR(t->position.dy, 5, 1e-9);
  EXPECT_NEAR(t->vector.dy, 1, 1e-9);

  Path circle;
  circle.addOval(Rect::fromCircle({0, 0}, 10));
  PathMetrics c(circle);
  EXPECT_NEAR(c.contours()[0].length(), 2 * std::numbers::pi * 10, 0.05);
  const Path half = c.contours()[0].extractPath(0, c.contours()[0].length() / 2);
  EXPECT_NEAR(PathMetrics(half).contours()[0].length(), std::numbers::pi * 10, 0.05);
}

TEST(Path, ContainsUsesTheFillRule) {
  Path p;
  p.addRect(Rect::fromLTWH(0, 0, 100, 100));
  p.addRect(Rect::fromLTWH(25, 25, 50, 50));
  EXPECT_TRUE(p.contains({50, 50}));
  p.setFillType(PathFillType::evenOdd);
  EXPECT_FALSE(p.contains({50, 50}));
  EXPECT_TRUE(p.contains({10, 10}));
}

TEST(Canvas, FillsStrokesAndClipsAntiAliased) {
  EXPECT_EQ(pixelAfter(20, 20, [](Canvas& c) { c.drawRect(Rect::fromLTWH(5, 5, 10, 10), Paint::fill(Color(0xFFFF0000))); }, 10, 10),
            0xFFFF0000u);
  // A clip to a circle keeps the corner of a full fill out.
  EXPECT_EQ(pixelAfter(20, 20, [](Canvas& c) {
              Path circle;
              circle.addOval(Rect::fromLTWH(0, 0, 20, 20));
              c.clipPath(circle);
              c.drawPaint(Paint::fill(Color(0xFF00FF00)));
            }, 0, 0),
            0u);
  // Anti-aliased edge: a half-covered pixel is half transparent.
  const std::uint32_t edge =
      pixelAfter(20, 20, [](Canvas& c) { c.drawRect(Rect::fromLTWH(0, 0, 10.5, 20), Paint::fill(Color(0xFF0000FF))); }, 10, 5);
  EXPECT_NEAR(double(edge >> 24), 128, 3);
}

TEST(Canvas, PerspectiveTransformProjectsContent) {
  // A square under perspective: its far edge is drawn shorter than its near edge.
  Canvas c;
  Matrix4 m = Matrix4::translationValues(50, 50);
  m.setEntry(3, 0, 0.004);
  c.save();
  c.transform(m);
  c.drawRect(Rect::fromLTWH(0, -40, 80, 80), Paint::fill(Color(0xFF000000)));
  c.restore();
  RasterSurface s(200, 100);
  Rasterizer r(s);
  r.drawPicture(c.endRecording());
  auto columnHeight = [&](int x) {
    int n = 0;
    for (int y = 0; y < 100; ++y) n += (s.pixel(x, y) >> 24) > 128 ? 1 : 0;
    return n;
  };
  // Device x = (x + 50) / (1 + 0.004 x): the square ends near x = 98.
  EXPECT_GT(columnHeight(55), columnHeight(95) + 10);
  EXPECT_GT(columnHeight(95), 0);
  EXPECT_EQ(columnHeight(105), 0);
}

TEST(Canvas, APerspectiveScopeClosesWithTheRestoreOfItsSave) {
  // What follows a projected drawing in the same picture keeps the transforms around it.
  Canvas c;
  Matrix4 m = Matrix4::translationValues(10, 10);
  m.setEntry(3, 0, 0.004);
  c.save();
  c.translate(100, 0);
  c.save();
  c.transform(m);
  c.drawRect(Rect::fromLTWH(0, 0, 20, 20), Paint::fill(Color(0xFF000000)));
  c.restore();
  c.drawRect(Rect::fromLTWH(0, 60, 10, 10), Paint::fill(Color(0xFF0000FF)));
  c.restore();
  c.drawRect(Rect::fromLTWH(0, 80, 10, 10), Paint::fill(Color(0xFFFF0000)));
  RasterSurface s(200, 100);
  Rasterizer r(s);
  r.drawPicture(c.endRecording());
  EXPECT_EQ(r.saveCount(), 0);
  EXPECT_GT(s.pixel(115, 15) >> 24, 128u);      // the projected square, under the translation
  EXPECT_EQ(s.pixel(105, 65), 0xFF0000FFu);     // inside the outer save: still translated
  EXPECT_EQ(s.pixel(5, 85), 0xFFFF0000u);       // after it: not translated
  EXPECT_EQ(s.pixel(105, 85), 0u);
}

TEST(Canvas, APlaneTurnedInDepthIsDrawnWhereItsMatrixProjectsIt) {
  // A card turned about its vertical axis under perspective, as a fold panel is: z feeds
  // x and w, so each device pixel must read the point of the card that projects onto it,
  // also when the card is drawn coarser than the screen before it is projected.
  Matrix4 perspective;
  perspective.setEntry(3, 2, -1.0 / 300);
  const Matrix4 m = Matrix4::translationValues(60, 60) * perspective * Matrix4::rotationY(0.8);
  for (const double resolution : {0.0, 0.5}) {
    SCOPED_TRACE(resolution);
    Canvas c;
    c.save();
    c.transform(m, resolution);
    c.drawRect(Rect::fromLTWH(0, -30, 40, 60), Paint::fill(Color(0xFFFF0000)));
    c.drawRect(Rect::fromLTWH(40, -30, 40, 60), Paint::fill(Color(0xFF0000FF)));
    c.restore();
    RasterSurface s(200, 120);
    Rasterizer r(s);
    r.drawPicture(c.endRecording());
    for (const auto& [x, want] : {std::pair{8.0, 0xFFFF0000u}, {30.0, 0xFFFF0000u}, {50.0, 0xFF0000FFu},
                                  {72.0, 0xFF0000FFu}, {92.0, 0u}}) {
      SCOPED_TRACE(x);
      for (const double y : {-20.0, 0.0, 20.0}) {
        const Offset at = m.transformPoint({x, y});
        EXPECT_EQ(s.pixel(int(at.dx), int(at.dy)), want) << "device " << at.dx << ", " << at.dy;
      }
    }
  }
}

// A 20 × 20 document with one bar along the top of its left half, or of its right half.
Svg barDocument(bool left) {
  return Svg::fromString(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)") +
                         (left ? R"(<rect x="0" y="0" width="10" height="5"/>)" : R"(<rect x="10" y="0" width="10" height="5"/>)") +
                         "</svg>");
}

TEST(Canvas, TintedSvgsTurnAboutTheirCentreAndLeaveTheRestAlone) {
  // The bar (top left, unturned) as seen after each turn, from the box's centre at (30, 30).
  struct Case {
    double turns;
    Offset bar;
  };
  const Svg svg = barDocument(true);
  for (const Case& c : {Case{0, {-5, -7}}, Case{0.25, {7, -5}}, Case{0.5, {5, 7}}, Case{0.75, {-7, 5}}, Case{0.1, {0.5, -8.5}}}) {
    Canvas canvas;
    canvas.drawRect(Rect::fromLTWH(0, 0, 60, 60), Paint::fill(Color(0xFFFFFFFF)));
    canvas.save();
    canvas.translate(30, 30);
    canvas.rotate(c.turns * 2 * std::numbers::pi);
    canvas.drawSvg(svg, Rect::fromLTWH(-10, -10, 20, 20), Color(0xFFFF0000));
    canvas.restore();
    canvas.drawRect(Rect::fromLTWH(0, 0, 4, 4), Paint::fill(Color(0xFF0000FF)));
    RasterSurface s(60, 60);
    Rasterizer r(s);
    r.drawPicture(canvas.endRecording());
    const auto at = [&](Offset o) { return s.pixel(int(30 + o.dx), int(30 + o.dy)); };
    EXPECT_EQ(at(c.bar), 0xFFFF0000u) << c.turns;
    EXPECT_EQ(at(-c.bar), 0xFFFFFFFFu) << c.turns;      // the far side of the box
    EXPECT_EQ(s.pixel(55, 55), 0xFFFFFFFFu) << c.turns;  // outside it
    EXPECT_EQ(s.pixel(2, 2), 0xFF0000FFu) << c.turns;    // drawn afterwards, unturned and unclipped
  }
}

TEST(Canvas, EachSvgShowsItsOwnPixelsAfterAnotherWasFreed) {
  // Documents made one after the other, each freed before the next: none shows another's
  // cached pixels, turned or not.
  for (int i = 0; i < 6; ++i) {
    const bool left = i % 2 == 0;
    const double turns = i < 2 ? 0 : 0.25;
    Canvas canvas;
    canvas.save();
    canvas.translate(10, 10);
    canvas.rotate(turns * 2 * std::numbers::pi);
    canvas.drawSvg(barDocument(left), Rect::fromLTWH(-10, -10, 20, 20), Color(0xFF00FF00));
    canvas.restore();
    RasterSurface s(20, 20);
    Rasterizer r(s);
    r.drawPicture(canvas.endRecording());
    // Unturned the bar lies at the top; a quarter turn brings it to the right edge.
    const Offset bar = turns == 0 ? Offset{left ? 5.0 : 15.0, 2} : Offset{17, left ? 5.0 : 15.0};
    EXPECT_EQ(s.pixel(int(bar.dx), int(bar.dy)), 0xFF00FF00u) << i;
  }
}

TEST(Canvas, SweepGradientFollowsTheAngle) {
  auto at = [](int x, int y) {
    return pixelAfter(40, 40, [](Canvas& c) {
      Paint p;
      p.shader = Shader::sweep({20, 20}, {Color(0xFFFF0000), Color(0xFF0000FF)});
      c.drawRect(Rect::fromLTWH(0, 0, 40, 40), p);
    }, x, y);
  };
  // Just below the start angle (pointing right, clockwise): red; a quarter later: mixed.
  const std::uint32_t start = at(38, 21), quarter = at(20, 38);
  EXPECT_GT(int((start >> 16) & 0xff), 200);
  EXPECT_GT(int(quarter & 0xff), 40);
  EXPECT_GT(int((quarter >> 16) & 0xff), 120);
}

TEST(Canvas, OuterAndInsetShadowsFallOffSmoothly) {
  const RRect box = RRect::fromRectAndRadius(Rect::fromLTWH(20, 20, 60, 60), Radius::circular(8));
  auto alphaAt = [&](bool inset, int x, int y) {
    return int(pixelAfter(100, 100, [&](Canvas& c) {
      c.drawShadow(box, ShadowSpec{Color(0xFF000000), {0, 0}, 4, 0, inset});
    }, x, y) >> 24);
  };
  EXPECT_GT(alphaAt(false, 50, 50), 250);       // under the box
  const int near = alphaAt(false, 50, 18), far = alphaAt(false, 50, 10);
  EXPECT_GT(near, far);                          // fades with distance
  EXPECT_GT(far, 0);
  EXPECT_EQ(alphaAt(false, 50, 2), 0);
  EXPECT_GT(alphaAt(true, 50, 21), alphaAt(true, 50, 30));  // inset: darkest at the edge
  EXPECT_EQ(alphaAt(true, 50, 10), 0);                      // nothing outside the box
}

// A blurred shape's mask is kept by what makes it: the same shape moved by whole pixels or
// repainted through a damage clip reuses it and paints exactly what a fresh mask paints;
// moved by part of a pixel or stroked wider, it gets a new mask.
// The blur's box passes against a plain sliding sum along each line, sample by sample.
TEST(Canvas, BlurMatchesBoxPassesTakenSampleBySample) {
  auto boxes = [](double sigma) {
    const double wIdeal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int m = int(std::lround((12 * sigma * sigma - 3 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4)));
    std::vector<int> radii;
    for (int i = 0; i < 3; ++i) radii.push_back(((i < m ? wl : wl + 2) - 1) / 2);
    return radii;
  };
  // One pass over `count` samples at `at(i)`.
  auto pass = [](auto at, int count, int r, bool clamp) {
    std::vector<std::uint8_t> in(count);
    for (int i = 0; i < count; ++i) in[i] = at(i);
    auto sample = [&](int i) -> std::uint32_t {
      if (i < 0) return clamp ? in[0] : 0;
      if (i >= count) return clamp ? in[count - 1] : 0;
      return in[i];
    };
    const std::uint32_t scale = (1u << 24) / std::uint32_t(2 * r + 1);
    std::uint32_t sum = 0;
    for (int i = -r; i <= r; ++i) sum += sample(i);
    for (int i = 0; i < count; ++i) {
      at(i) = std::uint8_t((std::uint64_t(sum) * scale + (1u << 23)) >> 24);
      sum += sample(i + r + 1);
      sum -= sample(i - r);
    }
  };
  struct Case {
    cairo_format_t format;
    int w, h;
    double sx, sy;
    bool clamp;
  };
  for (const Case& c : {Case{CAIRO_FORMAT_ARGB32, 37, 23, 2.5, 4, false}, Case{CAIRO_FORMAT_ARGB32, 19, 41, 5.9, 0, true},
                        Case{CAIRO_FORMAT_A8, 13, 9, 0, 3.2, false}, Case{CAIRO_FORMAT_ARGB32, 5, 4, 5, 5, true},
                        Case{CAIRO_FORMAT_A8, 6, 30, 5.5, 1, true}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " sigma " << c.sx << "," << c.sy << " clamp " << c.clamp);
    const int channels = c.format == CAIRO_FORMAT_A8 ? 1 : 4;
    cairo_surface_t* surface = cairo_image_surface_create(c.format, c.w, c.h);
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    std::srand(7);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w * channels; ++x) data[y * stride + x] = std::uint8_t(std::rand() % 256);
    cairo_surface_mark_dirty(surface);
    std::vector<std::uint8_t> want(data, data + std::size_t(stride) * c.h);
    // The same blur asked to be right only in the middle columns, as under a narrow clip.
    cairo_surface_t* part = cairo_image_surface_create(c.format, c.w, c.h);
    cairo_surface_flush(part);
    std::copy(want.begin(), want.end(), cairo_image_surface_get_data(part));
    cairo_surface_mark_dirty(part);
    const int keepLeft = c.w / 3, keepRight = std::max(keepLeft + 1, 2 * c.w / 3);
    if (c.sx > 0)
      for (int r : boxes(c.sx))
        for (int y = 0; y < c.h; ++y)
          for (int ch = 0; ch < channels; ++ch)
            if (r > 0) pass([&](int i) -> std::uint8_t& { return want[y * stride + i * channels + ch]; }, c.w, r, c.clamp);
    if (c.sy > 0)
      for (int r : boxes(c.sy))
        for (int x = 0; x < c.w; ++x)
          for (int ch = 0; ch < channels; ++ch)
            if (r > 0) pass([&](int i) -> std::uint8_t& { return want[i * stride + x * channels + ch]; }, c.h, r, c.clamp);
    detail::blurSurface(surface, c.sx, c.sy, c.clamp);
    cairo_surface_flush(surface);
    data = cairo_image_surface_get_data(surface);
    int differing = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w * channels; ++x) differing += data[y * stride + x] != want[y * stride + x];
    EXPECT_EQ(differing, 0);
    detail::blurSurface(part, c.sx, c.sy, c.clamp, keepLeft, keepRight);
    cairo_surface_flush(part);
    const std::uint8_t* kept = cairo_image_surface_get_data(part);
    differing = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = keepLeft * channels; x < keepRight * channels; ++x) differing += kept[y * stride + x] != want[y * stride + x];
    EXPECT_EQ(differing, 0) << "in the kept columns";
    cairo_surface_destroy(part);
    cairo_surface_destroy(surface);
  }
}

TEST(Canvas, BlurredShapesReuseTheirMaskOnlyWhenItWouldBeTheSame) {
  struct Draw {
    Offset shift{};
    double strokeWidth = 0;  // 0: fill
    std::optional<Rect> clip{};
  };
  struct Painted {
    std::unique_ptr<RasterSurface> surface;
    std::uint64_t maskRuns;
  };
  auto paint = [](const Draw& d) {
    Paint p = d.strokeWidth > 0 ? Paint::stroke(Color(0xFF2060C0), d.strokeWidth) : Paint::fill(Color(0xFF2060C0));
    p.maskFilter = MaskFilter::blur(BlurStyle::normal, 4.3);
    Canvas c;
    c.drawRRect(RRect::fromRectAndRadius(Rect::fromLTWH(40.25, 30.5, 45, 32).shift(d.shift), Radius::circular(7)), p);
    auto surface = std::make_unique<RasterSurface>(140, 110);
    const std::uint64_t before = blurredShapeMaskRuns();
    Rasterizer(*surface, d.clip).drawPicture(c.endRecording());
    return Painted{std::move(surface), blurredShapeMaskRuns() - before};
  };
  // Pixels of `a` equal those of `b` moved back by `shift`, within `area` of `a`.
  auto differing = [](const RasterSurface& a, const RasterSurface& b, Offset shift, Rect area) {
    int count = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x)
        if (a.pixel(x, y) != b.pixel(x + int(shift.dx), y + int(shift.dy))) ++count;
    return count;
  };
  const Rect all = Rect::fromLTWH(0, 0, 140, 110);
  for (double width : {0.0, 2.0}) {
    SCOPED_TRACE(width);
    const Painted fresh = paint({.strokeWidth = width});
    EXPECT_EQ(fresh.maskRuns, 1u);
    const Painted again = paint({.strokeWidth = width});
    EXPECT_EQ(again.maskRuns, 0u);
    EXPECT_EQ(differing(*fresh.surface, *again.surface, {}, all), 0);
    const Painted moved = paint({.shift = {9, -6}, .strokeWidth = width});
    EXPECT_EQ(moved.maskRuns, 0u);
    EXPECT_EQ(differing(*fresh.surface, *moved.surface, {9, -6}, Rect::fromLTWH(0, 6, 131, 104)), 0);
    const Rect damage = Rect::fromLTWH(70, 20, 30, 50);
    const Painted clipped = paint({.strokeWidth = width, .clip = damage});
    EXPECT_EQ(clipped.maskRuns, 0u);
    EXPECT_EQ(differing(*fresh.surface, *clipped.surface, {}, damage), 0);
    EXPECT_EQ(clipped.surface->pixel(42, 45), 0u);  // painted by the fresh draw, outside the damage
    EXPECT_NE(fresh.surface->pixel(42, 45), 0u);
    EXPECT_EQ(paint({.shift = {0.5, 0}, .strokeWidth = width}).maskRuns, 1u);
  }
  EXPECT_EQ(paint({.strokeWidth = 3}).maskRuns, 1u);
}

// A picture that opens layers is drawn from a raster kept for its transform: it paints what
// its ops paint one by one, and drawn again through a damage clip or moved by whole pixels
// it paints exactly the same pixels without rasterizing again. A picture whose ops erase
// what lies below cannot be drawn so and still erases.
TEST(Canvas, PicturesThatOpenLayersDrawFromAKeptRasterAsTheirOpsWould) {
  const RRect box = RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 60, 44), Radius::circular(12));
  auto record = [&](bool erases) {
    Canvas c;
    c.drawRRect(box, Paint::fill(Color(0x80FFFFFF)));
    c.saveLayer(box.rect, Paint{});
    c.drawRRect(box, Paint::fill(Color(0x90203040)));
    Paint cut = Paint::fill(Color::black());
    cut.blendMode = BlendMode::dstOut;
    cut.maskFilter = MaskFilter::blur(BlurStyle::normal, 3);
    c.drawRRect(box.deflate(4), cut);
    c.restore();
    Paint rim = Paint::stroke(Color(0xFFFFFFFF), 1.5);
    rim.shader = Shader::sweep({30, 22}, {Color(0xFFFFFFFF), Color(0x00FFFFFF), Color(0xFFFFFFFF)});
    c.drawRRect(box.deflate(0.75), rim);
    if (erases) {
      Paint hole = Paint::fill(Color::black());
      hole.blendMode = BlendMode::dstOut;
      c.drawRect(Rect::fromLTWH(20, 15, 10, 10), hole);
    }
    return c.endRecording();
  };
  struct Painted {
    std::unique_ptr<RasterSurface> surface;
    std::uint64_t rasterRuns;
  };
  // Over an opaque background, so that pixels compare without unpremultiplying.
  auto paint = [](const Picture& picture, Offset at, std::optional<Rect> clip = std::nullopt, bool opByOp = false) {
    auto surface = std::make_unique<RasterSurface>(120, 80);
    surface->clear(Color(0xFF3060A0));
    const std::uint64_t before = keptPictureRasterRuns();
    Rasterizer r(*surface, clip);
    r.save();
    r.transform(Matrix4::translationValues(at.dx, at.dy));
    if (opByOp) {
      for (const DrawOp& o : picture.data()->ops) r.draw(o);
    } else {
      r.drawPicture(picture);
    }
    r.restoreToCount(0);
    return Painted{std::move(surface), keptPictureRasterRuns() - before};
  };
  auto largestDifference = [](const RasterSurface& a, const RasterSurface& b, Offset shift, Rect area) {
    int largest = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x) {
        const std::uint32_t p = a.pixel(x, y), q = b.pixel(x + int(shift.dx), y + int(shift.dy));
        for (int channel = 0; channel < 32; channel += 8)
          largest = std::max(largest, std::abs(int((p >> channel) & 0xff) - int((q >> channel) & 0xff)));
      }
    return largest;
  };
  const Rect all = Rect::fromLTWH(0, 0, 120, 80);
  const Offset at{12.5, 7.25};
  const Picture picture = record(false);
  const Painted kept = paint(picture, at);
  EXPECT_EQ(kept.rasterRuns, 1u);
  const Painted replayed = paint(picture, at, std::nullopt, true);
  EXPECT_LE(largestDifference(*kept.surface, *replayed.surface, {}, all), 2);

  const Rect damage = Rect::fromLTWH(30, 40, 40, 20);
  const Painted clipped = paint(picture, at, damage);
  EXPECT_EQ(clipped.rasterRuns, 0u);
  EXPECT_EQ(largestDifference(*kept.surface, *clipped.surface, {}, damage), 0);
  EXPECT_EQ(clipped.surface->pixel(20, 20), 0xFF3060A0u);  // outside the damage: untouched

  const Painted moved = paint(picture, at + Offset{20, 10});
  EXPECT_EQ(moved.rasterRuns, 0u);
  EXPECT_EQ(largestDifference(*kept.surface, *moved.surface, {20, 10}, Rect::fromLTWH(0, 0, 100, 70)), 0);
  EXPECT_EQ(paint(picture, at + Offset{0.5, 0}).rasterRuns, 1u);

  const Picture erasing = record(true);
  const Painted erased = paint(erasing, at);
  EXPECT_EQ(erased.rasterRuns, 0u);
  EXPECT_EQ(erased.surface->pixel(37, 27), 0u);
}

// Drawing a picture through a damage clip skips the scopes whose draws all fall outside it;
// the pixels in the damage are those of every op replayed through the same clip.
TEST(Canvas, APictureDrawnThroughADamageClipMatchesEachOpReplayedThere) {
  Canvas c;
  c.drawRect(Rect::fromLTWH(0, 0, 160, 120), Paint::fill(Color(0xFF203040)));
  // A rounded panel with fractional edges, a transform and nested scopes inside it.
  c.save();
  c.clipRRect(RRect::fromRectAndRadius(Rect::fromLTWH(10.5, 8.25, 120.3, 90.6), Radius::circular(14)));
  c.drawRect(Rect::fromLTWH(0, 0, 160, 120), Paint::fill(Color(0xFF80A0C0)));
  c.save();
  c.translate(20.25, 30.5);
  c.clipRect(Rect::fromLTWH(0, 0, 70.6, 20.3));
  c.drawRRect(RRect::fromRectAndRadius(Rect::fromLTWH(-4, -4, 60, 30), Radius::circular(6)), Paint::fill(Color(0xC0F0A030)));
  c.restore();
  c.save();
  c.translate(0, 70);
  Path wedge;
  wedge.moveTo(12, 4);
  wedge.lineTo(110, 18);
  wedge.lineTo(40, 22);
  wedge.close();
  c.drawPath(wedge, Paint::fill(Color(0xA030F090)));
  c.restore();
  c.restore();
  c.drawLine({0, 104.5}, {160, 104.5}, Paint::stroke(Color(0xFFFFFFFF), 1));
  // Left open: it clips what the rasterizer draws after the picture too.
  c.clipRect(Rect::fromLTWH(0, 0, 150.5, 120));
  const Picture picture = c.endRecording();

  auto paint = [&](const Rect& damage, bool opByOp) {
    auto surface = std::make_unique<RasterSurface>(160, 120);
    surface->clear(Color(0xFF000000));
    Rasterizer r(*surface, damage);
    r.save();
    if (opByOp) {
      for (const DrawOp& o : picture.data()->ops) r.draw(o);
    } else {
      r.drawPicture(picture);
    }
    r.draw(op::DrawRect{Rect::fromLTWH(140, 0, 20, 120), Paint::fill(Color(0xFFFF0000))});
    r.restoreToCount(0);
    return surface;
  };
  for (const Rect damage : {Rect::fromLTWH(30, 40, 60, 20),    // inside the panel, away from its corners
                            Rect::fromLTWH(0, 0, 40, 30),      // across a rounded corner
                            Rect::fromLTWH(36, 42, 80, 16),    // across the inner clip's fractional edge
                            Rect::fromLTWH(20, 76, 90, 20),    // the transformed path only
                            Rect::fromLTWH(100, 100, 60, 20),  // the line, the open clip and what follows
                            Rect::fromLTWH(140, 2, 18, 4)}) {  // outside the panel
    const auto full = paint(damage, true);
    const auto clipped = paint(damage, false);
    for (int y = int(damage.top); y < int(damage.bottom); ++y)
      for (int x = int(damage.left); x < int(damage.right); ++x)
        ASSERT_EQ(clipped->pixel(x, y), full->pixel(x, y)) << "at " << x << "," << y << " in the damage at "
                                                            << damage.left << "," << damage.top;
    EXPECT_EQ(clipped->pixel(int(damage.left) == 0 ? 159 : 0, 119), 0xFF000000u);  // outside: untouched
  }
}

// A composite starts from the background and holds it, and solid fills of whole pixels,
// back until something else is drawn, drawing them only where no later opaque fill covers
// them. Over what the last frame left, that must give what clearing and drawing each op in
// turn gives, everywhere.
TEST(Canvas, FillsHeldBackUntilSomethingElseIsDrawnGiveTheSamePixelsAsEachInTurn) {
  Canvas c;
  c.drawRect(Rect::fromLTWH(0, 0, 160, 120), Paint::fill(Color(0xFF14171B)));  // the page
  // An opaque rounded panel with a border, a translucent wash and a fill of fractional edges.
  const RRect panel = RRect::fromRectAndRadius(Rect::fromLTWH(8, 6, 140, 100), Radius::circular(12));
  c.drawRRect(panel, Paint::fill(Color(0xFF1D2025)));
  c.drawDRRect(panel, panel.deflate(1), Paint::fill(Color(0xFF31353C)));
  c.drawRect(Rect::fromLTWH(20, 20, 60, 30), Paint::fill(Color(0x8040A0F0)));
  c.drawRect(Rect::fromLTWH(30.5, 60.25, 40, 12), Paint::fill(Color(0xFFE05050)));
  Paint replace = Paint::fill(Color(0x80FFFF00));
  replace.blendMode = BlendMode::src;
  c.drawRect(Rect::fromLTWH(90, 20, 30, 20), replace);
  // A solid fill under a rounded clip, one inside a layer, one moved by half a pixel.
  c.save();
  c.clipRRect(RRect::fromRectAndRadius(Rect::fromLTWH(100, 50, 40, 40), Radius::circular(10)));
  c.drawRect(Rect::fromLTWH(100, 50, 40, 40), Paint::fill(Color(0xFF30C060)));
  c.restore();
  c.saveLayerAlpha(Rect::fromLTWH(10, 80, 60, 20), 0.5);
  c.drawRect(Rect::fromLTWH(10, 80, 60, 20), Paint::fill(Color(0xFFFFFFFF)));
  c.restore();
  c.save();
  c.translate(0.5, 0);
  c.drawRect(Rect::fromLTWH(80, 90, 30, 10), Paint::fill(Color(0xFF8080FF)));
  c.restore();
  // Last, an opaque fill over the top left corner of everything.
  c.drawRect(Rect::fromLTWH(0, 0, 24, 16), Paint::fill(Color(0xFF602080)));
  const Picture picture = c.endRecording();

  const Color background(0xFF000000);
  auto paint = [&](const Rect& damage, bool held) {
    auto surface = std::make_unique<RasterSurface>(160, 120);
    surface->clear(Color(0xFFFF00FF));  // what the last frame left
    if (!held) surface->clear(background, damage);
    {
      Rasterizer r(*surface, damage, held ? std::optional<Color>(background) : std::nullopt);
      r.drawPicture(picture);
    }
    return surface;
  };
  for (const Rect damage : {Rect::fromLTWH(0, 0, 160, 120),    // everything
                            Rect::fromLTWH(30, 30, 60, 40),    // inside the panel, away from its corners
                            Rect::fromLTWH(2, 2, 40, 30),      // across a rounded corner and the last fill
                            Rect::fromLTWH(95, 45, 60, 60),    // the rounded clip and the panel's corner
                            Rect::fromLTWH(5, 75, 110, 40),    // the layer and the fill off the pixel grid
                            Rect::fromLTWH(150, 110, 10, 10)}) {  // the page alone
    const auto inTurn = paint(damage, false);
    const auto held = paint(damage, true);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        ASSERT_EQ(held->pixel(x, y), inTurn->pixel(x, y)) << "at " << x << "," << y << " in the damage at "
                                                          << damage.left << "," << damage.top;
  }
}

// Small rounded rectangles of one colour fill through coverage kept for their shape and
// place in the pixel grid: the same shape moved by whole pixels gives the pixels its first
// fill there gave, close to the path's own, and a level badge in every row draws its
// coverage once.
TEST(Canvas, SmallRoundedRectsFillThroughKeptCoverageAsTheirPathWould) {
  struct Case {
    const char* name;
    RRect rrect;
    Color colour;
    Offset translate{};
    double scale = 1;
    std::optional<double> layerOpacity{};
  };
  const std::vector<Case> cases{
      {"a badge", RRect::fromRectAndRadius(Rect::fromLTWH(10, 10, 31, 20), Radius::circular(4)), Color(0xFFE05050)},
      {"translucent, off the grid", RRect::fromRectAndRadius(Rect::fromLTWH(10.5, 10.25, 40, 18.5), Radius::circular(6)),
       Color(0x1FEF4444)},
      {"uneven corners",
       RRect{Rect::fromLTWH(12, 8, 60, 30), Radius::circular(0), Radius::elliptical(10, 5), Radius::circular(15),
             Radius::circular(2)},
       Color(0xFF30C060)},
      {"at twice the scale", RRect::fromRectAndRadius(Rect::fromLTWH(5, 5, 30, 12), Radius::circular(6)), Color(0xCC8080FF),
       {0.5, 0}, 2},
      {"under a layer's opacity", RRect::fromRectAndRadius(Rect::fromLTWH(10, 10, 31, 20), Radius::circular(4)),
       Color(0xFFE05050), {}, 1, 0.5},
  };
  const Color page(0xFF1D2025);
  // Unclipped, the coverage composites through Cairo rather than pixman alone; as a path,
  // the shape is filled by Cairo's rasterizer.
  auto fill = [&](const Case& c, Offset at, bool clipped, bool asPath = false) {
    Canvas canvas;
    canvas.drawRect(Rect::fromLTWH(0, 0, 200, 120), Paint::fill(page));
    canvas.translate(c.translate.dx + at.dx, c.translate.dy + at.dy);
    canvas.scale(c.scale, c.scale);
    if (c.layerOpacity) canvas.saveLayerAlpha(std::nullopt, *c.layerOpacity);
    if (asPath) {
      Path path;
      path.addRRect(c.rrect);
      canvas.drawPath(path, Paint::fill(c.colour));
    } else {
      canvas.drawRRect(c.rrect, Paint::fill(c.colour));
    }
    if (c.layerOpacity) canvas.restore();
    auto surface = std::make_unique<RasterSurface>(200, 120);
    Rasterizer r(*surface, clipped ? std::optional<Rect>(Rect::fromLTWH(0, 0, 200, 120)) : std::nullopt);
    r.drawPicture(canvas.endRecording());
    return surface;
  };
  auto shifted = [](const RasterSurface& s, int dx, int dy, const RasterSurface& other) {
    int largest = 0;
    for (int y = 0; y + dy < s.height(); ++y)
      for (int x = 0; x + dx < s.width(); ++x)
        for (int shift = 0; shift < 32; shift += 8) {
          largest = std::max(largest, std::abs(int((s.pixel(x, y) >> shift) & 0xFF) -
                                               int((other.pixel(x + dx, y + dy) >> shift) & 0xFF)));
        }
    return largest;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = roundedRectMaskRunsSoFar();
    const auto first = fill(c, {}, true);
    const auto moved = fill(c, {37, 23}, true);
    const auto throughCairo = fill(c, {}, false);
    EXPECT_LE(roundedRectMaskRunsSoFar() - runs, 1u);
    EXPECT_EQ(shifted(*first, 37, 23, *moved), 0);
    EXPECT_EQ(shifted(*first, 0, 0, *throughCairo), 0);
    EXPECT_LE(shifted(*first, 0, 0, *fill(c, {}, true, true)), 2);
  }
  // The badges of a page of rows: one shape, one coverage.
  const auto runs = roundedRectMaskRunsSoFar();
  Canvas canvas;
  for (int row = 0; row < 12; ++row) {
    canvas.drawRRect(RRect::fromRectAndRadius(Rect::fromLTWH(90, 7 + 41 * row, 33, 20), Radius::circular(4)),
                     Paint::fill(Color(0x1F3B82F6)));
  }
  RasterSurface surface(200, 500);
  Rasterizer(surface, Rect::fromLTWH(0, 0, 200, 500)).drawPicture(canvas.endRecording());
  EXPECT_EQ(roundedRectMaskRunsSoFar() - runs, 1u);
}

// A text area's glass surface (600 by 460) is kept too: a key redraws a strip of it, and
// blending the strip from the raster is cheaper than replaying its layers there. A picture
// larger than a megapixel is replayed.
TEST(Canvas, SurfacesUpToAMegapixelAreKeptAndLargerOnesReplayed) {
  auto record = [](Size size) {
    Canvas c;
    const Rect area = Rect::fromLTWH(0, 0, size.width, size.height);
    c.saveLayer(area, Paint{});
    c.drawRect(area, Paint::fill(Color(0x80FFFFFF)));
    c.restore();
    return c.endRecording();
  };
  auto rasterRuns = [](const Picture& picture, Rect damage) {
    RasterSurface surface(1300, 1100);
    const std::uint64_t before = keptPictureRasterRuns();
    Rasterizer r(surface, damage);
    r.drawPicture(picture);
    return keptPictureRasterRuns() - before;
  };
  const Picture area = record({600, 460});
  EXPECT_EQ(rasterRuns(area, Rect::fromLTWH(20, 200, 300, 24)), 1u);
  EXPECT_EQ(rasterRuns(area, Rect::fromLTWH(20, 300, 300, 24)), 0u);
  EXPECT_EQ(rasterRuns(record({1200, 1000}), Rect::fromLTWH(20, 200, 300, 24)), 0u);
}

TEST(Decoration, PerCornerRadiiAndBorder) {
  BoxDecoration d{.color = Color(0xFFFFFFFF), .border = Border::all(Color(0xFF000000), 2),
                  .borderRadius = BorderRadius::only(Radius::circular(20), Radius::zero(), Radius::zero(), Radius::zero())};
  auto at = [&](int x, int y) {
    return pixelAfter(60, 60, [&](Canvas& c) { paintDecoration(c, Rect::fromLTWH(0, 0, 60, 60), d); }, x, y);
  };
  EXPECT_EQ(at(1, 1), 0u);              // outside the rounded corner
  EXPECT_EQ(at(59, 0), 0xFF000000u);    // square corner: border
  EXPECT_EQ(at(30, 30), 0xFFFFFFFFu);   // fill
}

TEST(Image, DecodesAtTheRequestedSizeAndRejectsGarbage) {
  RasterSurface s(64, 32);
  s.clear(Color(0xFF336699));
  const auto png = s.encodePng();
  const Image full = decodeImageSync(png);
  EXPECT_EQ(full.size(), (Size{64, 32}));
  EXPECT_EQ(full.pixel(3, 3), 0xFF336699u);
  const Image small = decodeImageSync(png, Size{16, 16});
  EXPECT_EQ(small.size(), (Size{16, 8}));
  EXPECT_THROW(decodeImageSync({1, 2, 3, 4}), platform::FormatError);
  EXPECT_THROW(Svg::fromString("not svg"), platform::FormatError);
}

TEST(Image, DecodesOffTheLoop) {
  platform::EventLoop loop;
  RasterSurface s(8, 8);
  s.clear(Color(0xFFFF0000));
  auto image = loop.runUntilComplete(decodeImage(s.encodePng()));
  EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
}

TextSpan span(std::string text, TextStyle style = {}) {
  if (!style.fontSize) style.fontSize = 16;
  if (!style.fontFamily) style.fontFamily = "Pretendard";
  return TextSpan{std::move(text), style, {}};
}

TEST(Text, KoreanShapesThroughFallbackInEveryFamily) {
  for (const char* family : {"Pretendard", "Geist Mono", "D2Coding", "NoSuchFamily"}) {
    auto l = TextLayout::layout(span("한글 English 혼합", TextStyle{.fontFamily = family}), {}, 0, kInfinity);
    EXPECT_EQ(l->unknownGlyphCount(), 0) << family;
    EXPECT_GT(l->width(), 50) << family;
  }
}

TEST(Text, WrapsEllipsizesAndReportsMetrics) {
  const TextSpan text = span("alpha beta gamma delta epsilon zeta eta theta");
  auto one = TextLayout::layout(text, {}, 0, kInfinity);
  EXPECT_EQ(one->lineCount(), 1);
  EXPECT_DOUBLE_EQ(one->width(), one->maxIntrinsicWidth());
  ParagraphStyle limited;
  limited.maxLines = 2;
  limited.ellipsis = "\u2026";
  auto cut = TextLayout::layout(text, limited, 0, 80);
  EXPECT_EQ(cut->lineCount(), 2);
  EXPECT_TRUE(cut->didExceedMaxLines());
  EXPECT_LE(cut->width(), 80);
  EXPECT_GT(cut->alphabeticBaseline(), 0);
  EXPECT_LT(cut->alphabeticBaseline(), cut->height());
  auto wrapped = TextLayout::layout(text, {}, 0, 80);
  EXPECT_GT(wrapped->lineCount(), 2);
  EXPECT_FALSE(wrapped->didExceedMaxLines());
}

// The text of each shown line, by the byte offsets the layout reports.
std::vector<std::string> linesOf(const TextLayout& layout) {
  std::vector<std::string> lines;
  for (const LineMetrics& line : layout.computeLineMetrics()) {
    std::string text = layout.plainText().substr(std::size_t(line.startIndex), std::size_t(line.endIndex - line.startIndex));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

TEST(Text, KoreanWrapsAtSpacesAndBreaksInsideAWordOnlyWhenItDoesNotFit) {
  const TextSpan text = span("터미널에서 명령을 실행하세요.");
  const double whole = TextLayout::layout(text, {}, 0, kInfinity)->maxIntrinsicWidth();
  const double firstTwo = TextLayout::layout(span("터미널에서 명령을"), {}, 0, kInfinity)->maxIntrinsicWidth();
  const double lastWord = TextLayout::layout(span("실행하세요."), {}, 0, kInfinity)->maxIntrinsicWidth();
  // Wide enough for the first two words and part of the last: the last moves down whole.
  auto wrapped = TextLayout::layout(text, {}, 0, std::min(whole - 4, firstTwo + lastWord / 2 + 8));
  EXPECT_EQ(linesOf(*wrapped), (std::vector<std::string>{"터미널에서 명령을", "실행하세요."}));
  // Narrower than one word: that word alone is broken, and nothing runs past the width.
  const double narrow = lastWord * 0.6;
  auto broken = TextLayout::layout(text, {}, 0, narrow);
  EXPECT_LE(broken->longestLine(), narrow + 0.5);
  EXPECT_GT(broken->lineCount(), 3);
  // The narrowest width without breaking a word is the widest word, not one syllable.
  const auto [minimum, maximum] = measureIntrinsicWidths(text, {});
  double widest = 0;
  for (const char* word : {"터미널에서", "명령을", "실행하세요."}) {
    widest = std::max(widest, TextLayout::layout(span(word), {}, 0, kInfinity)->maxIntrinsicWidth());
  }
  EXPECT_NEAR(minimum, widest, 0.5);
  EXPECT_DOUBLE_EQ(maximum, whole);
  // Latin text keeps its own breaks.
  auto latin = TextLayout::layout(span("alpha beta gamma"), {}, 0, 60);
  EXPECT_GE(latin->lineCount(), 2);
  // A name with its particle is one word ("API에" does not part); punctuation keeps its
  // breaks, so a line may end before a bracket.
  const double particle = TextLayout::layout(span("API에"), {}, 0, kInfinity)->maxIntrinsicWidth();
  EXPECT_NEAR(measureIntrinsicWidths(span("API에"), {}).first, particle, 0.5);
  const TextSpan bracketed = span("호스트(storage)도");
  EXPECT_LT(measureIntrinsicWidths(bracketed, {}).first,
            TextLayout::layout(bracketed, {}, 0, kInfinity)->maxIntrinsicWidth() - 10);
}

// A paragraph of one colour paints through the coverage of its glyphs, kept from its second
// paint at the same place in the pixel grid: a paint from coverage kept at another place,
// whole pixels away, must give the pixels its own first paint gave, and those must be the
// glyph renderer's but for rounding where glyphs overlap. Other paragraphs always go
// through the renderer.
TEST(Text, PaintsThroughKeptCoverageAsTheGlyphRendererPaints) {
  const TextStyle grey{.color = Color(0xFFD0D4DA), .fontSize = 13};
  TextStyle bold = grey;
  bold.fontWeight = FontWeight::w700;
  TextStyle translucent = grey;
  translucent.color = Color(0x99FFFFFF);
  TextStyle underlined = grey;
  underlined.decoration = TextDecoration::underline();
  TextStyle highlighted = grey;
  highlighted.backgroundColor = Color(0xFF304050);
  auto styled = [](std::string text, TextStyle style, std::vector<TextSpan> children = {}) {
    if (!style.fontFamily) style.fontFamily = "Pretendard";
    return TextSpan{std::move(text), style, std::move(children)};
  };
  ParagraphStyle twoLines;
  twoLines.maxLines = 2;
  twoLines.ellipsis = "\u2026";
  struct Case {
    const char* name;
    TextSpan text;
    ParagraphStyle paragraph{};
    double maxWidth = kInfinity;
    Offset translate{};
    double scale = 1;
    std::optional<Rect> clip{};
    std::optional<double> layerOpacity{};
    bool kept = true;
  };
  const std::vector<Case> cases{
      {.name = "Latin", .text = styled("GET /api/orders 200 latency=42ms user=kim", grey)},
      {.name = "Korean and Latin", .text = styled("주문 1042 결제 완료 · 배송 준비 중 (API)", grey)},
      {.name = "a bold run", .text = styled("Payment failed: ", grey, {styled("card declined", bold)})},
      {.name = "wrapped and cut to two lines",
       .text = styled("Slow query on orders (312 ms): SELECT id, total, status FROM orders WHERE customer_id = ?", grey),
       .paragraph = twoLines,
       .maxWidth = 150},
      {.name = "translucent", .text = styled("반투명 ", translucent, {styled("bold", [&] {
                                                 TextStyle s = translucent;
                                                 s.fontWeight = FontWeight::w700;
                                                 return s;
                                               }())})},
      {.name = "off the pixel grid", .text = styled("fraction 분수 0.25", grey), .translate = {0.25, 0.5}},
      {.name = "at twice the scale", .text = styled("scaled 두 배", grey), .scale = 2},
      {.name = "under a clip of whole pixels",
       .text = styled("clipped 잘린 text", grey),
       .clip = Rect::fromLTWH(30, 25, 50, 10)},
      {.name = "under a clip of fractional edges",
       .text = styled("clipped 잘린 text", grey),
       .clip = Rect::fromLTWH(30.5, 25.25, 50, 9.5)},
      {.name = "under a layer's opacity", .text = styled("layer 레이어", grey), .layerOpacity = 0.6},
      {.name = "in two colours",
       .text = styled("two ", grey, {styled("colours", TextStyle{.color = Color(0xFFE05050)})}),
       .kept = false},
      {.name = "underlined", .text = styled("underlined", underlined), .kept = false},
      {.name = "on a background", .text = styled("highlighted", highlighted), .kept = false},
      {.name = "with a colour glyph", .text = styled("done \U0001F389", grey), .kept = false},
  };
  const Color page(0xFF1D2025);
  auto layoutOf = [](const Case& c) { return TextLayout::layout(c.text, c.paragraph, 0, c.maxWidth); };
  // Unclipped, a paint composites through Cairo rather than pixman alone.
  auto paint = [&](const Case& c, Offset at, bool clipped = true) {
    Canvas canvas;
    canvas.drawRect(Rect::fromLTWH(0, 0, 400, 160), Paint::fill(page));
    canvas.save();
    canvas.translate(c.translate.dx, c.translate.dy);
    canvas.scale(c.scale, c.scale);
    if (c.clip) canvas.clipRect(*c.clip);
    if (c.layerOpacity) canvas.saveLayerAlpha(std::nullopt, *c.layerOpacity);
    canvas.drawTextLayout(layoutOf(c), at);
    canvas.restore();
    auto surface = std::make_unique<RasterSurface>(400, 160);
    Rasterizer r(*surface, clipped ? std::optional<Rect>(Rect::fromLTWH(0, 0, 400, 160)) : std::nullopt);
    r.drawPicture(canvas.endRecording());
    return surface;
  };
  auto paintWithRenderer = [&](const Case& c, Offset at) {
    auto surface = std::make_unique<RasterSurface>(400, 160);
    surface->clear(page);
    cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(surface->nativeSurface()));
    cairo_translate(cr, c.translate.dx, c.translate.dy);
    cairo_scale(cr, c.scale, c.scale);
    if (c.clip) {
      cairo_rectangle(cr, c.clip->left, c.clip->top, c.clip->width(), c.clip->height());
      cairo_clip(cr);
    }
    if (c.layerOpacity) cairo_push_group(cr);
    detail::paintTextLayoutGlyphs(*layoutOf(c), cr, at);
    if (c.layerOpacity) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, *c.layerOpacity);
    }
    cairo_destroy(cr);
    return surface;
  };
  auto largestDifference = [](const RasterSurface& a, const RasterSurface& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        for (int shift = 0; shift < 32; shift += 8) {
          largest = std::max(largest, std::abs(int((a.pixel(x, y) >> shift) & 0xFF) - int((b.pixel(x, y) >> shift) & 0xFF)));
        }
    return largest;
  };
  const Offset here{12, 10}, moved{45, 27};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearTextLayoutCache();
    const auto first = paint(c, here);
    EXPECT_EQ(largestDifference(*paint(c, here, false), *first), 0);
    clearTextLayoutCache();
    paint(c, moved);  // drawn into a scratch mask
    paint(c, moved);  // drawn again and kept
    const auto fromMoved = paint(c, here);
    EXPECT_EQ(textLayoutCacheStats().coveragePaints, c.kept ? 1u : 0u);
    EXPECT_EQ(largestDifference(*fromMoved, *first), 0);
    EXPECT_LE(largestDifference(*first, *paintWithRenderer(c, here)), c.kept ? 12 : 0);
  }
  clearTextLayoutCache();
}

// A transparent paragraph leaves the pixels under it as they were.
TEST(Text, TransparentTextPaintsNothing) {
  TextStyle style{.color = Color(0x00FFFFFF), .fontFamily = "Pretendard", .fontSize = 13};
  for (const bool underlined : {false, true}) {
    if (underlined) style.decoration = TextDecoration::underline();
    auto layout = TextLayout::layout(TextSpan{"invisible 투명", style, {}}, {}, 0, kInfinity);
    RasterSurface surface(120, 30);
    surface.clear(Color(0xFF1D2025));
    for (int paint = 0; paint < 2; ++paint) {
      Canvas canvas;
      canvas.drawTextLayout(layout, {4, 4});
      Rasterizer r(surface, Rect::fromLTWH(0, 0, 120, 30));
      r.drawPicture(canvas.endRecording());
    }
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) ASSERT_EQ(surface.pixel(x, y), 0xFF1D2025u) << underlined << " at " << x << "," << y;
  }
}

TEST(Text, PositionsCaretsAndBoxesInBytes) {
  auto l = TextLayout::layout(span("ab한c"), {}, 0, kInfinity);
  const Rect caret = l->getCaretRect({5, false});  // after "ab한" (2 + 3 bytes)
  EXPECT_GT(caret.left, 0);
  EXPECT_EQ(l->getPositionForOffset({caret.left + 0.5, 5}).offset, 5);
  EXPECT_EQ(l->getPositionForOffset({-10, 5}).offset, 0);
  auto boxes = l->getBoxesForRange(2, 5);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].right, caret.left, 0.5);
  auto words = TextLayout::layout(span("hello world"), {}, 0, kInfinity);
  EXPECT_EQ(words->getWordBoundary(1), (std::pair<int, int>{0, 5}));
  EXPECT_EQ(words->getWordBoundary(8), (std::pair<int, int>{6, 11}));
}

TEST(Text, RightToLeftAndAlignmentPlaceLines) {
  ParagraphStyle centered;
  centered.textAlign = TextAlign::center;
  auto c = TextLayout::layout(span("hi"), centered, 200, 200);
  EXPECT_DOUBLE_EQ(c->width(), 200);
  EXPECT_NEAR(c->computeLineMetrics()[0].left, (200 - c->maxIntrinsicWidth()) / 2, 0.5);
  ParagraphStyle rtl;
  rtl.textDirection = TextDirection::rtl;
  auto r = TextLayout::layout(span("שלום"), rtl, 200, 200);
  EXPECT_NEAR(r->computeLineMetrics()[0].left + r->computeLineMetrics()[0].width, 200, 0.5);
}

TEST(Text, LayoutsAreCachedByContentAndWidth) {
  clearTextLayoutCache();
  const TextSpan text = span("cached paragraph of text");
  auto a = TextLayout::layout(text, {}, 0, 120);
  auto b = TextLayout::layout(span("cached paragraph of text"), {}, 0, 120);
  EXPECT_EQ(a.get(), b.get());
  auto c = TextLayout::layout(text, {}, 0, 60);
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(textLayoutCacheStats().hits, 1u);
  EXPECT_EQ(textLayoutCacheStats().misses, 2u);
}

TEST(Text, ColourChangesAreToldApartFromLayoutChanges) {
  const TextStyle base{.color = Color(0xFF112233), .fontSize = 14};
  const TextSpan original{.text = "a", .style = base, .children = {{.text = "b", .style = {.backgroundColor = Color(0xFFFFFF00)}}}};
  auto with = [&](auto change) {
    TextSpan t = original;
    change(t);
    return t;
  };
  const struct {
    const char* name;
    TextSpan changed;
    bool onlyColours;
  } cases[] = {
      {"glyph colour", with([](TextSpan& t) { t.style.color = Color(0xFFFF0000); }), true},
      {"visible background", with([](TextSpan& t) { t.children[0].style.backgroundColor = Color(0x80FF00FF); }), true},
      {"decoration colour set", with([](TextSpan& t) { t.style.decorationColor = Color(0xFF00FF00); }), true},
      {"glyph colour left to the default", with([](TextSpan& t) { t.style.color.reset(); }), true},
      {"background turns invisible", with([](TextSpan& t) { t.children[0].style.backgroundColor = Color(0x00FF00FF); }), false},
      {"background added", with([](TextSpan& t) { t.style.backgroundColor = Color(0xFF000000); }), false},
      {"font size", with([](TextSpan& t) { t.style.fontSize = 15; }), false},
      {"text", with([](TextSpan& t) { t.children[0].text = "c"; }), false},
      {"one more child", with([](TextSpan& t) { t.children.push_back({.text = "c"}); }), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differOnlyInColours(original, c.changed), c.onlyColours) << c.name;
    EXPECT_EQ(hashTextSpanShape(original) == hashTextSpanShape(c.changed), c.onlyColours) << c.name;
  }
}

// A paragraph with every kind of colour a layout holds, cut with an ellipsis: per-run glyph
// colours, an underline in its own colour, a background, and the ellipsis run.
TextSpan colouredParagraph(Color text, Color underline, Color background, Color tail) {
  return TextSpan{.style = {.color = text, .fontFamily = "Pretendard", .fontSize = 16},
                  .children = {{.text = "Hello "},
                               {.text = "under",
                                .style = {.decoration = TextDecoration::underline(), .decorationColor = underline}},
                               {.text = " marked", .style = {.backgroundColor = background}},
                               {.text = " 그리고 a tail long enough to be cut", .style = {.color = tail}}}};
}

std::vector<std::uint32_t> paintedPixels(const std::shared_ptr<const TextLayout>& layout) {
  Canvas c;
  c.drawTextLayout(layout, {4, 4});
  RasterSurface s(200, 40);
  Rasterizer r(s);
  r.drawPicture(c.endRecording());
  std::vector<std::uint32_t> out;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) out.push_back(s.pixel(x, y));
  }
  return out;
}

TEST(Text, RecolouredLayoutKeepsItsLinesAndPaintsLikeAFreshLayout) {
  ParagraphStyle cut;
  cut.maxLines = 1;
  cut.ellipsis = "\u2026";
  const TextSpan light = colouredParagraph(Color(0xFF202020), Color(0xFF00A000), Color(0xFFFFE000), Color(0xFF0000C0));
  const TextSpan dark = colouredParagraph(Color(0xFFF0F0F0), Color(0xFFFF40FF), Color(0x8000C0FF), Color(0xFFFF8000));

  clearTextLayoutCache();
  auto lightLayout = TextLayout::layout(light, cut, 0, 190);
  ASSERT_TRUE(lightLayout->didExceedMaxLines());
  const auto lightPixels = paintedPixels(lightLayout);
  auto darkLayout = lightLayout->withColours(dark);
  const auto darkPixels = paintedPixels(darkLayout);
  // Laying out the new colours finds the same shaped lines.
  auto laidOutDark = TextLayout::layout(dark, cut, 0, 190);
  EXPECT_EQ(textLayoutCacheStats().shaped, 1u);
  EXPECT_EQ(laidOutDark->width(), lightLayout->width());
  EXPECT_EQ(paintedPixels(laidOutDark), darkPixels);
  // The layouts share their lines, yet each keeps its own colours.
  EXPECT_NE(darkPixels, lightPixels);
  EXPECT_EQ(paintedPixels(lightLayout), lightPixels);

  // What a paragraph shaped in the new colours from the start paints.
  clearTextLayoutCache();
  const auto freshDark = paintedPixels(TextLayout::layout(dark, cut, 0, 190));
  EXPECT_EQ(textLayoutCacheStats().shaped, 1u);
  EXPECT_TRUE(freshDark == darkPixels) << "a recoloured layout paints other pixels than a fresh one";

  EXPECT_THROW(lightLayout->withColours(TextSpan{.text = "other text"}), platform::ArgumentError);
}

}  // namespace
}  // namespace tarvik::engine
