#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/chat_bubble.hpp"
#include "app/design/components/display/divider.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/indicator.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/display/stat.hpp"

#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/display/display_test_support.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/util/injected_cast.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace display_components_test {

using namespace display_test;
using engine::Rect;
using engine::Size;
using T = CoreColorToken;

TEST(Avatar, ShowsAtMostTwoCharactersWithoutSplittingAny) {
  struct Case {
    const char* name;
    std::optional<std::string> initials;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"one letter", "J", "J"},
      {"three letters", "Kim", "Ki"},
      {"two words keep the first word's start", "Ada Lovelace", "Ad"},
      {"none", std::nullopt, "?"},
      {"empty", "", ""},
      {"Hangul syllables", "한국어", "한국"},
      {"an emoji pair joined by zero-width joiners", "\U0001F469\u200D\U0001F4BB\U0001F468\u200D\U0001F469\u200D\U0001F467!",
       "\U0001F469\u200D\U0001F4BB\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"flags", "\U0001F1F0\U0001F1F7\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", "\U0001F1F0\U0001F1F7\U0001F1EF\U0001F1F5"},
      {"a combining sequence", "e\u0301\u0323a\u0301b", "e\u0301\u0323a\u0301"},
      {"malformed bytes count one each", "\xff\xfe" "ab", "\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Avatar::shownInitials(c.initials), c.shown);
  }

  engine::WidgetTester t;
  t.pumpWidget(themed(Avatar({.initials = "Kim"})));
  EXPECT_TRUE(t.exists(engine::find::text("Ki")));
  t.pumpWidget(themed(Avatar({.initials = "Kim", .child = engine::SizedBox({.width = 4, .height = 4})})));
  EXPECT_FALSE(t.exists(engine::find::text("Ki"))) << "a child replaces the initials";
}

TEST(Avatar, SizeAndShapeRows) {
  const auto resolve = [](CoreAvatarShape shape, CoreComponentSize size) {
    return resolveIn<ResolvedAvatar>(lightTheme(),
                                     [&](engine::BuildContext& c) { return resolveAvatar(c, std::nullopt, shape, size); });
  };
  const ThemeData theme = lightTheme();
  const ResolvedAvatar rounded = resolve(CoreAvatarShape::rounded, CoreComponentSize::sm);
  EXPECT_EQ(rounded.diameter, 32);
  EXPECT_EQ(rounded.containerStyle.borderRadius, CoreBorderRadius::circular(8));
  EXPECT_EQ(rounded.textStyle.fontSize, theme.typography().labelMedium.fontSize);
  EXPECT_EQ(rounded.textStyle.color, tokenColor(theme, T::onPrimaryContainer));
  const ResolvedAvatar circle = resolve(CoreAvatarShape::circle, CoreComponentSize::lg);
  EXPECT_EQ(circle.diameter, 48);
  EXPECT_EQ(circle.containerStyle.borderRadius, CoreBorderRadius::circular(9999));
  EXPECT_EQ(circle.iconTheme.size, 24);

  engine::WidgetTester t;
  t.pumpWidget(themed(Avatar({.initials = "A", .size = CoreComponentSize::lg})));
  EXPECT_EQ(t.getSize(engine::find::byType<Avatar>()), Size(48, 48));
}

TEST(Divider, SpansItsParentAndCollapsesWhereUnbounded) {
  engine::WidgetTester t;
  t.pumpWidget(themed(engine::SizedBox(
      {.width = 300, .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = {Divider({})}})})));
  EXPECT_EQ(t.getSize(engine::find::byType<Divider>()), Size(300, 1));

  t.pumpWidget(themed(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = {Divider({})}})));
  EXPECT_EQ(t.getSize(engine::find::byType<Divider>()).width, 0);

  t.pumpWidget(themed(engine::SizedBox(
      {.height = 50,
       .child = engine::Row({.children = {Divider({.orientation = CoreDividerOrientation::vertical, .semantic = true})}})})));
  EXPECT_EQ(t.getSize(engine::find::byType<Divider>()), Size(1, 50));
  const auto nodes = semanticsNodes(t);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].properties.label, "Separator");

  CoreSurfaceGeometryConstraint geometry;
  geometry.hairline = 1;
  const ResolvedDivider hairline = resolveIn<ResolvedDivider>(
      lightTheme().copyWith({.geometry = geometry}),
      [](engine::BuildContext& c) { return resolveDivider(c, CoreDividerStyle{.thickness = 0.5}); });
  EXPECT_EQ(hairline.thickness, 1);
  EXPECT_EQ(hairline.color, tokenColor(lightTheme(), T::outlineVariant));
}

