#include "engine/headless/widget_tester.hpp"
#include "engine/painting/rasterizer.hpp"
#include "engine/rendering/layer.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

namespace tarvik::engine {
namespace {

const std::string kData = TARVIK_TEST_DATA_DIR;

WidgetRef sceneView(const Svg& icon) {
  const TextStyle label{.color = Color(0xFF1B1F24), .fontFamily = "Pretendard", .fontSize = 15};
  return Stack({.children = {
      // Background: a sweep gradient so the backdrop blur has something to blur.
      Positioned::fill(DecoratedBox({.decoration = BoxDecoration{.gradient = SweepGradient{
          .colors = {Color(0xFFFF5F6D), Color(0xFFFFC371), Color(0xFF47CF73), Color(0xFF3A7BD5), Color(0xFFFF5F6D)}}}})),
      Positioned({.left = 24, .top = 24, .child = Container({
          .width = 180, .height = 110,
          .decoration = BoxDecoration{
              .color = Color(0xFFFFFFFF),
              .borderRadius = BorderRadius::only(Radius::circular(32), Radius::circular(4), Radius::circular(16), Radius::circular(48)),
              .boxShadow = {BoxShadow{.color = Color(0x66000000), .offset = {0, 8}, .blurRadius = 18, .spreadRadius = 2}}},
          .child = Center({.child = Text({.text = "Outer", .style = label})})})}),
      Positioned({.left = 232, .top = 24, .child = Container({
          .width = 180, .height = 110,
          .decoration = BoxDecoration{
              .color = Color(0xFFE8EEF6),
              .border = Border::all(Color(0xFF8899AA), 1.5),
              .borderRadius = BorderRadius::circular(20),
              .boxShadow = {BoxShadow{.color = Color(0x88203040), .offset = {3, 4}, .blurRadius = 12,
                                      .blurStyle = BlurStyle::inner}}},
          .child = Center({.child = Text({.text = "Inset", .style = label})})})}),
      // Frosted panel: blur and desaturate what lies behind it.
      Positioned({.left = 24, .top = 160, .child = ClipRRect({
          .borderRadius = BorderRadius::circular(24),
          .child = BackdropFilter({
              .filter = ImageFilter::compose(ImageFilter::matrix(saturationBrightnessMatrix(0.6, 1.1)),
                                             ImageFilter::blur(10, 10)),
              .child = Container({
                  .width = 388, .height = 150,
                  .padding = EdgeInsets::all(16),
                  .color = Color(0x40FFFFFF),
                  .child = Row({.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 14, .children = {
                      ClipOval({.child = Container({.width = 48, .height = 48,
                                                    .alignment = Alignment::center(), .color = Color(0xFF1B1F24),
                                                    .child = SvgPicture({.svg = icon, .width = 40, .height = 40,
                                                                         .color = Color(0xFFFFD54F)})})}),
                      Expanded({.child = Text({.text = "한국어와 English가 섞인 긴 문장은 두 줄을 넘으면 말줄임표로 끝납니다 — "
                                                        "mixed Hangul and Latin text ends with an ellipsis",
                                               .style = TextStyle{.color = Color(0xFF10141A), .fontFamily = "Pretendard",
                                                                  .fontSize = 17, .fontWeight = FontWeight::w600},
                                               .overflow = TextOverflow::ellipsis,
                                               .maxLines = 2})}),
                  }})})})})}),
  }});
}

TEST(Scene, RendersTheReferenceSceneLikeTheGolden) {
  WidgetTester t({436, 334}, 2.0);
  const Svg icon = Svg::fromFile(kData + "/icon.svg");
  t.pumpWidget(sceneView(icon));
  auto& text = t.renderObjectAs<RenderParagraph>(find::textContaining("English"));
  EXPECT_TRUE(text.didExceedMaxLines());
  EXPECT_EQ(text.textLayout()->lineCount(), 2);
  EXPECT_EQ(text.textLayout()->unknownGlyphCount(), 0);
  const auto result = t.matchesGolden(kData + "/scene.png");
  EXPECT_TRUE(result.matches) << result.message;
  // Crisp at twice the logical size: the frame has device pixels.
  EXPECT_EQ(t.capture().width(), 872);
}

void collectBackdrops(const Layer& layer, std::vector<const BackdropFilterLayer*>& out) {
  if (const auto* b = dynamic_cast<const BackdropFilterLayer*>(&layer)) out.push_back(b);
  if (const auto* c = dynamic_cast<const ContainerLayer*>(&layer)) {
    for (const auto& child : c->children()) collectBackdrops(*child, out);
  }
}

int differentPixels(const Image& a, const Image& b) {
  int different = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) different += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return different;
}

TEST(Scene, BackdropsAreFilteredAgainOnlyWhenWhatLiesBeforeThemChanged) {
  // Three frosted panels 8 px apart, closer than the blur's reach. One box changes below
  // the first panel and is drawn before the panels, one below the second and drawn after
  // them, one inside the third.
  using Setter = std::function<void(const std::function<void()>&)>;
  struct Case {
    const char* name;
    int changer;  // 0: before the panels, 1: after them, 2: inside the third
    std::vector<int> filterRuns;
  };
  const std::vector<Case> cases = {
      {"drawn before, within the first panel's reach", 0, {1, 0, 0}},
      {"drawn after, within the second panel's reach", 1, {0, 0, 0}},
      {"a child of the third panel", 2, {0, 0, 0}},
  };
  for (const double ratio : {1.0, 2.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio));
      std::array<Setter, 3> set;
      std::array<bool, 3> lit{};
      auto changer = [&](int i, double width, double height) {
        return RepaintBoundary({.child = StatefulBuilder({.builder = [&, i, width, height](BuildContext&, const auto& s) -> WidgetRef {
          set[std::size_t(i)] = s;
          return SizedBox({.width = width, .height = height,
                           .child = ColoredBox({.color = lit[std::size_t(i)] ? Color(0xFFE53935) : Color(0xFF1E88E5)})});
        }})});
      };
      WidgetList stripes;
      for (int i = 0; i < 20; ++i) {
        stripes.push_back(Expanded({.child = ColoredBox({.color = Color(i % 2 ? 0xFF4A90E2 : 0xFFF5A623)})}));
      }
      WidgetList children = {
          Positioned::fill(Row({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = stripes})),
          Positioned({.left = 20, .top = 142, .child = changer(0, 80, 8)}),
      };
      for (int p = 0; p < 3; ++p) {
        children.push_back(Positioned({.left = 20 + 108.0 * p, .top = 40, .child = ClipRRect({
            .borderRadius = BorderRadius::circular(12),
            .child = BackdropFilter({.filter = ImageFilter::blur(4, 4), .child = Container({
                .width = 100, .height = 100, .color = Color(0x30FFFFFF),
                .child = Center({.child = p == 2 ? WidgetRef(changer(2, 30, 30)) : WidgetRef(SizedBox({}))})})})})}));
      }
      children.push_back(Positioned({.left = 148, .top = 142, .child = changer(1, 60, 8)}));
      WidgetTester t({400, 200}, ratio);
      t.pumpWidget(Stack({.children = children}));
      std::vector<const BackdropFilterLayer*> panels;
      collectBackdrops(*t.binding().renderView().layer(), panels);
      ASSERT_EQ(panels.size(), 3u);
      std::vector<int> before;
      for (const auto* b : panels) before.push_back(b->filterRuns());

      set[std::size_t(c.changer)]([&] { lit[std::size_t(c.changer)] = true; });
      t.pump();
      std::vector<int> runs;
      for (std::size_t i = 0; i < panels.size(); ++i) runs.push_back(panels[i]->filterRuns() - before[i]);
      EXPECT_EQ(runs, c.filterRuns);
      // The redrawn frame equals one drawn from scratch.
      const Image incremental = t.capture();
      t.host().setSize({400, 200}, ratio);
      t.pump();
      EXPECT_EQ(differentPixels(incremental, t.capture()), 0);
    }
  }
}

