#pragma once

#include "app/design/core/styles/core_card_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/surface/core_surface_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// A card's look, resolved once per build.
struct ResolvedCard {
  CoreOutlinedContainerStyle containerStyle{};
  engine::TextStyle textStyle{};
  /// None: as wide as the content; infinite: the full available width; else exactly that.
  std::optional<double> width{};
  std::optional<std::vector<engine::BoxShadow>> shadows{};
  engine::BorderRadius borderRadius{};
};

ResolvedCard resolveCard(engine::BuildContext& context, CoreCardVariant variant, const std::optional<CoreCardStyle>& style);

/// A padded surface (radius 16, padding 24 × 20) in the variant's colours, as wide as its
/// content unless its style's sizing says otherwise.
class Card final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreCardVariant variant = CoreCardVariant::outlined;
    std::optional<CoreCardStyle> style{};
    CoreSurfaceRole role = CoreSurfaceRole::content;
    engine::WidgetRef child{};
  };
  explicit Card(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
