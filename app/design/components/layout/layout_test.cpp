#include "app/design/components/layout/gap.hpp"
#include "app/design/components/layout/header_wrap_layout.hpp"
#include "app/design/components/layout/render_gap.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/log.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit {
namespace {

using engine::Rect;
using engine::TextDirection;
using engine::WidgetRef;

WidgetRef underKitTheme(WidgetRef child, double scaling = 1.0) {
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = scaling}),
                .child = std::move(child)});
}

WidgetRef atTopLeft(WidgetRef child) {
  return engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)});
}

const engine::Key kLeading = engine::ValueKey("leading");
const engine::Key kTrailing = engine::ValueKey("trailing");

/// A header `width` wide (unbounded when absent) at the top-left corner: the leading child
/// 40 high and 300 wide by nature (a tight width overrides it), the trailing child `trailingHeight` high and 200 wide.
WidgetRef headerAt(std::optional<double> width, TextDirection direction, double trailingHeight = 30,
                 double leadingWidth = 300) {
  WidgetRef layout = HeaderWrapLayout({.minLeadingWidth = 160,
                                       .gap = 16,
                                       .textDirection = direction,
                                       .leading = engine::SizedBox({.key = kLeading, .width = leadingWidth,
                                                                    .height = 40}),
                                       .trailing = engine::SizedBox({.key = kTrailing, .width = 200,
                                                                     .height = trailingHeight})});
  if (!width) return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start, .children = {layout}});
  return atTopLeft(engine::SizedBox({.width = *width, .child = layout}));
}

TEST(HeaderWrapLayout, KeepsTheActionsBesideTheTitleOrWrapsThemBelow) {
  struct Case {
    const char* name;
    std::optional<double> width;
    TextDirection direction;
    double trailingHeight;
    Rect leading;
    Rect trailing;
  };
  const std::vector<Case> cases = {
      {"600: one row, title 384 wide", 600, TextDirection::ltr, 30, Rect::fromLTWH(0, 0, 384, 40),
       Rect::fromLTWH(400, 5, 200, 30)},
      {"600 right-to-left: mirrored", 600, TextDirection::rtl, 30, Rect::fromLTWH(216, 0, 384, 40),
       Rect::fromLTWH(0, 5, 200, 30)},
      {"370: 154 left is under 160, actions below at the start", 370, TextDirection::ltr, 30,
       Rect::fromLTWH(0, 0, 370, 40), Rect::fromLTWH(0, 56, 200, 30)},
      {"370 right-to-left: actions below at the right", 370, TextDirection::rtl, 30, Rect::fromLTWH(0, 0, 370, 40),
       Rect::fromLTWH(170, 56, 200, 30)},
      {"376: exactly 160 left stays on one row", 376, TextDirection::ltr, 30, Rect::fromLTWH(0, 0, 160, 40),
       Rect::fromLTWH(176, 5, 200, 30)},
      {"taller actions centre the title", 600, TextDirection::ltr, 60, Rect::fromLTWH(0, 10, 384, 40),
       Rect::fromLTWH(400, 0, 200, 60)},
      {"unbounded: as wide as the title wants", std::nullopt, TextDirection::ltr, 30, Rect::fromLTWH(0, 0, 300, 40),
       Rect::fromLTWH(316, 5, 200, 30)},
  };
  for (const auto& c : cases) {
    engine::WidgetTester t({800, 600});
    t.pumpWidget(headerAt(c.width, c.direction, c.trailingHeight));
    EXPECT_EQ(t.getRect(engine::find::byKey(kLeading)), c.leading) << c.name;
    EXPECT_EQ(t.getRect(engine::find::byKey(kTrailing)), c.trailing) << c.name;
  }
}

TEST(HeaderWrapLayout, AShortTitleUnderAnUnboundedWidthStillPutsTheActionsBelow) {
  engine::WidgetTester t({800, 600});
  t.pumpWidget(headerAt(std::nullopt, TextDirection::ltr, 30, 100));
  // Row width = 100 + 16 + 200 = 316; 316 − 200 − 16 = 100 < 160.
  EXPECT_EQ(t.getRect(engine::find::byKey(kLeading)), Rect::fromLTWH(0, 0, 316, 40));
  EXPECT_EQ(t.getRect(engine::find::byKey(kTrailing)), Rect::fromLTWH(0, 56, 200, 30));
}

