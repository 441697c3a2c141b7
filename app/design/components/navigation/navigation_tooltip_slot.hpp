#pragma once

#include "app/design/core/core_navigation_geometry.hpp"

#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <string>

namespace tarvik::kit {

/// Where a navigation item's tooltip goes: the text shown next to `child` while the pointer
/// rests on it, on the `position` side.
///
/// SLOT: this passes `child` through unchanged until the kit's `Tooltip` is merged; then
/// build a `Tooltip` from these props here. Callers already hand over everything it needs.
class NavigationTooltipSlot final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string message{};
    /// The bubble's body; none shows `message` as plain text.
    engine::WidgetRef content{};
    CoreTooltipPosition position = CoreTooltipPosition::top;
    platform::Duration showDelay{};
    platform::Duration hideDelay{};
    engine::WidgetRef child{};
  };
  explicit NavigationTooltipSlot(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext&) const override { return props.child; }
  Props props;
};

}  // namespace tarvik::kit