TEST(Indicator, PinsTheBadgeToTheTopRightCorner) {
  const engine::Key dot = engine::ValueKey("dot");
  struct Case {
    const char* name;
    CoreIndicatorStyle style;
    Rect badge;
  };
  const std::vector<Case> cases{
      {"outside with the default ring", {.offset = -6}, Rect::fromLTWH(38, -6, 8, 8)},
      {"inside without ring", {.offset = 2, .ringWidth = 0}, Rect::fromLTWH(30, 2, 8, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    t.pumpWidget(themed(Indicator({.child = engine::SizedBox({.width = 40, .height = 40}),
                                   .indicator = engine::SizedBox({.key = dot, .width = 8, .height = 8}),
                                   .style = c.style})));
    EXPECT_EQ(t.getRect(engine::find::byKey(dot)), c.badge);
    EXPECT_EQ(t.getSize(engine::find::byType<Indicator>()), Size(40, 40)) << "the child's size";
  }
}

TEST(Kbd, CapsAreAnnouncedAsOneJoinedLabel) {
  engine::WidgetTester t;
  t.pumpWidget(themed(Kbd({.keys = {"Ctrl", "Shift", "K"}})));
  const auto nodes = semanticsNodes(t);
  ASSERT_EQ(nodes.size(), 1u) << "the caps' own texts are left out";
  EXPECT_EQ(nodes[0].properties.label, "Ctrl Shift K");
  EXPECT_EQ(t.findAll(engine::find::byType<InjectedCast>()).size(), 3u) << "one cap per key";
  // Caps are padded by 6 on each side and stand 4 apart.
  EXPECT_EQ(t.getRect(engine::find::text("Shift")).left - t.getRect(engine::find::text("Ctrl")).right, 6 + 4 + 6);

  t.pumpWidget(themed(Kbd({})));
  EXPECT_TRUE(semanticsNodes(t).empty()) << "no keys, no label";
}

TEST(ResolveKbd, AClearFillTakesNoMaterialAndTheBorderIsNotScaled) {
  CoreSurfaceGeometryConstraint geometry;
  geometry.hairline = 0.75;
  const ThemeData glass = lightTheme().copyWith({.geometry = geometry,
                                                 .scaling = 2.0,
                                                 .surfaceOpacity = std::optional<double>(0.5),
                                                 .surfaceBlur = std::optional<double>(10)});
  const auto resolve = [&](std::optional<CoreKbdStyle> style) {
    return resolveIn<ResolvedKbd>(glass, [&](engine::BuildContext& c) { return resolveKbd(c, style); });
  };
  const ResolvedKbd filled = resolve(std::nullopt);
  EXPECT_EQ(filled.surfaceBlur, 10);
  EXPECT_EQ(filled.backgroundColor, tokenColor(glass, T::surface).withOpacity(0.5));
  EXPECT_EQ(filled.minSize, 36);
  const ResolvedKbd clear = resolve(CoreKbdStyle{.backgroundColor = CoreColor(std::uint32_t{0})});
  EXPECT_FALSE(clear.surfaceBlur);
  EXPECT_FALSE(clear.surfaceSheen);
  EXPECT_EQ(clear.borderWidth, 0.75) << "the hairline, not doubled";
  EXPECT_EQ(resolve(CoreKbdStyle{.borderColor = CoreColor(std::uint32_t{0})}).borderWidth, 0);
}

TEST(Stat, AMissingValueShowsADashAndNeverTheUnit) {
  engine::WidgetTester t;
  t.pumpWidget(themed(Stat({.label = "Deployments", .unit = "runs", .caption = "this week"})));
  EXPECT_TRUE(t.exists(engine::find::text("\u2014")));
  EXPECT_FALSE(t.exists(engine::find::text("runs")));
  EXPECT_EQ(t.widget<engine::Text>(engine::find::text("\u2014")).props.style.color,
            tokenColor(lightTheme(), T::onSurfaceVariant));

  t.pumpWidget(themed(Stat({.label = "Usage", .value = "12", .unit = "", .caption = "GB"})));
  EXPECT_EQ(t.findAll(engine::find::byType<Gap>()).size(), 3u) << "an empty unit still adds its gap";

  const auto resolve = [](CoreStatVariant variant) {
    return resolveIn<ResolvedStat>(lightTheme(), [&](engine::BuildContext& c) {
      return resolveStat(c, std::nullopt, variant, CoreComponentSize::md);
    });
  };
  const ResolvedStat outlined = resolve(CoreStatVariant::outlined);
  EXPECT_EQ(outlined.containerStyle.borderColor, CoreColor(T::outlineVariant));
  EXPECT_EQ(outlined.containerStyle.borderWidth, 1);
  EXPECT_EQ(outlined.containerStyle.borderRadius, CoreBorderRadius::circular(16));
  EXPECT_EQ(resolve(CoreStatVariant::filled).containerStyle.borderWidth, 0);
}

TEST(EmptyState, FailureIsAnAlertAndAMissingIconLeavesNoTile) {
  engine::WidgetTester t;
  t.pumpWidget(themed(EmptyState({.title = engine::Text("Could not load"),
                                  .description = engine::Text("Try again"),
                                  .tone = CoreEmptyStateTone::failure,
                                  .showIcon = true})));
  // An alert is a live region that assistive technology reads out when it appears.
  const auto alerts = t.findAll(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* s = dynamic_cast<const KuvoSemantics*>(&w);
    return s && s->props.role == CoreSemanticRole::alert && s->props.container;
  }));
  EXPECT_EQ(alerts.size(), 1u);
  bool live = false;
  for (const auto& node : semanticsNodes(t)) live = live || node.properties.liveRegion;
  EXPECT_TRUE(live);
  EXPECT_EQ(t.findAll(engine::find::byType<Gap>()).size(), 1u) << "only the gap between title and description";
  EXPECT_GE(t.getSize(engine::find::byType<EmptyState>()).height, 240);

  // In a column nothing stretches it, so only the minimum height counts.
  t.pumpWidget(themed(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                      .children = {EmptyState({.title = engine::Text("Nothing here"),
                                                               .description = engine::Text("Add a file"),
                                                               .variant = CoreEmptyStateVariant::compact})}})));
  EXPECT_LT(t.getSize(engine::find::byType<EmptyState>()).height, 150) << "compact has no minimum height";
  for (const auto& node : semanticsNodes(t)) EXPECT_FALSE(node.properties.liveRegion);
}

