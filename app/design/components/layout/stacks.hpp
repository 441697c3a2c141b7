#pragma once

#include "app/design/core/geometry/core_alignment.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The look of a `Stacks`, every unset value filled with the kit's default.
struct ResolvedStacks {
  CoreAlignment alignment{-1, -1};
  CoreStackFit fit = CoreStackFit::loose;
  CoreClipBehavior clip = CoreClipBehavior::hardEdge;
  std::optional<CoreTextDirection> textDirection{};
  bool operator==(const ResolvedStacks&) const = default;
};

/// Top-start corner, loose fit and a hard-edged clip unless told otherwise; the text
/// direction stays unset (inherited) unless given.
ResolvedStacks resolveStacks(engine::BuildContext& context, std::optional<CoreAlignment> alignment,
                             std::optional<CoreClipBehavior> clip, std::optional<CoreStackFit> fit,
                             std::optional<CoreTextDirection> textDirection);

/// Children painted on top of each other, later ones above; `Position` children are
/// pinned by their edges, the others placed by the alignment.
class Stacks final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<CoreAlignment> alignment{};
    std::optional<CoreStackFit> fit{};
    std::optional<CoreClipBehavior> clip{};
    std::optional<CoreTextDirection> textDirection{};
    engine::WidgetList children{};
  };
  explicit Stacks(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A child of `Stacks` pinned by its distances from the stack's edges, or sized; each
/// value is optional and an absent one leaves that side free.
class Position final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
    std::optional<double> left{};
    std::optional<double> width{};
    std::optional<double> height{};
    engine::WidgetRef child{};
  };
  explicit Position(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
