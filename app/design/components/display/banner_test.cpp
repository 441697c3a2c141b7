#include "app/design/components/display/banner.hpp"

#include "app/design/components/display/display_test_support.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit {
namespace banner_test {

using namespace display_test;
using engine::Offset;
using engine::Rect;

const engine::Key kLeading = engine::ValueKey("leading");
const engine::Key kContent = engine::ValueKey("content");
const engine::Key kTrailing = engine::ValueKey("trailing");

/// A body of `width` with a 16 × 16 icon, a 20-high text block and a 60 × 30 action.
engine::WidgetRef body(double width, bool withLeading = true) {
  return engine::SizedBox(
      {.width = width,
       .child = BannerBody({.leadingGap = 12,
                            .gap = 12,
                            .contentMinWidth = 240,
                            .runSpacing = 8,
                            .leading = withLeading ? engine::WidgetRef(engine::SizedBox({.key = kLeading, .width = 16, .height = 16}))
                                                   : nullptr,
                            .content = engine::SizedBox({.key = kContent, .height = 20}),
                            .trailing = engine::SizedBox({.key = kTrailing, .width = 60, .height = 30})})});
}

TEST(BannerBody, ActionWrapsWhenTheTextWouldKeepLessThanItsMinimumWidth) {
  // The text has 340 − (16 + 12) = 312 = 240 + 12 + 60 beside the icon: just enough.
  struct Case {
    const char* name;
    double width;
    engine::TextDirection direction;
    Rect leading, content, trailing;
    double height;
  };
  using engine::TextDirection;
  const std::vector<Case> cases{
      {"inline", 340, TextDirection::ltr, Rect::fromLTWH(0, 7, 16, 16), Rect::fromLTWH(28, 5, 240, 20),
       Rect::fromLTWH(280, 0, 60, 30), 30},
      {"one pixel less wraps", 339, TextDirection::ltr, Rect::fromLTWH(0, 2, 16, 16), Rect::fromLTWH(28, 0, 311, 20),
       Rect::fromLTWH(28, 28, 60, 30), 58},
      {"inline, right to left", 340, TextDirection::rtl, Rect::fromLTWH(324, 7, 16, 16), Rect::fromLTWH(72, 5, 240, 20),
       Rect::fromLTWH(0, 0, 60, 30), 30},
      {"wrapped, right to left", 339, TextDirection::rtl, Rect::fromLTWH(323, 2, 16, 16), Rect::fromLTWH(0, 0, 311, 20),
       Rect::fromLTWH(251, 28, 60, 30), 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    t.pumpWidget(themed(body(c.width), lightTheme(), c.direction));
    EXPECT_EQ(t.getRect(engine::find::byKey(kLeading)), c.leading);
    EXPECT_EQ(t.getRect(engine::find::byKey(kContent)), c.content);
    EXPECT_EQ(t.getRect(engine::find::byKey(kTrailing)), c.trailing);
    auto& render = t.renderObjectAs<RenderBannerBody>(engine::find::byType<BannerBody>());
    EXPECT_EQ(render.size(), engine::Size(c.width, c.height));
    // Dry layout and the intrinsic heights follow the same rule, for lazy lists.
    EXPECT_EQ(render.getDryLayout(engine::BoxConstraints::tightFor(c.width, std::nullopt)), render.size());
    EXPECT_EQ(render.getMaxIntrinsicHeight(c.width), c.height);
    EXPECT_EQ(render.getMinIntrinsicHeight(c.width), c.height);
  }
}

TEST(BannerBody, WithoutIconOrActionTheTextTakesTheWholeWidth) {
  engine::WidgetTester t;
  t.pumpWidget(themed(engine::SizedBox(
      {.width = 300, .child = BannerBody({.leadingGap = 12, .gap = 8, .contentMinWidth = 240, .runSpacing = 8,
                                          .content = engine::SizedBox({.key = kContent, .height = 20})})})));
  EXPECT_EQ(t.getRect(engine::find::byKey(kContent)), Rect::fromLTWH(0, 0, 300, 20));
  auto& render = t.renderObjectAs<RenderBannerBody>(engine::find::byType<BannerBody>());
  EXPECT_EQ(render.getMaxIntrinsicWidth(20), 0) << "a box without width asks for none";
}

TEST(BannerBody, IntrinsicWidthsAddTheIconAndTheAction) {
  engine::WidgetTester t;
  t.pumpWidget(themed(body(400)));
  auto& render = t.renderObjectAs<RenderBannerBody>(engine::find::byType<BannerBody>());
  EXPECT_EQ(render.getMaxIntrinsicWidth(engine::kInfinity), 16 + 12 + 0 + 12 + 60);
  EXPECT_EQ(render.getMinIntrinsicWidth(engine::kInfinity), 16 + 12 + 60);
}

TEST(Banner, RestylesItsActionAndAnnouncesItself) {
  engine::WidgetTester t;
  t.pumpWidget(themed(engine::SizedBox(
      {.width = 500,
       .child = Banner({.title = engine::Text("Saved"),
                        .variant = CoreBannerVariant::info,
                        .action = Button({.child = engine::Text("Undo"),
                                          .onPressed = [] {},
                                          .variant = CoreButtonVariant::plain,
                                          .style = CoreButtonStyle{.foregroundColor = CoreColor(CoreColorToken::tertiary)}})})})));
  const Button& action = t.widget<Button>(engine::find::byType<Button>());
  ASSERT_TRUE(action.props.style);
  EXPECT_EQ(action.props.style->padding, (CoreEdgeInsets{8, 0, 8, 0})) << "a plain action loses its vertical padding";
  EXPECT_EQ(action.props.style->foregroundColor, CoreColor(CoreColorToken::tertiary)) << "its own colour wins";
  EXPECT_EQ(action.props.style->hoverForegroundColor, CoreColor(CoreColorToken::onInfoContainer));
  EXPECT_EQ(action.props.style->stateLayer, (CoreStateLayer{.hover = 0.03, .focus = 0.08, .pressed = 0.12}));

  // One container: its label leads, the texts inside it follow.
  bool announced = false;
  for (const auto& node : semanticsNodes(t)) announced = announced || node.properties.label.value_or("").starts_with("Banner");
  EXPECT_TRUE(announced);
}

TEST(Banner, AZeroStyleGivesAStripAsTallAsItsContent) {
  engine::WidgetTester t;
  const CoreBannerStyle tight{.borderRadius = CoreBorderRadius{}, .minHeight = 0, .padding = CoreEdgeInsets{}};
  t.pumpWidget(themed(engine::SizedBox(
      {.width = 400,
       .child = Banner({.title = engine::SizedBox({.height = 10}), .showIcon = false, .style = tight})})));
  EXPECT_EQ(t.getSize(engine::find::byType<Banner>()).height, 10);
  t.pumpWidget(themed(engine::SizedBox({.width = 400, .child = Banner({.title = engine::Text("Notice")})})));
  EXPECT_EQ(t.getSize(engine::find::byType<Banner>()).height, 72) << "the default minimum height";

  // The whole strip measures without layout, as a lazy list asks it to.
  t.pumpWidget(themed(engine::SizedBox(
      {.width = 330,
       .child = Banner({.title = engine::Text("A title long enough to wrap once in a narrow strip of text"),
                        .description = engine::Text("Details"),
                        .action = Button({.child = engine::Text("Retry"), .onPressed = [] {}})})})));
  auto& strip = dynamic_cast<engine::RenderBox&>(t.renderObject(engine::find::byType<Banner>()));
  EXPECT_EQ(strip.getDryLayout(engine::BoxConstraints::tightFor(330, std::nullopt)), strip.size());
  EXPECT_EQ(strip.getMaxIntrinsicHeight(330), strip.size().height);
}

TEST(ResolveBanner, ActionGapAndMaterial) {
  const auto resolve = [](bool action, const ThemeData& theme) {
    return resolveIn<ResolvedBanner>(theme, [&](engine::BuildContext& c) {
      return resolveBanner(c, std::nullopt, action, CoreBannerVariant::warning, CoreBannerEmphasis::weak);
    });
  };
  EXPECT_EQ(resolve(true, lightTheme()).actionGap, 12);
  EXPECT_EQ(resolve(false, lightTheme()).actionGap, 8);
  const ThemeData glass = lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.5)});
  EXPECT_EQ(resolve(false, glass).backgroundColor,
            tokenColor(glass, CoreColorToken::warningContainer).withOpacity(0.5))
      << "a translucent content surface makes the fill translucent";
}

}  // namespace banner_test
}  // namespace tarvik::kit