// A panel whose picture opens a layer (a translucent group, as glass surfaces draw their
// inner shadows) is kept as a raster: a neighbour drawn after it that changes and whose
// damage reaches into the panel has the panel's part redrawn from that raster, exactly as
// a full redraw draws it.
TEST(Scene, APanelThatOpensLayersIsRedrawnFromItsRasterBesideAChangingNeighbour) {
  struct TranslucentPanel final : CustomPainter {
    void paint(Canvas& canvas, Size size) const override {
      const RRect body = RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, size.width, size.height), Radius::circular(14));
      canvas.saveLayerAlpha(body.rect, 0.7);
      canvas.drawRRect(body, Paint::fill(Color(0xFFF2F2F5)));
      canvas.drawRRect(body.deflate(6), Paint::stroke(Color(0xFF203040), 3));
      canvas.restore();
    }
    bool shouldRepaint(const CustomPainter&) const override { return false; }
  };
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    bool lit = false;
    std::function<void(const std::function<void()>&)> setLit;
    WidgetList stripes;
    for (int i = 0; i < 20; ++i) {
      stripes.push_back(Expanded({.child = ColoredBox({.color = Color(i % 2 ? 0xFF4A90E2 : 0xFFF5A623)})}));
    }
    WidgetList children = {Positioned::fill(Row({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = stripes}))};
    for (int p = 0; p < 3; ++p) {
      children.push_back(Positioned({.left = 20 + 108.0 * p, .top = 20, .child = RepaintBoundary({.child = CustomPaint({
          .painter = std::make_shared<TranslucentPanel>(), .child = SizedBox({.width = 100, .height = 100})})})}));
    }
    // Overlaps the bottom of the first two panels.
    children.push_back(Positioned({.left = 60, .top = 112, .child = RepaintBoundary({.child = StatefulBuilder({
        .builder = [&](BuildContext&, const auto& set) -> WidgetRef {
          setLit = set;
          return SizedBox({.width = 120, .height = 30, .child = ColoredBox({.color = lit ? Color(0xC0E53935) : Color(0xC01E88E5)})});
        }})})}));
    const std::uint64_t start = keptPictureRasterRuns();
    WidgetTester t({360, 160}, ratio);
    t.pumpWidget(Stack({.children = children}));
    const std::uint64_t before = keptPictureRasterRuns();
    EXPECT_EQ(before - start, 3u);  // each panel, once
    setLit([&] { lit = true; });
    t.pump();
    EXPECT_TRUE(t.host().lastDamage().overlaps(Rect::fromLTWH(20, 20, 100, 100).scale(ratio)));
    EXPECT_EQ(keptPictureRasterRuns() - before, 0u);
    const Image incremental = t.capture();
    t.host().setSize({360, 160}, ratio);
    t.pump();
    EXPECT_EQ(differentPixels(incremental, t.capture()), 0);
  }
}

