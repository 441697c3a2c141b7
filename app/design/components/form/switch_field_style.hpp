#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_switch_field_style.hpp"

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A switch field's look, resolved once per build.
struct ResolvedSwitchField {
  CoreComponentSize toggleSize = CoreComponentSize::lg;
  CoreGapStyle gap{};  ///< between the texts and the switch
  CoreClickableStyle clickableStyle{};
  CoreGapStyle descriptionGap{};
  engine::TextStyle labelStyle{};
  engine::TextStyle descriptionStyle{};
  CoreColor accentColor{CoreColorToken::primary};  ///< the switch's track when on
  CoreColor trackColor{CoreColorToken::surfaceContainerHighest};  ///< and when off
  double minHeight = 0;
};

/// `style` over the kit's values; a disabled field ignores the style's text styles.
ResolvedSwitchField resolveSwitchField(engine::BuildContext& context, bool enabled,
                                       const std::optional<CoreSwitchFieldStyle>& style);

}  // namespace tarvik::kit
