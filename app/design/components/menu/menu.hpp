#pragma once

#include "app/design/components/menu/menu_item.hpp"
#include "app/design/core/styles/core_divider_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// One entry of a kit menu: a section label, an action (with an inline submenu when it has
/// children), a checkbox, a radio or a divider.
using MenuEntry = CoreMenuItem<engine::WidgetRef>;

/// A menu's look, resolved once per build.
struct ResolvedMenu {
  CorePopupStyle popupStyle{};
  /// Inline submenus: no panel of their own.
  CoreMenuStyle nestedMenuStyle{};
  CoreMenuItemStyle itemStyle{};
  engine::EdgeInsets labelPadding{};
  double labelGap = 0;
  engine::TextStyle labelTextStyle{};
  engine::TextStyle trailingTextStyle{};
  CoreDividerStyle dividerStyle{};
  engine::EdgeInsets dividerPadding{};
  double labelLeadingWidth = 0;
  double submenuIndent = 0;
};

/// Resolves a menu at `context`: `style` over the kit's panel and row values, with the
/// rounder glass values where the functional surface is glass.
ResolvedMenu resolveMenu(engine::BuildContext& context, const std::optional<CoreMenuStyle>& style);

/// The kit's vertical menu panel: one row per entry inside a popup panel as wide as its
/// widest row. One checkbox or radio anywhere makes every row keep a mark slot, so labels
/// line up; an icon or a toggle makes label rows keep a leading slot. Choosing an action
/// without children calls `onClose` first and then the action; checkbox and radio rows
/// leave the menu open. An action with children shows them below itself, indented, as a
/// submenu that is always open and never scrolls on its own. A top-level menu scrolls when
/// its rows are taller than the room. Menus are built by the dropdown menu, the context
/// menu and the menubar.
class Menu final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<MenuEntry> items{};
    /// Rows are always laid out at `sm`.
    CoreMenuItemSize size = CoreMenuItemSize::sm;
    std::optional<CoreMenuStyle> style{};
    std::function<void()> onClose{};
  };
  explicit Menu(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
