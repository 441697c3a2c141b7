#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <memory>

namespace tarvik::kit {

/// Publishes the desktop's reduce-motion setting to the kit below it and rebuilds its
/// dependants when the user changes the setting while the app runs. The layer stack puts
/// one near the root; contexts outside any scope read the setting directly.
class ReducedMotionScope final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit ReducedMotionScope(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Whether kit animations at `context` should be cut short: the nearest media data
/// disables animations, or the reduce-motion setting holds (nearest `ReducedMotionScope`,
/// else the desktop setting). Registers `context` as a dependant of both.
bool resolveReducedMotion(engine::BuildContext& context);

/// The duration a kit animation of `duration` runs at `context`: under reduced motion,
/// durations of 1 to 500 whole milliseconds become zero; zero and longer ones stay, so
/// motion that carries meaning keeps its length.
platform::Duration resolveMotionDuration(engine::BuildContext& context, platform::Duration duration);

}  // namespace tarvik::kit
