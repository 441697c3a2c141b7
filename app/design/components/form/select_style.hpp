#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_popover_style.hpp"
#include "app/design/core/styles/core_select_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A select's look, resolved once per build; lengths carry the theme's scaling.
struct ResolvedSelect {
  /// The option list scrolls beyond this height.
  double maxPanelHeight = 300;
  double optionGap = 2;
  CorePopoverStyle popoverStyle{};
  CoreTextFieldStyle triggerStyle{};
  CoreMenuItemStyle optionStyle{};
  /// The default chevron.
  CoreIconStyle iconStyle{};
  engine::EdgeInsets emptyPadding{};
  engine::TextStyle emptyTextStyle{};
};

/// `style` over the kit's values at `context`; a disabled trigger keeps no text colours of
/// its own and a disabled chevron keeps only the colour the style gives it.
ResolvedSelect resolveSelect(engine::BuildContext& context, bool enabled, const std::optional<CoreSelectStyle>& style,
                             CoreSelectSize size);

/// The trigger field's size and the option rows' size for a select size.
CoreComponentSize selectTriggerSize(CoreSelectSize size);
CoreMenuItemSize selectOptionSize(CoreSelectSize size);

}  // namespace tarvik::kit
