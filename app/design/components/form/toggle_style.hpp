#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_toggle_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// The glass lens's opacity over its run: in over the first quarter, held, out over the last.
struct LensOpacity {
  double ramp = 0.25;  ///< share of the run at each end, limited to 0 … 0.5
  double at(double t) const;
};

/// A switch's look, resolved once per build; lengths carry the theme's scaling.
struct ResolvedToggle {
  engine::TextStyle labelStyle{};
  engine::Color labelColor{};
  engine::Color disabledLabelColor{};
  double thumbSize = 0;
  /// The thumb's left edge inside the padded track, on and off.
  double thumbOnOffset = 0;
  double thumbOffOffset = 0;
  engine::EdgeInsets trackPadding{};
  CoreFocusOutlineStyle focusOutlineStyle{};
  CoreClickableStyle clickableStyle{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  std::vector<engine::BoxShadow> thumbShadows{};
  CoreOutlinedContainerStyle onTrackStyle{};
  CoreOutlinedContainerStyle offTrackStyle{};
  CoreOutlinedContainerStyle onHoverTrackStyle{};
  CoreOutlinedContainerStyle offHoverTrackStyle{};
  CoreOutlinedContainerStyle onPressedTrackStyle{};
  CoreOutlinedContainerStyle offPressedTrackStyle{};
  CoreOutlinedContainerStyle onDisabledTrackStyle{};
  CoreOutlinedContainerStyle offDisabledTrackStyle{};
  engine::Color onThumbColor{};
  engine::Color offThumbColor{};
  engine::Color onDisabledThumbColor{};
  engine::Color offDisabledThumbColor{};
  CoreOutlinedContainerStyle lensStyle{};
  double lensOffsetX = 0;
  double lensOffsetY = 0;
  LensOpacity lensOpacity{};
};

/// `style` over the size's row (`xs` draws as `sm`) over the kit's values at `context`.
ResolvedToggle resolveToggle(engine::BuildContext& context, CoreComponentSize size,
                             const std::optional<CoreToggleStyle>& style);

}  // namespace tarvik::kit
