#include "app/views/tarvik_terminal_section.hpp"

#include "app/design/components/display/chip.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/usage_records.hpp"
#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string_view>

namespace tarvik::views {

namespace terminal_section_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

constexpr int kDefaultScrollback = 10000;
constexpr int kLegacyScrollback = 20000;

constexpr engine::Color kText{0xFFF4F5F6};
constexpr engine::Color kMuted{0xFFB1B5BA};
constexpr engine::Color kSubtle{0xFF90959B};
constexpr engine::Color kError{0xFFFD9286};
constexpr engine::Color kDisabledText{0xFF6F757C};
constexpr std::uint32_t kChipSelectedFill = 0xFF3C4249;
constexpr std::uint32_t kOutline = 0xFF3C4249;

/// The picture "assets/settings/<name>.svg", keyed "tarvik.settings.artwork.<name>".
WidgetRef settingsArtwork(std::string_view name, double size, std::optional<engine::Color> tint = std::nullopt) {
  return tarvikArtworkPicture("assets/settings/" + std::string(name) + ".svg", size, size,
                              engine::ValueKey("tarvik.settings.artwork." + std::string(name)), tint);
}

/// Text measured to whole units, so tight tracking never clips the last glyph.
WidgetRef wholeUnitText(std::string text, engine::TextStyle style) {
  return tarvikWholeUnitWidth(
      {}, engine::Text({.text = std::move(text), .style = std::move(style), .softWrap = false, .maxLines = 1}));
}

WidgetRef card(engine::Key key, WidgetList children) {
  return kit::Card({.key = std::move(key),
                    .variant = CoreCardVariant::filled,
                    .style = CoreCardStyle{.padding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 22},
                                           .borderRadius = CoreBorderRadius::circular(16),
                                           .borderWidth = 0,
                                           .backgroundColor = CoreColor(0xFF1D2025),
                                           .sizing = CoreCardSizing::expand},
                    .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                             .spacing = 12,
                                             .children = std::move(children)})});
}

engine::TextStyle chipText(double size, engine::Color color) {
  engine::TextStyle style = tarvikSettingsText(size, color, engine::FontWeight::w500);
  style.height = 1.4;
  return style;
}

WidgetRef scrollbackChip(const TarvikTerminalSection::Props& p, int lines) {
  const bool selected = lines == p.scrollbackLines;
  const engine::Color textColor = !p.enabled ? kDisabledText : selected ? kText : kMuted;
  std::optional<CoreChipStyle> style;
  if (p.enabled) {
    style = CoreChipStyle{.backgroundColor = CoreColor(selected ? kChipSelectedFill : 0x00000000),
                          .foregroundColor = CoreColor(selected ? kText.value : kMuted.value),
                          .borderColor = CoreColor(kOutline)};
  }
  auto onScrollbackChanged = p.onScrollbackChanged;
  return engine::Semantics(
      {.key = engine::ValueKey("tarvik.settings.terminal.scrollback." + std::to_string(lines)),
       .properties = {.selected = selected},
       .child = kit::Chip(
           {.child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                  .spacing = 3,
                                  .children = {wholeUnitText(terminalScrollbackLabel(lines), chipText(14, textColor)),
                                               wholeUnitText("줄", chipText(13, textColor))}}),
            .trailing = settingsArtwork(selected ? "terminal-chip-chevron-selected" : "terminal-chip-chevron", 14,
                                        p.enabled ? std::nullopt : std::optional(kDisabledText)),
            .onPressed = [onScrollbackChanged, lines] {
              if (onScrollbackChanged) onScrollbackChanged(lines);
            },
            .enabled = p.enabled,
            .selected = selected,
            .color = CoreChipColor::neutral,
            .variant = CoreChipVariant::outlined,
            .emphasis = CoreChipEmphasis::high,
            .size = CoreChipSize::lg,
            .shape = CoreChipShape::rounded,
            .style = style})});
}

