#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// Forces its subtree to one brightness. Inside a kit app the subtree gets the app's
/// published theme of that brightness (its colours and surface material) on top of the
/// current theme; outside one, a dark theme falls back to the house preset's colours.
/// Text and icons below take the new scheme's on-surface colour.
class BrightnessScope final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreBrightness brightness = CoreBrightness::light;
    engine::WidgetRef child{};
  };
  explicit BrightnessScope(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
