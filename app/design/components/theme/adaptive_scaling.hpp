#pragma once

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/typography/core_typography.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// Factors by which a subtree's corner radii, component sizes and type grow. The neutral
/// value (1, 1, 1) changes nothing.
struct AdaptiveScaling {
  double radiusFactor = 1;
  double sizeFactor = 1;
  double textFactor = 1;

  /// The theme with radius scaling, size scaling, typography and icon sizes multiplied by
  /// the factors that differ from 1 (a factor that is not a number counts as differing).
  ThemeData scale(const ThemeData& theme) const;
  /// The typography scaled by the text factor; the same typography at factor 1.
  CoreTypography scaleTypography(const CoreTypography& typography) const;

  bool operator==(const AdaptiveScaling&) const = default;
};

/// Scales the theme of its subtree (and the tier typographies the app publishes, so that
/// tier changes below keep the scale).
class AdaptiveScaler final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    AdaptiveScaling scaling{};
    engine::WidgetRef child{};
  };
  explicit AdaptiveScaler(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  /// The scaling the layer stack applies to every theme: neutral, whatever the theme.
  static AdaptiveScaling defaultScaling(const ThemeData& theme);
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
