#pragma once

#include "app/design/core/styles/core_empty_state_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// An empty state's measures and colours; lengths scaled by the theme unless noted.
struct ResolvedEmptyState {
  engine::EdgeInsets padding{};
  double minHeight = 0;
  double maxWidth = 0;  ///< of the text block
  CoreGapStyle iconGap{};
  CoreGapStyle textGap{};
  CoreGapStyle actionGap{};
  double iconSize = 0;
  engine::Color iconColor{};
  double iconBoxSize = 0;
  engine::Color iconBoxColor{};
  engine::BorderRadius iconBoxRadius{};  ///< not scaled
  engine::TextStyle titleTextStyle{};
  engine::TextStyle descriptionTextStyle{};
};

ResolvedEmptyState resolveEmptyState(engine::BuildContext& context, const std::optional<CoreEmptyStateStyle>& style,
                                     CoreEmptyStateTone tone, CoreEmptyStateVariant variant);

/// The placeholder of a list or panel with nothing to show: an optional icon on a tinted
/// tile, a title, a description and an optional action, centred. The `failure` tone is
/// announced as an alert.
class EmptyState final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetRef description{};
    CoreEmptyStateVariant variant = CoreEmptyStateVariant::normal;
    CoreEmptyStateTone tone = CoreEmptyStateTone::neutral;
    engine::WidgetRef icon{};
    /// The tile shows only when this is set and `icon` is present.
    bool showIcon = true;
    engine::WidgetRef action{};
    std::optional<CoreEmptyStateStyle> style{};
  };
  explicit EmptyState(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
