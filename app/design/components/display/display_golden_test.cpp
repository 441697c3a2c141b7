#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/banner.hpp"
#include "app/design/components/display/chat_bubble.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/display/divider.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/indicator.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/display/stat.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace display_golden_test {

using namespace std::chrono_literals;
using engine::WidgetList;
using engine::WidgetRef;
using Z = CoreComponentSize;

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

WidgetRef icon(const char* name) { return Icon({.name = {"lucide", name}}); }

/// `child` on the theme's surface, padded, in the given direction.
WidgetRef page(const ThemeData& theme, WidgetRef child, engine::TextDirection direction = engine::TextDirection::ltr) {
  return Theme({.data = theme,
                .child = engine::Directionality(
                    {.textDirection = direction,
                     .child = engine::ColoredBox(
                         {.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                          .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                  .child = engine::DefaultTextStyle(
                                                      {.style = CoreTextStyleToToolkit::toValue(
                                                           CoreTextStyle{.token = CoreTextStyleToken::bodyMedium}, theme,
                                                           CoreColorToToolkit::toValue(theme.colorScheme().onSurface())),
                                                       .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                                 .child = std::move(child)})})})})})});
}

WidgetRef column(WidgetList children, double spacing = 12) {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = spacing,
                         .children = std::move(children)});
}

WidgetRef row(WidgetList children, double spacing = 10) {
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                      .spacing = spacing,
                      .children = std::move(children)});
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << result.message;
}

/// Draws `sheet` in light and dark and compares each with its golden.
void goldens(const std::string& name, engine::Size size, const std::function<WidgetRef(const ThemeData&)>& sheet) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t(size);
    t.pumpWidget(page(themeFor(dark), sheet(themeFor(dark))));
    t.pumpAndSettle();
    expectGolden(t, name, dark);
  }
}

// Every tone in the three forms, then the sizes of a label badge with its dot and icon.
TEST(DisplayGoldens, Badges) {
  using Tone = CoreBadgeTone;
  goldens("badges", {620, 330}, [](const ThemeData&) {
    WidgetList rows;
    for (const Tone tone : {Tone::neutral, Tone::primary, Tone::info, Tone::success, Tone::warning, Tone::destructive}) {
      rows.push_back(row({Badge({.tone = tone, .label = engine::Text("배포됨 Live")}),
                          Badge({.tone = tone, .label = engine::Text("Ready"), .showDot = true}),
                          Badge({.tone = tone, .label = engine::Text("Synced"), .icon = icon("check")}),
                          Badge({.tone = tone, .form = CoreBadgeForm::count, .label = engine::Text("7")}),
                          Badge({.tone = tone, .form = CoreBadgeForm::count, .label = engine::Text("128")}),
                          Badge({.tone = tone, .form = CoreBadgeForm::dot})}));
    }
    WidgetList sizes;
    for (const Z size : {Z::xs, Z::sm, Z::md, Z::lg, Z::xl, Z::xl2}) {
      sizes.push_back(Badge({.tone = Tone::primary, .size = size, .label = engine::Text("새 항목"), .icon = icon("star"),
                             .showDot = true}));
    }
    rows.push_back(row(std::move(sizes)));
    return column(std::move(rows), 10);
  });
}

// Variants, emphasis, selection and disabled looks, the three sizes and the pill shape,
// with leading icons, a caption and a trailing chevron.
TEST(DisplayGoldens, Chips) {
  using V = CoreChipVariant;
  using E = CoreChipEmphasis;
  goldens("chips", {640, 300}, [](const ThemeData&) {
    const auto chips = [](CoreChipColor color) {
      WidgetList cells;
      for (const V variant : {V::outlined, V::filled}) {
        for (const E emphasis : {E::low, E::high}) {
          cells.push_back(Chip({.label = "필터", .onPressed = [] {}, .color = color, .variant = variant, .emphasis = emphasis}));
          cells.push_back(Chip({.label = "Selected", .onPressed = [] {}, .selected = true, .color = color,
                                .variant = variant, .emphasis = emphasis}));
        }
      }
      return row(std::move(cells), 8);
    };
    return column({chips(CoreChipColor::neutral), chips(CoreChipColor::primary),
                   row({Chip({.label = "Disabled", .onPressed = [] {}, .enabled = false}),
                        Chip({.label = "Disabled", .onPressed = [] {}, .enabled = false, .selected = true}),
                        Chip({.label = "Static", .variant = V::filled})}),
                   row({Chip({.label = "sm", .leading = icon("star"), .size = CoreChipSize::sm}),
                        Chip({.label = "md", .leading = icon("star"), .size = CoreChipSize::md}),
                        Chip({.label = "lg", .leading = icon("star"), .size = CoreChipSize::lg}),
                        Chip({.label = "Pill", .onPressed = [] {}, .selected = true, .color = CoreChipColor::primary,
                              .shape = CoreChipShape::pill})}),
                   row({Chip({.label = "Error", .caption = "Level", .trailing = icon("chevron-down"), .onPressed = [] {}}),
                        Chip({.caption = "Caption only"})})});
  });
}

