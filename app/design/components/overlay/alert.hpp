#pragma once

#include "app/design/core/styles/core_alert_style.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// The look of an alert, resolved against the theme.
struct ResolvedAlert {
  CoreOutlinedContainerStyle containerStyle{};
  CoreGapStyle gap{};
  engine::TextStyle titleTextStyle{};
  engine::TextStyle descriptionTextStyle{};
  CoreIconStyle iconStyle{};
  double descriptionSpacing = 0;
  CoreButtonStyle dismissButtonStyle{};
  double minHeight = 0;
  engine::Color iconColor{};
};

ResolvedAlert resolveAlert(engine::BuildContext& context, const std::optional<CoreAlertStyle>& style,
                           CoreAlertVariant variant);

/// An inline message box: an icon, a title with an optional description under it, an
/// optional action and dismiss button, on a container tinted by the variant. The title
/// wraps without limit and is the box's accessibility label.
class Alert final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::optional<std::string> description{};
    CoreAlertVariant variant = CoreAlertVariant::neutral;
    /// Every caller passes `stacked`; the look always comes from the stacked defaults.
    CoreAlertLayout layout = CoreAlertLayout::stacked;
    /// Replaces the variant's icon; it gets the resolved icon size and colour.
    engine::WidgetRef icon{};
    std::function<void()> onDismiss{};
    engine::WidgetRef action{};
    std::optional<CoreAlertStyle> style{};
  };
  explicit Alert(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
