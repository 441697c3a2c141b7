#include "app/views/tarvik_navigation_item.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/navigation/navigation_bar_item.hpp"
#include "app/design/components/navigation/sidebar_item.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/widgets/container.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik::views {
namespace navigation_item_detail {

using engine::WidgetRef;

constexpr std::uint32_t kHouseResting = 0xFFF4F5F6;
constexpr std::uint32_t kGlyphResting = 0xFF90959B;
constexpr double kIconSize = 18;

engine::Color tokenColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

}  // namespace navigation_item_detail

std::string_view tarvikNavigationGlyphPicture(TarvikNavigationGlyph glyph) {
  return glyph == TarvikNavigationGlyph::folderClosed ? "folder-closed" : platform::enumValueName(glyph);
}

std::string tarvikNavigationGlyphAsset(TarvikNavigationGlyph glyph) {
  return "assets/navigation/" + std::string(tarvikNavigationGlyphPicture(glyph)) + ".svg";
}

engine::Color tarvikNavigationGlyphRestingColor(TarvikNavigationGlyph glyph) {
  using namespace navigation_item_detail;
  return engine::Color(glyph == TarvikNavigationGlyph::house ? kHouseResting : kGlyphResting);
}

engine::Color TarvikNavigationIcon::shownColor(TarvikNavigationGlyph glyph, std::optional<engine::Color> ambient) {
  // The pictures are single-colour line drawings, so "drawn with their own colours" is the
  // resting colour and a tint is the ambient colour over the whole picture.
  const engine::Color own = tarvikNavigationGlyphRestingColor(glyph);
  return ambient && !(*ambient == own) ? *ambient : own;
}

engine::WidgetRef TarvikNavigationIcon::build(engine::BuildContext& context) const {
  const engine::IconThemeData ambient = engine::IconTheme::of(context);
  return engine::ExcludeSemantics(
      {.child = kit::Icon({.name = {"lucide", std::string(tarvikNavigationGlyphPicture(props.glyph))},
                           .style = CoreIconStyle{.size = ambient.size,
                                                  .color = CoreColor(shownColor(props.glyph, ambient.color).value)}})});
}

engine::WidgetRef TarvikNavigationCount::build(engine::BuildContext&) const {
  return kit::Badge({.tone = CoreBadgeTone::neutral,
                     .form = CoreBadgeForm::count,
                     .size = CoreComponentSize::xs,
                     .label = engine::Text({.text = std::to_string(props.count)}),
                     .showDot = false,
                     .style = CoreBadgeStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHighest),
                                             .foregroundColor = CoreColor(CoreColorToken::onSurfaceVariant),
                                             .height = 18}});
}

engine::WidgetRef TarvikNavigationItem::build(engine::BuildContext& context) const {
  using namespace navigation_item_detail;
  const double height = props.collapsed ? kCollapsedExtent : kExpandedHeight;
  WidgetRef item = kit::NavigationBarItem(
      {.icon = props.icon,
       .label = props.collapsed ? std::nullopt : std::optional<std::string>(props.label),
       .rowEnd = props.collapsed || !props.count ? WidgetRef{} : WidgetRef(*props.count),
       .tooltip = props.label,
       .selected = props.selected,
       .onPressed = props.onTap,
       .mode = CoreNavigationBarMode::sidebar,
       .overflow = CoreNavigationOverflow::ellipsis,
       .selectionMark = CoreNavigationSelectionMark::none,
       .style = CoreNavigationBarStyle{
           .itemMinHeight = height,
           .iconOnlyItemMinHeight = height,
           .iconOnlyItemMinWidth = props.collapsed ? std::optional<double>(kCollapsedExtent) : std::nullopt,
           .iconStyle = CoreIconStyle{.size = kIconSize, .color = CoreColor(CoreColorToken::onSurfaceSubtle)},
           .indicatorColor = CoreColor(CoreColorToken::surfaceContainer),
           .selectedLabelTextStyle = CoreTextStyle{.fontWeight = 600},
           .labelTextStyle = CoreTextStyle{.fontWeight = 400},
           .selectedIconStyle = CoreIconStyle{.size = kIconSize, .color = CoreColor(CoreColorToken::onSurface)}}});
  // Large text grows an expanded row rather than cutting its label.
  if (!props.collapsed) {
    return engine::SizedBox(
        {.height = height * std::max(1.0, engine::MediaQuery::textScaleFactorOf(context)), .child = item});
  }
  return engine::Center({.heightFactor = 1, .child = engine::SizedBox({.width = kCollapsedExtent, .child = item})});
}

engine::WidgetRef TarvikNavigationSection::build(engine::BuildContext& context) const {
  using namespace navigation_item_detail;
  if (props.collapsed) {
    return engine::SizedBox(
        {.height = 17,
         .child = engine::Center({.child = engine::Container(
                                      {.width = 24,
                                       .height = 1,
                                       .color = tokenColor(context, CoreColorToken::surfaceContainerHigh)})})});
  }
  return kit::SidebarSection(
      {.label = engine::Text({.text = props.title,
                              .style = engine::TextStyle{.color = tokenColor(context, CoreColorToken::onSurfaceSubtle)}}),
       .style = CoreSidebarSectionStyle{.titleTextStyle = CoreTextStyle{.token = CoreTextStyleToken::labelSmall}}});
}

engine::WidgetRef TarvikSidebarToggle::build(engine::BuildContext&) const {
  return kit::Tooltip(
      {.message = std::string(props.collapsed ? kExpandTooltip : kCollapseTooltip),
       .child = kit::Button({.key = props.key,
                             .child = kit::Icon({.name = {"lucide", "panel-left"}, .style = CoreIconStyle{.size = 16}}),
                             .onPressed = props.onPressed,
                             .variant = CoreButtonVariant::ghost,
                             .size = CoreComponentSize::sm,
                             .shape = CoreButtonShape::square}),
       .position = CoreTooltipPosition::top,
       .showDelay = std::chrono::milliseconds(150),
       .hideDelay = std::chrono::milliseconds(150)});
}

}  // namespace tarvik::views