WidgetRef banners(double width) {
  const auto action = [] { return Button({.child = engine::Text("다시 시도"), .onPressed = [] {}, .variant = CoreButtonVariant::outline, .size = Z::sm}); };
  const auto plain = [] { return Button({.child = engine::Text("Dismiss"), .onPressed = [] {}, .variant = CoreButtonVariant::plain, .size = Z::sm}); };
  const auto banner = [&](CoreBannerVariant variant, CoreBannerEmphasis emphasis, std::optional<Button> act) {
    return engine::SizedBox({.width = width,
                             .child = Banner({.title = engine::Text("변경 사항이 저장되지 않았습니다"),
                                              .description = engine::Text("The agent is still writing two files."),
                                              .variant = variant,
                                              .emphasis = emphasis,
                                              .action = std::move(act)})});
  };
  return column({banner(CoreBannerVariant::info, CoreBannerEmphasis::weak, action()),
                 banner(CoreBannerVariant::warning, CoreBannerEmphasis::weak, plain()),
                 banner(CoreBannerVariant::destructive, CoreBannerEmphasis::solid, plain()),
                 banner(CoreBannerVariant::success, CoreBannerEmphasis::weak, std::nullopt)},
                8);
}

// The same banners wide enough for the action beside the text and narrow enough to wrap it.
TEST(DisplayGoldens, Banners) {
  ensureKitFontsRegistered();
  for (const auto direction : {engine::TextDirection::ltr, engine::TextDirection::rtl}) {
    const std::string name = direction == engine::TextDirection::ltr ? "banners_ltr" : "banners_rtl";
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(name + (dark ? " dark" : " light"));
      engine::WidgetTester t({900, 560});
      t.pumpWidget(page(themeFor(dark), row({banners(540), banners(300)}, 16), direction));
      t.pumpAndSettle();
      expectGolden(t, name, dark);
    }
  }
}

// The four looks and the indeterminate bar at 0, 250, 500 and 750 ms (one row each, added
// 250 ms apart so that every row shows another moment), then determinate bars.
TEST(DisplayGoldens, LoadingAndProgress) {
  ensureKitFontsRegistered();
  const auto looks = [](int index) {
    WidgetList cells{engine::SizedBox({.width = 56, .child = engine::Text(std::to_string(750 - 250 * index) + " ms")})};
    for (const auto variant : {CoreLoadingVariant::spinner, CoreLoadingVariant::dots, CoreLoadingVariant::bar,
                               CoreLoadingVariant::pulse}) {
      cells.push_back(Loading({.variant = variant, .style = CoreLoadingStyle{.size = 24}}));
    }
    cells.push_back(Loading({.tone = CoreLoadingTone::neutral}));
    cells.push_back(engine::SizedBox({.width = 160, .child = Progress({.size = CoreProgressSize::md})}));
    return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 16, .children = std::move(cells)});
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({520, 330});
    const auto sheet = [&](int rows) {
      WidgetList children;
      for (int i = 0; i < rows; ++i) children.push_back(looks(i));
      for (const double value : {0.0, 0.426, 1.0}) {
        children.push_back(engine::SizedBox({.width = 300, .child = Progress({.value = value, .size = CoreProgressSize::sm})}));
      }
      children.push_back(engine::SizedBox(
          {.width = 300, .child = Progress({.value = 0.7, .size = CoreProgressSize::xl, .tone = CoreProgressTone::success})}));
      children.push_back(engine::SizedBox(
          {.width = 300, .child = Progress({.value = 0.3, .size = CoreProgressSize::xs, .tone = CoreProgressTone::destructive})}));
      return page(themeFor(dark), column(std::move(children), 12));
    };
    for (int rows = 1; rows <= 4; ++rows) {
      t.pumpWidget(sheet(rows));
      if (rows < 4) t.pump(250ms);
    }
    expectGolden(t, "loading_progress", dark);
  }
}