TEST(HeaderWrapLayout, IntrinsicAndDrySizesAgreeWithLayout) {
  engine::WidgetTester t({800, 600});
  t.pumpWidget(headerAt(600, TextDirection::ltr));
  auto& box = t.renderObjectAs<RenderHeaderWrapLayout>(engine::find::byType<HeaderWrapLayout>());
  EXPECT_EQ(box.getMaxIntrinsicWidth(engine::kInfinity), 300 + 16 + 200);
  EXPECT_EQ(box.getMinIntrinsicWidth(engine::kInfinity), 300) << "the wider child, each alone on a line";
  EXPECT_EQ(box.getMinIntrinsicHeight(600), 40);
  EXPECT_EQ(box.getMaxIntrinsicHeight(370), 40 + 16 + 30);
  EXPECT_EQ(box.getDryLayout({0, 370, 0, engine::kInfinity}), (engine::Size{370, 86}));
  EXPECT_EQ(box.getDryLayout({0, 600, 0, engine::kInfinity}), (engine::Size{600, 40}));
  EXPECT_EQ(box.size(), (engine::Size{600, 40}));
}

// --- gaps ---

const engine::Key kGap = engine::ValueKey("gap");

WidgetRef gapOf8(std::optional<double> cross = std::nullopt) {
  return Gap({.key = kGap, .style = CoreGapStyle{.gap = 8, .crossGap = cross}});
}

TEST(Gap, RunsAlongTheAxisOfWhatItStandsIn) {
  using Make = std::function<WidgetRef()>;
  struct Case {
    const char* name;
    Make tree;
    engine::Size want;
  };
  const std::vector<Case> cases = {
      {"row", [&] { return atTopLeft(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = {gapOf8()}})); },
       {8, 0}},
      {"row with a cross gap",
       [&] { return atTopLeft(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = {gapOf8(3)}})); }, {8, 3}},
      {"column with a cross gap",
       [&] { return atTopLeft(engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = {gapOf8(3)}})); },
       {3, 8}},
      {"directly in a vertical list: the list's axis",
       [&] { return WidgetRef(engine::ListView({.children = {gapOf8(3)}})); }, {800, 8}},
      {"directly in a horizontal list",
       [&] { return WidgetRef(engine::ListView({.scrollDirection = engine::Axis::horizontal, .children = {gapOf8(3)}})); },
       {8, 600}},
      {"a row inside a vertical list wins over the list",
       [&] {
         return WidgetRef(engine::ListView({.children = {engine::Row({.children = {gapOf8()}})}}));
       },
       {8, 0}},
  };
  for (const auto& c : cases) {
    engine::WidgetTester t({800, 600});
    t.pumpWidget(underKitTheme(c.tree()));
    EXPECT_EQ(t.getSize(engine::find::byKey(kGap)), c.want) << c.name;
  }
}

TEST(Gap, WithoutAStyleIsFourTimesTheThemeScaling) {
  for (const auto& [scaling, want] : {std::pair{1.0, 4.0}, {1.25, 5.0}}) {
    engine::WidgetTester t({800, 600});
    t.pumpWidget(underKitTheme(engine::Align({.alignment = engine::Alignment::topLeft(),
                                       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                             .children = {Gap({.key = kGap})}})}),
                        scaling));
    EXPECT_EQ(t.getSize(engine::find::byKey(kGap)).width, want) << scaling;
  }
}

TEST(Gap, IntrinsicSizesFollowTheResolvedAxis) {
  engine::WidgetTester t({800, 600});
  t.pumpWidget(underKitTheme(engine::Column({.children = {gapOf8(3), Gap({.style = CoreGapStyle{.gap = 8}})}})));
  auto gaps = t.findAll(engine::find::byType<RawGap>());
  ASSERT_EQ(gaps.size(), 2u);
  auto& crossed = dynamic_cast<RenderGap&>(*gaps[0]->findRenderObject());
  auto& plain = dynamic_cast<RenderGap&>(*gaps[1]->findRenderObject());
  EXPECT_EQ(crossed.getMinIntrinsicHeight(100), 8);
  EXPECT_EQ(crossed.getMaxIntrinsicHeight(0), 8);
  EXPECT_EQ(crossed.getMinIntrinsicWidth(5), 3);
  EXPECT_EQ(plain.getMaxIntrinsicWidth(100), 0);
  EXPECT_FALSE(plain.getDryBaseline({0, 100, 0, 100}, engine::TextBaseline::alphabetic).has_value());
}

TEST(Gap, WithNoAxisLogsItsPlaceAndTakesNoSpaceInsteadOfFailingTheFrame) {
  std::vector<std::string> errors;
  auto previous = platform::setLogSink([&](platform::LogLevel level, std::string_view, std::string_view message) {
    if (level == platform::LogLevel::error) errors.emplace_back(message);
  });
  engine::WidgetTester t({800, 600});
  const engine::Key sibling = engine::ValueKey("sibling");
  t.pumpWidget(underKitTheme(Stacks({.children = {engine::SizedBox({.key = sibling, .width = 50, .height = 20}), gapOf8(3)}})));
  t.pump();
  platform::setLogSink(previous);
  EXPECT_EQ(t.getSize(engine::find::byKey(kGap)), (engine::Size{0, 0}));
  EXPECT_EQ(t.getSize(engine::find::byKey(sibling)), (engine::Size{50, 20})) << "the rest of the frame is laid out";
  ASSERT_EQ(errors.size(), 1u) << "reported once, not on every layout";
  EXPECT_NE(errors[0].find("a gap must be placed directly inside a flex layout or be given a fallback direction"),
            std::string::npos);
  EXPECT_NE(errors[0].find("RenderGap (child 1) in RenderStack"), std::string::npos) << errors[0];
}

