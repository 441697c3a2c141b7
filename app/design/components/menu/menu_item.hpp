#pragma once

#include "app/design/core/geometry/core_semantic_role.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>

namespace tarvik::kit {

/// One value per look of a menu row.
template <class T>
struct MenuItemLooks {
  T rest{};
  T active{};
  T selected{};
  T disabled{};
  bool operator==(const MenuItemLooks&) const = default;
};

/// A menu row's look, resolved once per build; the row's state only picks among the
/// values.
struct ResolvedMenuItem {
  double height = 0;  ///< minimum row height
  engine::EdgeInsets padding{};
  engine::BorderRadius radius{};
  double markSlotWidth = 0;
  double gap = 0;
  double textGap = 0;
  CoreClickableStyle clickableStyle{};
  MenuItemLooks<engine::IconThemeData> leadingIconTheme{};
  MenuItemLooks<engine::IconThemeData> markIconTheme{};
  MenuItemLooks<engine::IconThemeData> endIconTheme{};
  MenuItemLooks<engine::TextStyle> labelText{};
  MenuItemLooks<engine::TextStyle> descriptionText{};
  engine::Color restFill{};
  engine::Color selectedFill{};
  /// Hovered, focused or pressed fill; rows without one show a wash instead.
  std::optional<engine::Color> activeFill{};
  std::optional<engine::Color> pressedActiveFill{};
  engine::Color hoverWash{};
  engine::Color focusWash{};
  engine::Color pressedWash{};
  engine::Color selectedHoverWash{};
  engine::Color selectedFocusWash{};
  engine::Color selectedPressedWash{};
  platform::Duration duration{};
  engine::CurveRef curve{};
};

/// Resolves a row at `context`: `style` over the size's row and the tone's colours, scaled
/// by the theme, the fill animation shortened under reduced motion.
ResolvedMenuItem resolveMenuItem(engine::BuildContext& context, const std::optional<CoreMenuItemStyle>& style,
                                 CoreMenuItemSize size, CoreMenuItemTone tone);

/// The role the rows of the enclosing menu announce; a scope without a role makes the
/// rows announce none (the entry around them does).
class MenuRowScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<CoreSemanticRole> role{};
    engine::WidgetRef child{};
  };
  explicit MenuRowScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return static_cast<const MenuRowScope&>(old).props.role != props.role;
  }
  /// The nearest scope, registering `context` as a dependant; none outside every menu.
  static const MenuRowScope* maybeOf(engine::BuildContext& context);
  Props props;
};

/// One interactive row of a menu or option list: an optional check mark, a leading icon,
/// a label with an optional description, a submenu chevron and a trailing view, on a
/// rounded fill that follows hover, focus, press and selection.
///
/// Without `enabled` the row is enabled exactly when `onPressed` is set. A disabled row
/// keeps its place, draws the disabled colours, ignores presses and shows no wash, yet
/// still takes hover and keyboard focus (its focus ring shows). Enter and Space activate a
/// focused row.
class MenuItem final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef label{};
    CoreMenuItemSize size = CoreMenuItemSize::sm;
    CoreMenuItemTone tone = CoreMenuItemTone::neutral;
    engine::WidgetRef description{};
    engine::WidgetRef leading{};
    /// After the chevron, at the row's end.
    engine::WidgetRef trailing{};
    /// Drawn first in the row (a check).
    engine::WidgetRef mark{};
    /// Without a mark, keep an empty slot of the mark's width so labels line up.
    bool reserveMark = false;
    bool hasSubmenu = false;
    bool selected = false;
    std::optional<bool> enabled{};
    std::function<void()> onPressed{};
    std::optional<CoreMenuItemStyle> style{};
  };
  explicit MenuItem(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  bool isEnabled() const { return props.enabled.value_or(static_cast<bool>(props.onPressed)); }
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
