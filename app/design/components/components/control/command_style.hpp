#pragma once

#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A command palette's look, resolved once per build. Lengths are multiplied by the
/// theme's scaling; unbounded widths and heights stay infinite.
struct ResolvedCommand {
  CoreOutlinedContainerStyle containerStyle{};
  double minWidth = 0;
  double maxWidth = 0;
  engine::EdgeInsets headerPadding{};
  double headerHeight = 0;
  double headerGap = 0;
  CoreIconStyle headerIconStyle{};
  /// The query field shows no frame while focused.
  CoreTextFieldStyle fieldStyle{};
  engine::EdgeInsets resultsPadding{};
  double resultsSpacing = 0;
  double resultsMinHeight = 0;
  double resultsMaxHeight = 0;
  /// Start and end follow the text direction.
  engine::EdgeInsets headingPadding{};
  engine::TextStyle headingTextStyle{};
  engine::EdgeInsets rowPadding{};
  double rowMinHeight = 0;
  engine::BorderRadius rowRadius{};
  engine::Color highlightColor{};
  engine::Color hoverOverlayColor{};
  engine::Color pressedOverlayColor{};
  engine::TextStyle rowTextStyle{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  engine::EdgeInsets footerPadding{};
  double footerSpacing = 0;
  engine::Color footerColor{};
  engine::TextStyle footerTextStyle{};
  engine::EdgeInsets emptyPadding{};
};

/// Resolves a command palette at `context`: `style` over the presentation's and the
/// size's rows.
ResolvedCommand resolveCommand(engine::BuildContext& context, const std::optional<CoreCommandStyle>& style,
                               CoreCommandPresentation presentation, CoreCommandSize size);

}  // namespace tarvik::kit
