#pragma once

#include "app/design/core/layout/core_breakpoint.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// Shows its subtree's type as it would be at another breakpoint tier, whatever the
/// window's tier. Inside a kit app whose theme typography is one of the published tier
/// typographies, the subtree gets the published typography of the requested tier;
/// otherwise the current typography is re-sized from the tier it was made for.
class TypographyTierScope final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreBreakpointTier tier = CoreBreakpointTier::desktop;
    engine::WidgetRef child{};
  };
  explicit TypographyTierScope(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