WidgetRef shellSelector(const TarvikTerminalSection::Props& p) {
  std::vector<CoreSelectItem<std::string>> items;
  for (const TarvikShellOption& shell : p.shells) {
    items.push_back({.value = shell.id, .label = shell.label, .enabled = shell.enabled});
  }
  const CoreTextStyle text{.fontSize = 14,
                           .lineHeight = 1.5,
                           .fontWeight = 400,
                           .fontFamily = std::string(kTarvikPretendard)};
  auto onShellChanged = p.onShellChanged;
  return engine::KeyedSubtree(
      {.key = engine::ValueKey(p.revision),
       .child = kit::Select<std::string>(
           {.key = engine::ValueKey("tarvik.settings.terminal.shell"),
            .items = std::move(items),
            .value = p.shell,
            .placeholder = "셸을 다시 골라 주세요",
            .enabled = p.enabled,
            .onChanged = [onShellChanged](const std::string& id) {
              if (onShellChanged) onShellChanged(id);
            },
            .popoverPlacement = CorePopoverPlacement::bottomStart,
            .style = CoreSelectStyle{.triggerStyle = CoreTextFieldStyle{.backgroundColor = CoreColor(0xFF14171B),
                                                                        .borderColor = CoreColor(kOutline),
                                                                        .borderRadius = CoreBorderRadius::circular(10),
                                                                        .height = 40,
                                                                        .contentPadding = CoreEdgeInsets{.left = 12, .right = 12},
                                                                        .textStyle = text}},
            .icon = settingsArtwork("terminal-shell-chevron", 16)})});
}

}  // namespace terminal_section_detail

engine::TextStyle tarvikSettingsText(double size, std::optional<engine::Color> color,
                                     std::optional<engine::FontWeight> weight, std::optional<double> tracking) {
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.fontSize = size;
  style.color = color.value_or(terminal_section_detail::kText);
  style.fontWeight = weight.value_or(engine::FontWeight::w400);
  style.letterSpacing = tracking.value_or(-0.01) * size;
  style.height = 1.5;
  return style;
}

std::vector<int> terminalScrollbackChoices(int current) {
  std::vector<int> choices{1000, 5000, terminal_section_detail::kDefaultScrollback};
  if (current == terminal_section_detail::kLegacyScrollback) choices.push_back(current);
  choices.push_back(50000);
  return choices;
}

std::string terminalScrollbackLabel(int lines) {
  std::string label = TarvikUsageOverview::number(lines);
  if (lines == terminal_section_detail::kDefaultScrollback) label += " · 기본";
  return label;
}

engine::WidgetRef TarvikTerminalSection::build(engine::BuildContext&) const {
  using namespace terminal_section_detail;
  const Props& p = props;
  WidgetList chips;
  for (const int lines : terminalScrollbackChoices(p.scrollbackLines)) chips.push_back(scrollbackChip(p, lines));

  WidgetList shellCard{shellSelector(p), engine::Text({.text = "실행 대상(▶)도 같은 셸의 PATH 를 써요",
                                                       .style = tarvikSettingsText(13, kSubtle)})};
  if (p.hint) {
    shellCard.push_back(engine::Text({.key = engine::ValueKey("tarvik.settings.terminal.shell.hint"),
                                      .text = *p.hint,
                                      .style = tarvikSettingsText(13, kMuted)}));
  }

  WidgetList column{
      engine::Text({.text = "터미널", .style = tarvikSettingsText(28, std::nullopt, engine::FontWeight::w700, -0.02)}),
      engine::Text({.text = "아래 패널 터미널의 동작이에요.", .style = tarvikSettingsText(15, kMuted)}),
      card(engine::ValueKey("tarvik.settings.terminal.scrollback"),
           {engine::Text({.text = "보관할 줄 수", .style = tarvikSettingsText(16, std::nullopt, engine::FontWeight::w700)}),
            engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
            engine::Text({.text = "새로 여는 터미널부터 적용돼요", .style = tarvikSettingsText(13, kSubtle)})}),
      card(engine::ValueKey("tarvik.settings.terminal.shell.card"), std::move(shellCard)),
  };
  if (p.error) {
    column.push_back(engine::Semantics(
        {.properties = {.liveRegion = true},
         .child = engine::Text({.key = engine::ValueKey("tarvik.settings.terminal.error"),
                                .text = *p.error,
                                .style = tarvikSettingsText(13, kError)})}));
  }
  return engine::LayoutBuilder({.builder = [column = std::move(column)](BuildContext&, const engine::BoxConstraints& c) {
    const double side = c.maxWidth >= 700 ? 44 : 20;
    return engine::SingleChildScrollView(
        {.child = engine::Padding(
             {.padding = engine::EdgeInsets::only(side, 32, side, 32),
              .child = engine::Align(
                  {.alignment = engine::Alignment::topLeft(),
                   .child = engine::ConstrainedBox(
                       {.constraints = {.maxWidth = 820},
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .spacing = 18,
                                                 .children = column})})})})});
  }});
}

}  // namespace tarvik::views