TEST(Scene, RebuildingOneLeafRepaintsOnlyItsBoundary) {
  WidgetTester t({400, 400});
  int value = 0;
  std::function<void(const std::function<void()>&)> setValue;
  WidgetList rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back(RepaintBoundary({.child = SizedBox({.height = 20, .child = Text("row " + std::to_string(i))})}));
  }
  // A fixed-size cell is a relayout boundary: its text changes without laying out the
  // column again.
  rows.push_back(RepaintBoundary({.child = SizedBox({.width = 200, .height = 20, .child = StatefulBuilder({.builder = [&](BuildContext&, const auto& set) -> WidgetRef {
    setValue = set;
    return Text({.key = ValueKey("leaf"), .text = "value " + std::to_string(value)});
  }})})}));
  t.pumpWidget(Column({.crossAxisAlignment = CrossAxisAlignment::start, .children = rows}));
  EXPECT_EQ(t.host().lastDamage(), Rect::fromLTWH(0, 0, 400, 400));
  setValue([&] { value = 7; });
  t.pump();
  EXPECT_TRUE(t.exists(find::text("value 7")));
  const Rect damage = t.host().lastDamage();
  EXPECT_FALSE(damage.isEmpty());
  EXPECT_LE(damage.height(), 22);
  EXPECT_GE(damage.top, 399 - 20 * 21);
  EXPECT_EQ(t.binding().pipelineOwner().lastPaintCount(), 3);  // the boundary, the sized box, the text
  // Nothing changed: nothing is redrawn.
  t.binding().scheduler().scheduleFrame();
  t.pump();
  EXPECT_TRUE(t.host().lastDamage().isEmpty());
}

