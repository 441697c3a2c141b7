#pragma once

#include "engine/animation/animation.hpp"
#include "engine/widgets/basic.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {

/// Covers everything below it: pointers over it reach nothing underneath, and it is the
/// place where screen readers stop (what lies under a modal barrier is not offered to
/// them). Painted in `color` when given. `onDismiss` runs when the user dismisses it
/// (a tap, or the screen reader's dismiss action), only when `dismissible`.
class ModalBarrier final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::optional<Color> color{};
    bool dismissible = true;
    std::function<void()> onDismiss{};
    std::string semanticsLabel{};
  };
  explicit ModalBarrier(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  /// Runs the dismiss action (what a tap on the barrier does).
  void dismiss() const {
    if (props.dismissible && props.onDismiss) props.onDismiss();
  }
  Props props;
};

/// A modal barrier whose colour follows an animation (a route's barrier fading in).
class AnimatedModalBarrier final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    AnimationRef<Color> color{};
    bool dismissible = true;
    std::function<void()> onDismiss{};
    std::string semanticsLabel{};
  };
  explicit AnimatedModalBarrier(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