// --- stacks ---

TEST(Stacks, DefaultsToTheTopStartCornerLooseFitAndAHardEdge) {
  engine::WidgetTester t({800, 600});
  const engine::Key child = engine::ValueKey("child");
  t.pumpWidget(underKitTheme(atTopLeft(Stacks({.children = {engine::SizedBox({.width = 300, .height = 200}),
                                                   engine::SizedBox({.key = child, .width = 50, .height = 20})}}))));
  const auto& stack = t.widget<engine::Stack>(engine::find::byType<engine::Stack>());
  EXPECT_EQ(stack.props.alignment, engine::Alignment::topStart());
  EXPECT_EQ(stack.props.fit, engine::StackFit::loose);
  EXPECT_EQ(stack.props.clipBehavior, engine::Clip::hardEdge);
  EXPECT_FALSE(stack.props.textDirection.has_value());
  EXPECT_EQ(t.getRect(engine::find::byKey(child)), Rect::fromLTWH(0, 0, 50, 20));

  t.pumpWidget(underKitTheme(atTopLeft(Stacks({.textDirection = CoreTextDirection::rtl,
                                      .children = {engine::SizedBox({.width = 300, .height = 200}),
                                                   engine::SizedBox({.key = child, .width = 50, .height = 20})}}))));
  EXPECT_EQ(t.getRect(engine::find::byKey(child)), Rect::fromLTWH(250, 0, 50, 20)) << "start is the right in rtl";
}

TEST(Stacks, MapsEveryFitAndClipValue) {
  const std::vector<std::pair<CoreStackFit, engine::StackFit>> fits = {{CoreStackFit::loose, engine::StackFit::loose},
                                                                       {CoreStackFit::expand, engine::StackFit::expand},
                                                                       {CoreStackFit::passthrough, engine::StackFit::passthrough}};
  const std::vector<std::pair<CoreClipBehavior, engine::Clip>> clips = {
      {CoreClipBehavior::none, engine::Clip::none},
      {CoreClipBehavior::hardEdge, engine::Clip::hardEdge},
      {CoreClipBehavior::antiAlias, engine::Clip::antiAlias},
      {CoreClipBehavior::antiAliasWithSaveLayer, engine::Clip::antiAliasWithSaveLayer}};
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto& [fit, toolkitFit] = fits[i % fits.size()];
    const auto& [clip, toolkitClip] = clips[i];
    engine::WidgetTester t({200, 200});
    t.pumpWidget(Stacks({.alignment = CoreAlignment{0.5, 1}, .fit = fit, .clip = clip, .children = {}}));
    const auto& stack = t.widget<engine::Stack>(engine::find::byType<engine::Stack>());
    EXPECT_EQ(stack.props.fit, toolkitFit);
    EXPECT_EQ(stack.props.clipBehavior, toolkitClip);
    EXPECT_EQ(stack.props.alignment, engine::Alignment::directionalXY(0.5, 1));
  }
}

TEST(Stacks, CoreAlignmentIsStartRelative) {
  const engine::Alignment a = coreAlignmentToToolkit({-1, -1});
  EXPECT_EQ(a.resolve(TextDirection::ltr), engine::Alignment::topLeft());
  EXPECT_EQ(a.resolve(TextDirection::rtl), engine::Alignment::topRight());
}

TEST(Position, ZeroOnEverySideFillsTheStackAndAbsentValuesStayAbsent) {
  engine::WidgetTester t({800, 600});
  const engine::Key filled = engine::ValueKey("filled");
  const engine::Key pinned = engine::ValueKey("pinned");
  t.pumpWidget(atTopLeft(Stacks({.children = {
                           engine::SizedBox({.width = 300, .height = 200}),
                           Position({.top = 0, .right = 0, .bottom = 0, .left = 0,
                                     .child = engine::SizedBox({.key = filled})}),
                           Position({.right = 10, .width = 40, .child = engine::SizedBox({.key = pinned, .height = 8})}),
                       }})));
  EXPECT_EQ(t.getRect(engine::find::byKey(filled)), Rect::fromLTWH(0, 0, 300, 200));
  EXPECT_EQ(t.getRect(engine::find::byKey(pinned)), Rect::fromLTWH(250, 0, 40, 8));
}

}  // namespace
}  // namespace tarvik::kit
