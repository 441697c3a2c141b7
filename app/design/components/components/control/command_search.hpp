#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// A command search box's look, resolved once per build.
struct ResolvedCommandSearch {
  double height = 0;
  /// Start and end follow the text direction.
  engine::EdgeInsets padding{};
  engine::BorderRadius borderRadius{};
  CoreGapStyle gap{};
  CoreClickableStyle clickableStyle{};
  engine::IconThemeData iconTheme{};
  engine::TextStyle textStyle{};
  engine::Color fillColor{};
  engine::Color hoverWash{};
  engine::Color focusWash{};
  engine::Color pressedWash{};
  platform::Duration duration{};
  engine::CurveRef curve{};
};

/// Resolves a command search box at `context`: `style` over the size's row.
ResolvedCommandSearch resolveCommandSearch(engine::BuildContext& context,
                                           const std::optional<CoreCommandSearchStyle>& style, CoreCommandSize size);

/// A search-box look-alike that opens a command palette: a rounded field with a leading
/// icon, a one-line placeholder cut with an ellipsis and a shortcut key cap at the end. It
/// is a button: a click, Enter or Space calls `onPressed`. It takes the width it is given.
class CommandSearch final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreCommandSize size = CoreCommandSize::md;
    std::string placeholder{};
    engine::WidgetRef icon{};
    /// A key cap with the shortcut, for example one reading "Ctrl K".
    engine::WidgetRef shortcut{};
    std::function<void()> onPressed{};
    std::optional<CoreCommandSearchStyle> style{};
  };
  explicit CommandSearch(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
