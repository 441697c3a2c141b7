#include "app/views/tarvik_button.hpp"

#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvik::views {
namespace button_test {

using engine::Color;

TEST(TarvikButton, SizesFollowTheHeight) {
  struct Case {
    double height;
    bool listStyle;
    double radius, margin, caption, gap;
  };
  for (const Case& c : std::vector<Case>{
           {56, false, 12, 16, 16, 6},
           {48, false, 12, 16, 16, 6},
           {47.5, false, 10, 16, 14, 6},
           {44, false, 10, 16, 14, 6},
           {40, false, 10, 16, 14, 6},
           {39, false, 8, 12, 14, 6},
           {32, false, 8, 12, 13, 6},
           {28, false, 8, 12, 14, 6},
           {44, true, 10, 10, 14, 10},
           {32, true, 8, 10, 13, 10},
       }) {
    const auto look = TarvikButton::lookOf({.label = "x", .onPressed = [] {}, .height = c.height, .listStyle = c.listStyle});
    SCOPED_TRACE(std::to_string(c.height) + (c.listStyle ? " list" : ""));
    EXPECT_EQ(look.radius, c.radius);
    EXPECT_EQ(look.horizontalMargin, c.margin);
    EXPECT_EQ(look.captionSize, c.caption);
    EXPECT_EQ(look.gap, c.gap);
  }
}

TEST(TarvikButton, ColoursFollowTheStateInOrder) {
  const auto on = [] {};
  struct Case {
    const char* name;
    TarvikButton::Props props;
    std::uint32_t fill, caption;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", {.onPressed = on}, 0xFF3C4249, 0xFFF4F5F6},
           {"primary", {.onPressed = on, .primary = true}, 0xFFF4F5F6, 0xFF14171B},
           {"danger wins over primary", {.onPressed = on, .primary = true, .danger = true}, 0xFF3A1D22, 0xFFFD9286},
           {"disabled primary", {.primary = true}, 0xFF272B31, 0xFF6F757C},
           {"disabled danger", {.danger = true}, 0xFF272B31, 0xFF6F757C},
           {"quiet", {.onPressed = on, .quiet = true}, 0x00000000, 0xFFF4F5F6},
           {"quiet danger", {.onPressed = on, .danger = true, .quiet = true}, 0x00000000, 0xFFFD9286},
           {"quiet primary", {.onPressed = on, .primary = true, .quiet = true}, 0x00000000, 0xFF14171B},
           {"quiet disabled", {.quiet = true}, 0x00000000, 0xFF6F757C},
       }) {
    const auto look = TarvikButton::lookOf(c.props);
    EXPECT_EQ(look.fill, Color(c.fill)) << c.name;
    EXPECT_EQ(look.caption, Color(c.caption)) << c.name;
  }
}

// The seat is as wide as the caption rounded up to a whole unit plus the side margins, and
// an empty caption gets no margin at all.
TEST(TarvikButton, LabelSeatRoundsUpAndKeepsMarginsOffEmptyCaptions) {
  for (const char* label : {"저장하고 닫기", ""}) {
    engine::WidgetTester t({400, 200});
    t.pumpWidget(look_test::lookPage(TarvikButton({.label = label, .onPressed = [] {}, .height = 32}), 1.0, {400, 200}));
    const auto seat = t.getSize(engine::find::byKey(engine::ValueKey("tarvik.button.label-seat")));
    const bool empty = std::string(label).empty();
    const double text = empty ? 0 : t.getSize(engine::find::text(label)).width;
    const double margin = empty ? 0 : 2 * 0.005 * 13;
    EXPECT_EQ(seat.width, std::ceil(seat.width)) << label;
    EXPECT_GE(seat.width, text + margin) << label;
    EXPECT_LT(seat.width, text + margin + 1) << label;
  }
}

TEST(TarvikButton, DisabledButtonIgnoresTaps) {
  int presses = 0;
  engine::WidgetTester t({400, 200});
  t.pumpWidget(look_test::lookPage(
      engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                      .children = {TarvikButton({.key = engine::ValueKey("on"), .label = "켜짐", .onPressed = [&] { ++presses; }}),
                                   TarvikButton({.key = engine::ValueKey("off"), .label = "꺼짐"})}}),
      1.0, {400, 200}));
  t.tap(engine::find::byKey(engine::ValueKey("off")));
  t.pumpAndSettle();
  EXPECT_EQ(presses, 0);
  t.tap(engine::find::byKey(engine::ValueKey("on")));
  t.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

// Every variant at every height callers use, enabled and disabled, with a leading icon and
// in the list look, plus a caption cut by a narrow button.
TEST(TarvikButtonGoldens, VariantsHeightsAndStates) {
  const auto on = [] {};
  struct Variant {
    const char* label;
    bool primary, danger, quiet;
  };
  const std::vector<Variant> variants{{"기본 Default", false, false, false},
                                      {"주 버튼 Primary", true, false, false},
                                      {"삭제 Danger", false, true, false},
                                      {"조용히 Quiet", false, false, true},
                                      {"조용한 삭제", false, true, true}};
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    const engine::Size size{800, 500};
    engine::WidgetTester t(size);
    engine::WidgetList rows;
    for (const double height : {32.0, 40.0, 44.0, 56.0}) {
      for (const bool enabled : {true, false}) {
        engine::WidgetList cells;
        for (const Variant& v : variants) {
          cells.push_back(TarvikButton({.label = v.label,
                                        .onPressed = enabled ? std::function<void()>(on) : nullptr,
                                        .primary = v.primary,
                                        .danger = v.danger,
                                        .quiet = v.quiet,
                                        .height = height}));
        }
        rows.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 8, .children = std::move(cells)}));
      }
    }
    rows.push_back(engine::Row(
        {.mainAxisSize = engine::MainAxisSize::min,
         .spacing = 8,
         .children = {TarvikButton({.label = "새 채팅",
                                    .onPressed = on,
                                    .primary = true,
                                    .leading = kit::Icon({.name = {"lucide", "plus"}, .style = CoreIconStyle{.size = 16}})}),
                      engine::SizedBox({.width = 220,
                                        .child = TarvikButton({.label = "목록 항목 List row",
                                                               .onPressed = on,
                                                               .quiet = true,
                                                               .height = 32,
                                                               .expand = true,
                                                               .leading = kit::Icon({.name = {"lucide", "folder"},
                                                                                     .style = CoreIconStyle{.size = 16}}),
                                                               .listStyle = true})}),
                      engine::SizedBox({.width = 110,
                                        .child = TarvikButton({.label = "아주 긴 캡션은 줄임표로 잘려요",
                                                               .onPressed = on,
                                                               .expand = true})})}}));
    t.pumpWidget(look_test::lookPage(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                     .spacing = 10,
                                                     .children = std::move(rows)}),
                                     scale, size));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "tarvik_buttons", scale);
  }
}

}  // namespace button_test
}  // namespace tarvik::views
