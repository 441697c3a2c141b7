#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/radio_group.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/form/toggle.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace tarvik::kit {
namespace choice_golden_test {

using engine::WidgetRef;
using Z = CoreComponentSize;

constexpr std::array<Z, 6> kSizes{Z::xs, Z::sm, Z::md, Z::lg, Z::xl, Z::xl2};

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

WidgetRef page(const ThemeData& theme, WidgetRef child, engine::FocusNode* start) {
  child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                          .crossAxisAlignment = engine::CrossAxisAlignment::start,
                          .children = {engine::Focus({.focusNode = start, .child = engine::SizedBox({})}), child}});
  return Theme({.data = theme,
                .child = engine::DefaultShortcutsAndActions(
                    {.child = engine::ColoredBox(
                         {.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                          .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                  .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                            .child = std::move(child)})})})})});
}

WidgetRef column(engine::WidgetList children, double spacing = 12) {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = spacing,
                         .children = std::move(children)});
}

WidgetRef row(engine::WidgetList children, double spacing = 16) {
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = spacing, .children = std::move(children)});
}

/// Draws `build(dark)` in both themes, with the first Tab stop focused, and compares.
void expectSheet(const std::string& name, engine::Size size, const std::function<WidgetRef()>& build) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::FocusNode start("start");
    engine::WidgetTester t(size);
    t.pumpWidget(page(themeFor(dark), build(), &start));
    start.requestFocus();
    t.pump();
    t.sendKeyEvent(engine::LogicalKeyboardKey::tab);
    t.pumpAndSettle();
    const auto result = t.matchesGolden(goldenPath(name, dark));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

// Checked, unchecked and indeterminate, enabled and disabled, at every size; a label with a
// description, a Korean label, and the keyboard focus ring on the first box.
TEST(ChoiceGoldens, CheckboxSheet) {
  expectSheet("checkbox_sheet", {640, 420}, [] {
    const auto noop = [](bool) {};
    engine::WidgetList rows;
    for (const bool enabled : {true, false}) {
      engine::WidgetList cells;
      for (const std::optional<bool> value : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        cells.push_back(Checkbox({.value = value, .onChanged = noop, .enabled = enabled,
                                  .label = value ? (*value ? "Checked" : "Unchecked") : "Mixed"}));
      }
      rows.push_back(row(std::move(cells), 24));
    }
    engine::WidgetList sizes;
    for (const Z size : kSizes) sizes.push_back(Checkbox({.value = true, .onChanged = noop, .label = "Aa", .size = size}));
    rows.push_back(row(std::move(sizes)));
    engine::WidgetList unchecked;
    for (const Z size : kSizes) unchecked.push_back(Checkbox({.value = std::nullopt, .onChanged = noop, .size = size}));
    rows.push_back(row(std::move(unchecked)));
    rows.push_back(engine::SizedBox(
        {.width = 300,
         .child = Checkbox({.value = false,
                            .onChanged = noop,
                            .label = "Include screen information",
                            .description = "The chat tray sends what the preview shows with each message."})}));
    rows.push_back(Checkbox({.value = true, .onChanged = noop, .label = "깃 저장소로 초기화", .size = Z::lg}));
    rows.push_back(Checkbox({.value = true, .enabled = false, .label = "사용할 수 없음",
                             .description = "비활성 상태의 설명"}));
    // Focus the first box: the sheet's first Tab stop.
    return column(std::move(rows), 14);
  });
}

WidgetRef radioColumn(std::optional<std::string> value, bool enabled, CoreRadioGroupVariant variant, Z size) {
  engine::WidgetList children;
  const std::array<std::pair<const char*, const char*>, 3> options{
      {{"dev", "Development"}, {"staging", "스테이징"}, {"prod", "Production"}}};
  for (const auto& [v, label] : options) children.push_back(Radio<std::string>({.value = v, .label = label}));
  return RadioGroup<std::string>({.value = value,
                                  .onChanged = enabled ? std::function<void(const std::string&)>([](const std::string&) {})
                                                       : nullptr,
                                  .child = column(std::move(children), variant == CoreRadioGroupVariant::card ? 8 : 10),
                                  .variant = variant,
                                  .size = size});
}

// Plain groups (chosen, nothing chosen, disabled) and the sizes; the focus ring on the
// chosen radio of the first group.
TEST(ChoiceGoldens, RadioSheet) {
  expectSheet("radio_sheet", {640, 300}, [] {
    engine::WidgetList sizes;
    for (const Z size : kSizes) {
      sizes.push_back(RadioGroup<int>({.value = 1,
                                       .onChanged = [](const int&) {},
                                       .child = row({Radio<int>({.value = 1, .label = "On"}), Radio<int>({.value = 2})}, 6),
                                       .size = size}));
    }
    return column({row({radioColumn("staging", true, CoreRadioGroupVariant::defaultVariant, Z::md),
                        radioColumn(std::nullopt, true, CoreRadioGroupVariant::defaultVariant, Z::md),
                        radioColumn("prod", false, CoreRadioGroupVariant::defaultVariant, Z::md)},
                       40),
                   row(std::move(sizes), 20)},
                  24);
  });
}

// Cards: chosen, not chosen, disabled, with the focus ring on the chosen card.
TEST(ChoiceGoldens, RadioCardSheet) {
  expectSheet("radio_card_sheet", {640, 260}, [] {
    return row({engine::SizedBox({.width = 200, .child = radioColumn("prod", true, CoreRadioGroupVariant::card, Z::md)}),
                engine::SizedBox({.width = 200, .child = radioColumn("dev", false, CoreRadioGroupVariant::card, Z::md)}),
                engine::SizedBox({.width = 180, .child = radioColumn("staging", true, CoreRadioGroupVariant::card, Z::lg)})},
               16);
  });
}

// Switches on and off, enabled and disabled, at every size; switch fields below. The
// focus ring on the first switch.
TEST(ChoiceGoldens, ToggleAndSwitchFieldSheet) {
  expectSheet("toggle_sheet", {660, 320}, [] {
    const auto noop = [](bool) {};
    engine::WidgetList rows;
    for (const bool enabled : {true, false}) {
      engine::WidgetList cells;
      for (const Z size : kSizes) {
        cells.push_back(row({Toggle({.value = true, .onChanged = noop, .enabled = enabled, .size = size}),
                             Toggle({.value = false, .onChanged = noop, .enabled = enabled, .size = size})},
                            6));
      }
      rows.push_back(row(std::move(cells), 14));
    }
    rows.push_back(engine::SizedBox({.width = 420,
                                     .child = SwitchField({.label = "미리보기 자동 새로고침",
                                                           .description = "Reload the preview whenever a file is saved.",
                                                           .value = true,
                                                           .onChanged = noop})}));
    rows.push_back(engine::SizedBox({.width = 420,
                                     .child = SwitchField({.label = "Show hidden files",
                                                           .description = "Files whose names start with a dot.",
                                                           .value = false,
                                                           .onChanged = noop})}));
    rows.push_back(engine::SizedBox({.width = 420,
                                     .child = SwitchField({.label = "Locked setting",
                                                           .description = "Managed by the workspace.",
                                                           .value = true,
                                                           .enabled = false})}));
    return column(std::move(rows), 16);
  });
}

}  // namespace choice_golden_test
}  // namespace tarvik::kit
