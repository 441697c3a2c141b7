#pragma once

#include "app/design/core/styles/core_gap_style.hpp"
#include "engine/painting/types.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A gap's lengths, already multiplied by the theme's scaling.
struct ResolvedGap {
  double mainExtent = 4;
  std::optional<double> crossExtent{};
  bool operator==(const ResolvedGap&) const = default;
};

/// The style's main gap (4 when unset) and cross gap (absent when unset), times the
/// theme's `scaling`.
ResolvedGap resolveGap(engine::BuildContext& context, const std::optional<CoreGapStyle>& style);

/// The gap's render object with the lengths and axis as given (see `RenderGap`).
class RawGap final : public engine::LeafRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    double mainAxisExtent = 0;
    std::optional<double> crossAxisExtent{};
    std::optional<engine::Axis> fallbackDirection{};
  };
  explicit RawGap(Props p) : LeafRenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;
};

/// Fixed empty space between two children of a row or column (or rows of a scrolling
/// list): `gap` long along the parent's axis, `crossGap` thick across it (0 when unset).
/// Standing directly in no row or column, it runs along the nearest enclosing scroll
/// view's axis.
class Gap final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<CoreGapStyle> style{};
  };
  Gap() : Gap(Props{}) {}
  explicit Gap(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  /// A gap of `gap` logical pixels before scaling.
  static Gap of(double gap) { return Gap({.style = CoreGapStyle{.gap = gap}}); }
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
