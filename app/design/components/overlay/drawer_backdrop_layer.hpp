#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <vector>

namespace tarvik::kit {

/// A drawer that would shrink the content behind it and round its corners while it is
/// open. Nothing registers one yet.
struct DrawerBackdropRegistration {
  engine::Listenable* progress = nullptr;
};

/// The app-wide layer between the content and the toast layer where drawers sliding over
/// the window would scale the content down and round its corners. With no drawer
/// registered the content is laid out, painted and hit exactly as without the layer.
class DrawerBackdropLayer final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit DrawerBackdropLayer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DrawerBackdropLayerState final : public engine::State<DrawerBackdropLayer> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override;
  const std::vector<DrawerBackdropRegistration>& registrations() const { return registrations_; }
  /// The layer around `context`, or null (registers a dependency).
  static DrawerBackdropLayerState* maybeOf(engine::BuildContext& context);

 private:
  const std::vector<DrawerBackdropRegistration> registrations_{};
};

}  // namespace tarvik::kit
