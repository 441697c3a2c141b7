#pragma once

#include "app/design/core/quality/core_quality_ladder.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::kit {

/// The quality tier surface effects may use below it. Dependants never rebuild for a new
/// tier: the tier is read when they build.
class AdaptiveQualityScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreQualityTier tier = CoreQualityTier::full;
    engine::WidgetRef child{};
  };
  explicit AdaptiveQualityScope(Props p) : engine::InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }

  /// The nearest scope's tier, registering `context`; `full` without a scope.
  static CoreQualityTier of(engine::BuildContext& context);
  Props props;
};

/// Publishes the rendering quality tier for the app. The application runs it with
/// adaptation off, so the tier stays `full` and no surface effect is withheld; the host
/// still follows whether the window is in the foreground.
class AdaptiveQualityHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    bool adaptation = false;
    engine::WidgetRef child{};
  };
  explicit AdaptiveQualityHost(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