TEST(Scene, RelayoutOfAColumnRedrawsOnlyWhatChanged) {
  // The changing text is not a relayout boundary: the column lays out again and repaints,
  // but only the row whose pixels changed is redrawn.
  WidgetTester t({400, 400});
  int value = 0;
  std::function<void(const std::function<void()>&)> setValue;
  WidgetList rows;
  for (int i = 0; i < 10; ++i) rows.push_back(RepaintBoundary({.child = Text("row " + std::to_string(i))}));
  rows.push_back(RepaintBoundary({.child = StatefulBuilder({.builder = [&](BuildContext&, const auto& set) -> WidgetRef {
    setValue = set;
    return Text(std::string(std::size_t(value + 1), 'x'));
  }})}));
  t.pumpWidget(Column({.crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Container({.height = 30, .color = Color(0xFFDDEEFF)}),
                                    Column({.crossAxisAlignment = CrossAxisAlignment::start, .children = rows})}}));
  const Rect last = t.getRect(find::textContaining("x"));
  setValue([&] { value = 5; });
  t.pump();
  const Rect damage = t.host().lastDamage();
  EXPECT_FALSE(damage.isEmpty());
  EXPECT_LE(damage.height(), last.height() + 4);
  EXPECT_GE(damage.top, last.top - 2);
  // The redrawn frame equals a frame drawn from scratch.
  const Image incremental = t.capture();
  t.host().setSize({400, 400}, 1.0);
  t.pump();
  const Image full = t.capture();
  int different = 0;
  for (int y = 0; y < 400; y += 2)
    for (int x = 0; x < 400; x += 2) different += incremental.pixel(x, y) != full.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(different, 0);
}

// A picture's own clips bound the area redrawn when it changes; what they cannot bound
// (a clip undone, a difference clip, a blur that spreads past a clip) widens it again.
TEST(Scene, APictureRedrawnThroughItsOwnClipsMatchesAFullRedraw) {
  using Drawing = std::function<void(Canvas&, Color)>;
  struct Case {
    const char* name;
    Drawing paint;
  };
  const std::vector<Case> cases = {
      {"a draw sharing only pixels with the clip's edge", [](Canvas& c, Color colour) {
         c.clipRect(Rect::fromLTRB(50.6, 0, 120, 60));
         c.drawRect(Rect::fromLTRB(10, 10, 50.3, 50), Paint::fill(colour));
         c.drawRect(Rect::fromLTRB(60, 10, 100, 50), Paint::fill(colour));
       }},
      {"a draw overhanging the clip", [](Canvas& c, Color colour) {
         c.clipRect(Rect::fromLTRB(0, 0, 120, 20.4));
         c.drawRect(Rect::fromLTRB(0, 5, 120, 40), Paint::fill(colour));
       }},
      {"a rotated clip", [](Canvas& c, Color colour) {
         c.translate(60, 30);
         c.rotate(0.5);
         c.clipRect(Rect::fromLTRB(-30, -10, 30, 10));
         c.drawRect(Rect::fromLTRB(-60, -60, 60, 60), Paint::fill(colour));
       }},
      {"a clip undone by its restore", [](Canvas& c, Color colour) {
         c.save();
         c.clipRect(Rect::fromLTRB(0, 0, 20, 20));
         c.restore();
         c.drawRect(Rect::fromLTRB(10, 10, 110, 50), Paint::fill(colour));
       }},
      {"a difference clip", [](Canvas& c, Color colour) {
         c.clipRect(Rect::fromLTRB(30, 20, 90, 40), ClipOp::difference);
         c.drawRect(Rect::fromLTRB(0, 0, 120, 60), Paint::fill(colour));
       }},
      {"a round clip", [](Canvas& c, Color colour) {
         Path circle;
         circle.addOval(Rect::fromLTRB(30.5, 5.5, 80.5, 55.5));
         c.clipPath(circle);
         c.drawRect(Rect::fromLTRB(0, 0, 120, 60), Paint::fill(colour));
       }},
      {"a clip given right to left", [](Canvas& c, Color colour) {
         c.clipRect(Rect{100.5, 50.5, 20.2, 10.2});
         c.drawRect(Rect::fromLTRB(0, 0, 120, 60), Paint::fill(colour));
       }},
      {"a blurred layer with a clip inside", [](Canvas& c, Color colour) {
         c.saveLayer(std::nullopt, Paint{}, ImageFilter::blur(4, 4));
         c.clipRect(Rect::fromLTRB(40, 20, 80, 40));
         c.drawRect(Rect::fromLTRB(0, 0, 120, 60), Paint::fill(colour));
         c.restore();
       }},
  };
  struct Painter final : CustomPainter {
    const Drawing* paintWith;
    Color colour;
    Painter(const Drawing* p, Color c) : paintWith(p), colour(c) {}
    void paint(Canvas& canvas, Size) const override { (*paintWith)(canvas, colour); }
    bool shouldRepaint(const CustomPainter& old) const override {
      return static_cast<const Painter&>(old).colour != colour;
    }
  };
  for (const double ratio : {1.0, 2.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio));
      Color colour(0xFF1E88E5);
      std::function<void(const std::function<void()>&)> setColour;
      WidgetTester t({200, 100}, ratio);
      t.pumpWidget(Stack({.children = {
          Positioned::fill(ColoredBox({.color = Color(0xFFF5A623)})),
          Positioned({.left = 20.3, .top = 10.6, .child = RepaintBoundary({.child = StatefulBuilder({
              .builder = [&](BuildContext&, const auto& set) -> WidgetRef {
                setColour = set;
                return CustomPaint({.painter = std::make_shared<Painter>(&c.paint, colour),
                                    .child = SizedBox({.width = 120, .height = 60})});
              }})})}),
      }}));
      setColour([&] { colour = Color(0xC0E53935); });
      t.pump();
      EXPECT_FALSE(t.host().lastDamage().isEmpty());
      if (std::string(c.name) == "a draw overhanging the clip") {
        EXPECT_LE(t.host().lastDamage().height(), std::ceil(21 * ratio));
      }
      const Image incremental = t.capture();
      t.host().setSize({200, 100}, ratio);
      t.pump();
      EXPECT_EQ(differentPixels(incremental, t.capture()), 0);
    }
  }
}