TEST(ChatBubble, SideChoosesColoursAndWidthIsAFractionOfTheRoom) {
  const auto resolve = [](std::optional<CoreChatAlignment> side, std::optional<CoreChatBubbleStyle> style = std::nullopt,
                          const ThemeData& theme = lightTheme()) {
    return resolveIn<ResolvedChatBubble>(
        theme, [&](engine::BuildContext& c) { return resolveChatBubble(c, side, style, std::nullopt); });
  };
  const ThemeData theme = lightTheme();
  const ResolvedChatBubble own = resolve(CoreChatAlignment::end);
  EXPECT_EQ(own.backgroundColor, tokenColor(theme, T::primary));
  EXPECT_EQ(own.foregroundColor, tokenColor(theme, T::onPrimary));
  const ResolvedChatBubble other = resolve(std::nullopt);
  EXPECT_EQ(other.alignment, CoreChatAlignment::start);
  EXPECT_EQ(other.backgroundColor, tokenColor(theme, T::surfaceContainerHigh));
  EXPECT_EQ(resolve(CoreChatAlignment::start,
                    CoreChatBubbleStyle{.borderRadius = CoreBorderRadius::circular(2),
                                        .tailEdge = CoreChatBubbleTailEdge::top})
                .borderRadius,
            engine::BorderRadius::circular(14));
  const ThemeData glass =
      lightTheme().copyWith({.surfaceOpacity = std::optional<double>(0.5), .surfaceBlur = std::optional<double>(10)});
  EXPECT_EQ(resolve(CoreChatAlignment::end, std::nullopt, glass).surfaceBlur, 10);
  EXPECT_FALSE(resolve(CoreChatAlignment::end, CoreChatBubbleStyle{.backgroundColor = CoreColor(std::uint32_t{0})}, glass)
                   .surfaceBlur);

  engine::WidgetTester t({800, 400});
  const std::string text(400, 'x');
  const auto column = [&](std::optional<CoreChatBubbleStyle> style) {
    return themed(engine::SizedBox(
        {.width = 600,
         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .children = {ChatBubble({.child = engine::Text(text), .style = style})}})}));
  };
  t.pumpWidget(column(std::nullopt));
  EXPECT_EQ(t.getSize(engine::find::byType<ChatBubble>()).width, 450);
  t.pumpWidget(column(CoreChatBubbleStyle{.maxWidthFactor = 1.0}));
  EXPECT_EQ(t.getSize(engine::find::byType<ChatBubble>()).width, 600);
}

TEST(ChatBubble, TailSitsOutsideTheBubbleOnItsSide) {
  const engine::Key bubble = engine::ValueKey("bubble");
  for (const CoreChatAlignment side : {CoreChatAlignment::start, CoreChatAlignment::end}) {
    SCOPED_TRACE(side == CoreChatAlignment::end ? "end" : "start");
    engine::WidgetTester t;
    t.pumpWidget(themed(engine::Padding(
        {.padding = engine::EdgeInsets::all(20),
         .child = ChatBubble({.key = bubble, .child = engine::Text("Hi"), .alignment = side, .tail = true})})));
    const Rect box = t.getRect(engine::find::byKey(bubble));
    const Rect tail = t.getRect(engine::find::byType<engine::CustomPaint>());
    EXPECT_EQ(tail.size(), Size(8, 8));
    EXPECT_EQ(tail.bottom, box.bottom);
    if (side == CoreChatAlignment::end) {
      EXPECT_EQ(tail.right, box.right + 7);
    } else {
      EXPECT_EQ(tail.left, box.left - 7);
    }
  }
}

}  // namespace display_components_test
}  // namespace tarvik::kit
