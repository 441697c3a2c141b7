#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/util/widget_states_data.hpp"

#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::kit {

/// The interaction states a state function of a resolved component reads.
using WidgetStateSet = std::set<WidgetState>;

/// A button's look, resolved once per build. The state functions hold only plain values:
/// they read no inherited scope and are cheap enough to call on every frame.
struct ResolvedButton {
  std::function<engine::BoxDecoration(const WidgetStateSet&)> decoration;
  std::function<engine::TextStyle(const WidgetStateSet&)> textStyle;
  /// For the whole content, leading icons included.
  std::function<engine::IconThemeData(const WidgetStateSet&)> iconTheme;
  std::function<engine::IconThemeData(const WidgetStateSet&)> trailingIconTheme;
  double height = 0;  ///< minimum height
  std::optional<double> width{};
  std::optional<double> minWidth{};
  engine::EdgeInsets padding{};
  CoreGapStyle gap{};
  engine::BorderRadius dashRadius{};
  bool dashed = false;
  engine::Color dashColor{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  CoreFocusOutlineStyle focusOutline{};
  engine::Offset shadowOffset{};  ///< (0, 0) when the button casts no offset shadow
  platform::Duration pressDuration{};
  double pressedScale = 0.95;
  std::optional<std::vector<engine::BoxShadow>> castShadows{};
  engine::BorderRadius borderRadius{};  ///< of the body; fully rounded for circles
  // The surface material of the body; all absent when the button has no fill.
  std::optional<double> blur{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
};

/// Resolves a button's look at `context`: the theme's button styles and `style` over the
/// variant's colours and the size's row, colours resolved against the theme's scheme, the
/// surface material of a filled body, geometry scaled by the theme, durations shortened
/// under reduced motion. Works for every variant and size.
ResolvedButton resolveButton(engine::BuildContext& context, const std::optional<CoreButtonStyle>& style,
                             CoreButtonShape shape, CoreComponentSize size, CoreButtonVariant variant);

/// The kit's push button: a label, an icon-only square or circle, or a label between a
/// leading and a trailing view, in one of ten looks and six sizes.
///
/// Input comes from a `Clickable`; the button turns hover, focus and press into its
/// decoration, text style and icon themes. Without `enabled` the button is enabled
/// exactly when `onPressed` is set. Inside a `DataScope<WidgetStatesData>` holding
/// `selected` (the menubar marks its open menu's trigger so) the `menu` and `menubar`
/// looks show their selected colours.
class Button final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    engine::WidgetRef leading{};
    /// Gets the trailing icon theme.
    engine::WidgetRef trailing{};
    std::function<void()> onPressed{};
    std::optional<bool> enabled{};
    CoreButtonVariant variant = CoreButtonVariant::primary;
    CoreComponentSize size = CoreComponentSize::md;
    CoreButtonShape shape = CoreButtonShape::rectangle;
    /// Last in the style chain.
    std::optional<CoreButtonStyle> style{};
    /// Of `child`; centred without leading and trailing views, centre-start with them.
    std::optional<engine::Alignment> alignment{};
    /// Take the full available width.
    bool expand = false;
    /// Told every hover change.
    std::function<void(bool)> onHover{};
    bool hideFocusOutline = false;
    engine::FocusNode* focusNode = nullptr;
  };
  explicit Button(Props p) : StatefulWidget(p.key), props(std::move(p)) {}

  /// This button with `style` replacing its style (merge first to add to the old one).
  Button copyWith(std::optional<CoreButtonStyle> style) const;

  bool enabled() const { return props.enabled.value_or(static_cast<bool>(props.onPressed)); }

  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