TEST(Scene, AColourChangeRepaintsTextWithoutLayingItOut) {
  auto view = [](Color colour) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = Text({.text = "HI there",
                                 .style = TextStyle{.color = colour, .fontSize = 40, .fontWeight = FontWeight::w800}})});
  };
  const Color red(0xFFD02020), blue(0xFF2040F0);
  auto count = [](const Image& image, Color colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour.value ? 1 : 0;
    return n;
  };
  WidgetTester t({240, 60});
  Color colour = red;
  std::function<void(const std::function<void()>&)> setColour;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const auto& set) -> WidgetRef {
    setColour = set;
    return view(colour);
  }}));
  auto& paragraph = t.renderObjectAs<RenderParagraph>(find::text("HI there"));
  const auto before = paragraph.textLayout();
  const std::size_t shaped = textLayoutCacheStats().shaped;
  ASSERT_GT(count(t.capture(), red), 0);

  setColour([&] { colour = blue; });
  t.pump();
  EXPECT_EQ(t.binding().pipelineOwner().lastLayoutCount(), 0);
  EXPECT_EQ(textLayoutCacheStats().shaped, shaped);
  ASSERT_NE(paragraph.textLayout(), before);
  EXPECT_EQ(paragraph.textLayout()->width(), before->width());
  const Image recoloured = t.capture();
  EXPECT_EQ(count(recoloured, red), 0);
  EXPECT_GT(count(recoloured, blue), 0);

  // The same pixels as the text drawn blue from the start.
  clearTextLayoutCache();
  WidgetTester fresh({240, 60});
  fresh.pumpWidget(view(blue));
  const Image expected = fresh.capture();
  int different = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) different += recoloured.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(different, 0);
}

TEST(Scene, RepaintBoundarySnapshotsItsSubtree) {
  WidgetTester t({200, 200});
  t.pumpWidget(Center({.child = RepaintBoundary({.key = ValueKey("rb"), .child = Container({
      .width = 20, .height = 10, .color = Color(0xFF00FF00)})})}));
  const Image image = t.renderObject(find::byKey(ValueKey("rb"))).toImage(2.0);
  EXPECT_EQ(image.width(), 40);
  EXPECT_EQ(image.height(), 20);
  EXPECT_EQ(image.pixel(20, 10), 0xFF00FF00u);
}

TEST(Scene, DamageKeepsChangesFarApartAsPartsAndMergesTheRest) {
  struct Case {
    std::vector<Rect> added;
    std::size_t parts;
  };
  const Rect caret = Rect::fromLTWH(800, 90, 2, 20);
  const Rect list = Rect::fromLTWH(30, 140, 1040, 580);
  for (const Case& c : std::vector<Case>{
           {{caret, list}, 2},                                                   // far apart: each its own
           {{list, Rect::fromLTWH(500, 700, 600, 40)}, 1},                       // overlapping
           {{Rect::fromLTWH(0, 0, 100, 20), Rect::fromLTWH(0, 20, 100, 20)}, 1},  // side by side
           // rows of a list, the padding between them apart
           {{Rect::fromLTWH(30, 140, 1040, 442), Rect::fromLTWH(30, 589, 1040, 34), Rect::fromLTWH(30, 630, 1040, 91)}, 1},
           {{Rect::fromLTWH(0, 0, 10, 10), Rect::fromLTWH(500, 500, 10, 10), Rect::fromLTWH(1000, 1000, 10, 10),
             Rect::fromLTWH(1500, 1500, 10, 10), Rect::fromLTWH(2000, 2000, 10, 10), Rect::fromLTWH(2500, 2500, 10, 10)},
            4},  // many far apart: the cheapest merged until four are left
           {{Rect{}, caret}, 1},
       }) {
    DamageArea damage;
    Rect bounds;
    for (const Rect& r : c.added) {
      damage.add(r);
      bounds = bounds.unite(r);
    }
    EXPECT_EQ(damage.rects().size(), c.parts);
    EXPECT_EQ(damage.bounds(), bounds);
    for (const Rect& r : c.added) {
      if (r.isEmpty()) continue;
      EXPECT_TRUE(std::any_of(damage.rects().begin(), damage.rects().end(),
                              [&](const Rect& part) { return part.intersect(r) == r; }));
    }
  }
}