// Avatars in both shapes and every size, dividers, indicators with and without ring, and
// key caps.
TEST(DisplayGoldens, AvatarsDividersIndicatorsKeys) {
  goldens("avatars_indicators_keys", {620, 420}, [](const ThemeData& theme) {
    WidgetList circles;
    WidgetList rounded;
    const std::vector<std::optional<std::string>> names{"Kim", "한국", std::nullopt, "김철수", "e\u0301a\u0301b", "AB"};
    std::size_t i = 0;
    for (const Z size : {Z::xs, Z::sm, Z::md, Z::lg, Z::xl, Z::xl2}) {
      circles.push_back(Avatar({.initials = names[i++], .size = size}));
      rounded.push_back(Avatar({.initials = "Ro", .size = size, .shape = CoreAvatarShape::rounded}));
    }
    rounded.push_back(Avatar({.size = Z::md, .shape = CoreAvatarShape::rounded, .child = icon("house")}));
    const auto box = [](const ThemeData& t) {
      return engine::SizedBox({.width = 40,
                               .height = 40,
                               .child = engine::DecoratedBox(
                                   {.decoration = {.color = CoreColorToToolkit::toValue(
                                                       t.colorScheme().resolve(CoreColor(CoreColorToken::primaryContainer))),
                                                   .borderRadius = engine::BorderRadius::circular(8)}})});
    };
    return column({row(std::move(circles), 12), row(std::move(rounded), 12),
                   engine::SizedBox({.width = 400, .child = Divider({})}),
                   engine::SizedBox({.height = 32,
                                     .child = row({engine::Text("Left"), Divider({.orientation = CoreDividerOrientation::vertical}),
                                                   engine::Text("Right"),
                                                   Divider({.orientation = CoreDividerOrientation::vertical,
                                                            .style = CoreDividerStyle{.thickness = 2}}),
                                                   engine::Text("Thick")})}),
                   row({Indicator({.child = box(theme), .indicator = Badge({.tone = CoreBadgeTone::destructive,
                                                                             .form = CoreBadgeForm::dot})}),
                        Indicator({.child = box(theme),
                                   .indicator = Badge({.tone = CoreBadgeTone::destructive, .form = CoreBadgeForm::count,
                                                       .size = Z::xs, .label = engine::Text("3")}),
                                   .style = CoreIndicatorStyle{.offset = -6}}),
                        Indicator({.child = box(theme),
                                   .indicator = Badge({.tone = CoreBadgeTone::success, .form = CoreBadgeForm::dot}),
                                   .style = CoreIndicatorStyle{.offset = 2, .ringWidth = 0}})},
                       24),
                   row({Kbd({.keys = {"Ctrl", "K"}}), Kbd({.keys = {"⌘", "Shift", "P"}}), Kbd({.keys = {"Esc"}}),
                        Kbd({.icon = icon("corner-down-left")}), Kbd({.keys = {"한/영"}})})},
                  16);
  });
}

// Bubbles on both sides with and without tails, in several variants.
TEST(DisplayGoldens, ChatBubbles) {
  goldens("chat_bubbles", {520, 420}, [](const ThemeData&) {
    const auto line = [](CoreChatAlignment side, std::optional<CoreChatBubbleVariant> variant, bool tail, const char* text) {
      return engine::Align({.alignment = side == CoreChatAlignment::end ? engine::Alignment::centerRight()
                                                                        : engine::Alignment::centerLeft(),
                            .child = ChatBubble({.child = engine::Text(text), .variant = variant, .alignment = side, .tail = tail})});
    };
    return engine::SizedBox(
        {.width = 480,
         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .spacing = 12,
                                  .children = {line(CoreChatAlignment::start, std::nullopt, true, "안녕하세요! 무엇을 도와드릴까요?"),
                                               line(CoreChatAlignment::end, std::nullopt, true,
                                                    "Add a booking page with a calendar and make the header sticky on scroll."),
                                               line(CoreChatAlignment::start, CoreChatBubbleVariant::info, false, "Building revision 3…"),
                                               line(CoreChatAlignment::start, CoreChatBubbleVariant::error, true, "The build failed."),
                                               line(CoreChatAlignment::end, CoreChatBubbleVariant::success, false, "Published"),
                                               line(CoreChatAlignment::start, CoreChatBubbleVariant::plain, false,
                                                    "A plain bubble has no fill and no padding.")}})});
  });
}

// The three empty-state variants and tones, and stats with and without value.
TEST(DisplayGoldens, EmptyStatesAndStats) {
  goldens("empty_states_stats", {820, 620}, [](const ThemeData&) {
    const auto empty = [](CoreEmptyStateVariant variant, CoreEmptyStateTone tone, bool withAction) {
      return engine::SizedBox(
          {.width = 260,
           .child = EmptyState({.title = engine::Text("검색 결과 없음"),
                                .description = engine::Text("No files match this query. Try another word."),
                                .variant = variant,
                                .tone = tone,
                                .icon = icon(tone == CoreEmptyStateTone::failure ? "circle-x" : "search"),
                                .action = withAction ? WidgetRef(Button({.child = engine::Text("Retry"),
                                                                         .onPressed = [] {},
                                                                         .variant = CoreButtonVariant::secondary,
                                                                         .size = Z::sm}))
                                                     : nullptr})});
    };
    return column({row({empty(CoreEmptyStateVariant::normal, CoreEmptyStateTone::neutral, false),
                        empty(CoreEmptyStateVariant::compact, CoreEmptyStateTone::failure, true),
                        empty(CoreEmptyStateVariant::large, CoreEmptyStateTone::success, false)},
                       12),
                   row({engine::SizedBox({.width = 240,
                                          .child = Stat({.label = "AI 사용량", .value = "1,284", .unit = "credits",
                                                         .caption = "This month"})}),
                        engine::SizedBox({.width = 240,
                                          .child = Stat({.variant = CoreStatVariant::filled, .label = "Deployments",
                                                         .unit = "runs", .caption = "No data yet"})}),
                        engine::SizedBox({.width = 200,
                                          .child = Stat({.size = Z::sm, .label = "Preview links", .value = "12",
                                                         .caption = "Active"})})},
                       12)},
                  16);
  });
}

}  // namespace display_golden_test
}  // namespace tarvik::kit
