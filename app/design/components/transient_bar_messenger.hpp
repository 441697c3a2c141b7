#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The scope that transient bars of the toolkit are shown through. No view of the
/// application shows such a bar; the scope is the place one would be found.
class TransientBarMessenger final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit TransientBarMessenger(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  /// The nearest messenger, or null without one.
  static const TransientBarMessenger* maybeOf(engine::BuildContext& context) {
    return context.getInheritedWidgetOfExactType<TransientBarMessenger>();
  }
  Props props;
};

}  // namespace tarvik::kit
