#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_stat_style.hpp"

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

struct ResolvedStat {
  CoreOutlinedContainerStyle containerStyle{};
  CoreGapStyle gap{};      ///< between the lines
  CoreGapStyle unitGap{};  ///< between value and unit
  engine::TextStyle labelTextStyle{};
  engine::TextStyle valueTextStyle{};
  /// The dash shown for a missing value.
  engine::TextStyle emptyValueTextStyle{};
  engine::TextStyle unitTextStyle{};
  engine::TextStyle captionTextStyle{};
};

ResolvedStat resolveStat(engine::BuildContext& context, const std::optional<CoreStatStyle>& style,
                         CoreStatVariant variant, CoreComponentSize size);

/// A key-figure tile: a label, a large value with an optional unit, and a caption. A
/// missing value shows "—" and never the unit.
class Stat final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreStatVariant variant = CoreStatVariant::outlined;
    CoreComponentSize size = CoreComponentSize::md;
    std::string label{};
    std::optional<std::string> value{};
    std::optional<std::string> unit{};
    std::string caption{};
    std::optional<CoreStatStyle> style{};
  };
  explicit Stat(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
