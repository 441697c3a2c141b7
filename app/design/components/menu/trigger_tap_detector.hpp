#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::kit {

/// Recognises a click on a trigger from raw pointer events, outside the gesture arena, so
/// a trigger that is itself a button still gets its own press. A primary-button press
/// released within 18 logical pixels of where it went down calls `onTap`; another button,
/// a longer slide or a cancel does not. Hit testing defers to the child.
class TriggerTapDetector final : public engine::StatefulWidget {
 public:
  /// The furthest a press may travel between down and up and still count as a tap.
  static constexpr double kSlop = 18;

  struct Props {
    engine::Key key{};
    std::function<void()> onTap{};
    engine::WidgetRef child{};
  };
  explicit TriggerTapDetector(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