// Two layers far apart that change redraw their own areas, not what lies between them,
// and give the pixels of a fresh frame.
TEST(Scene, ChangesFarApartRedrawOnlyTheirOwnAreas) {
  auto square = [](Rect r, Color colour) {
    Canvas c;
    c.drawRRect(RRect::fromRectAndRadius(r, Radius::circular(3)), Paint::fill(colour));
    return std::make_shared<PictureLayer>(c.endRecording());
  };
  auto scene = [&](Color colour) {
    auto root = std::make_shared<OffsetLayer>();
    Canvas page;
    page.drawRect(Rect::fromLTWH(0, 0, 200, 200), Paint::fill(Color(0xFF202020)));
    root->append(std::make_shared<PictureLayer>(page.endRecording()));
    root->append(square(Rect::fromLTWH(4, 4, 20, 20), colour));
    root->append(square(Rect::fromLTWH(170, 170, 20, 20), colour));
    return root;
  };
  RasterSurface surface(200, 200);
  Compositor compositor;
  auto root = scene(Color(0xFF00FF00));
  compositor.composite(*root, surface, Color(0xFFFFFFFF), true);
  surface.clear(Color(0xFFFF00FF), Rect::fromLTWH(90, 90, 20, 20));  // left alone unless redrawn

  auto page = root->children()[0];
  root->removeAllChildren();
  root->append(page);
  root->append(square(Rect::fromLTWH(4, 4, 20, 20), Color(0xFF0000FF)));
  root->append(square(Rect::fromLTWH(170, 170, 20, 20), Color(0xFF0000FF)));
  const Rect damage = compositor.composite(*root, surface, Color(0xFFFFFFFF), false);
  EXPECT_EQ(damage, Rect::fromLTRB(4, 4, 190, 190));
  EXPECT_EQ(surface.pixel(100, 100), 0xFFFF00FFu);

  RasterSurface fresh(200, 200);
  Compositor freshCompositor;
  auto expected = scene(Color(0xFF0000FF));
  freshCompositor.composite(*expected, fresh, Color(0xFFFFFFFF), true);
  for (const Rect area : {Rect::fromLTWH(0, 0, 30, 30), Rect::fromLTWH(165, 165, 35, 35)}) {
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x)
        ASSERT_EQ(surface.pixel(x, y), fresh.pixel(x, y)) << "at " << x << "," << y;
  }
}

// A repaint boundary keeps its layer; the faded layer it was painted into goes when the
// compositor lets go of the frame that drew it. The boundary's layer must not point at it.
TEST(Scene, ALayerOutlivingTheContainerItWasPaintedIntoIsLeftWithoutAParent) {
  RasterSurface surface(64, 64);
  Compositor compositor;
  auto root = std::make_shared<OffsetLayer>();
  auto faded = std::make_shared<OpacityLayer>(128);
  auto boundary = std::make_shared<OffsetLayer>();
  root->append(faded);
  faded->append(boundary);
  compositor.composite(*root, surface, Color(0xFFFFFFFF), true);

  root->removeAllChildren();
  faded.reset();
  // The compositor held the old child list until this frame.
  compositor.composite(*root, surface, Color(0xFFFFFFFF), false);
  EXPECT_EQ(boundary->parent(), nullptr);

  boundary->removeAllChildren();
  boundary->markNeedsComposite();
  root->append(boundary);
  EXPECT_EQ(boundary->parent(), root.get());
  compositor.composite(*root, surface, Color(0xFFFFFFFF), false);
}

}  // namespace
}  // namespace tarvik::engine
