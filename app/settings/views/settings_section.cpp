#include "app/settings/views/settings_section.hpp"

#include "app/design/components/layout/card.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

std::string_view labelOf(SettingsSection section) {
  switch (section) {
    case SettingsSection::account: return "계정";
    case SettingsSection::notifications: return "알림";
    case SettingsSection::agents: return "코딩 에이전트";
    case SettingsSection::preview: return "편집기 · 미리보기";
    case SettingsSection::terminal: return "터미널";
    case SettingsSection::sandbox: return "샌드박스";
    case SettingsSection::trust: return "저장소 신뢰";
    case SettingsSection::about: return "정보";
  }
  return "";
}

engine::TextStyle settingsThemedText(engine::BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  const auto& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(style, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(color)));
}

engine::WidgetRef settingsFilledCard(engine::Key key, engine::WidgetList children, double spacing,
                                     double horizontalPadding, double verticalPadding) {
  return kit::Card(
      {.key = std::move(key),
       .variant = CoreCardVariant::filled,
       .style = CoreCardStyle{.padding = CoreEdgeInsets{.left = horizontalPadding,
                                                        .top = verticalPadding,
                                                        .right = horizontalPadding,
                                                        .bottom = verticalPadding},
                              .borderRadius = CoreBorderRadius::circular(14),
                              .sizing = CoreCardSizing::expand},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = spacing,
                                .children = std::move(children)})});
}

engine::WidgetRef SettingsSectionFrame::build(engine::BuildContext& context) const {
  const auto& theme = kit::Theme::of(context);
  const engine::Color muted = kit::CoreColorToToolkit::toValue(theme.colorScheme().onSurfaceVariant());
  const engine::Color ink = kit::CoreColorToToolkit::toValue(theme.colorScheme().onSurface());
  engine::WidgetList column{
      engine::Text({.text = props.title,
                    .style = views::tarvikSettingsText(props.shellLook ? 28 : 24, ink, engine::FontWeight::w700, -0.02)}),
      engine::Text({.text = props.description, .style = views::tarvikSettingsText(14, muted)})};
  for (const engine::WidgetRef& child : props.children) column.push_back(child);
  const bool shellLook = props.shellLook;
  return engine::LayoutBuilder({.builder = [column = std::move(column), shellLook](engine::BuildContext&,
                                                                                   const engine::BoxConstraints& c) {
    const bool wide = c.maxWidth >= kWideFrom;
    const double side = wide ? (shellLook ? 44 : 48) : 16;
    const double vertical = wide ? 32 : 20;
    return engine::SingleChildScrollView(
        {.child = engine::Padding(
             {.padding = engine::EdgeInsets::only(side, vertical, side, vertical),
              .child = engine::Align(
                  {.alignment = engine::Alignment::topLeft(),
                   .child = engine::ConstrainedBox(
                       {.constraints = {.maxWidth = shellLook ? 820.0 : 760.0},
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .spacing = 16,
                                                 .children = column})})})})});
  }});
}

}  // namespace tarvik
