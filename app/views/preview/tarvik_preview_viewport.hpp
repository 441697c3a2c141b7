#pragma once

#include "app/views/preview/tarvik_preview_device.hpp"

#include "engine/widgets/framework.hpp"

namespace tarvik::views {

/// Publishes the preview's device to the page surface below it. Dependants rebuild when
/// the device's id, size or condition change; a new label, kind, profile id or safe-area
/// switch alone does not rebuild them.
class TarvikPreviewViewport final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewViewport(Props p) : InheritedWidget(p.key), props(std::move(p)) {}

  /// The device of the nearest viewport above `context`, or none; `context` becomes a
  /// dependant.
  static const TarvikPreviewDevice* maybeOf(engine::BuildContext& context);

  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override;
  Props props;
};

}  // namespace tarvik::views
