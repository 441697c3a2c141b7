#pragma once

#include "app/design/components/theme/theme_data.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <chrono>

namespace tarvik::kit {

/// The app-wide look of loading placeholders ("bones"): a pulse between two colours,
/// rounded text bones, and a cross-fade when real content replaces a placeholder.
struct SkeletonConfig {
  /// The pulse runs from `from` to `to` over `duration` and back, over and over.
  struct Pulse {
    engine::Color from{};
    engine::Color to{};
    platform::Duration duration = std::chrono::seconds(1);
    bool reverse = true;
    bool operator==(const Pulse&) const = default;
  };
  /// The fade between placeholder and content (linear both ways).
  struct Switch {
    bool enabled = true;
    platform::Duration duration = std::chrono::milliseconds(300);
    bool operator==(const Switch&) const = default;
  };
  Pulse pulse{};
  /// Text bones are rounded with half their line height.
  bool textBoneRadiusIsHalfLineHeight = true;
  bool justifyMultiLineText = true;
  /// Containers are drawn as bones too.
  bool ignoreContainers = false;
  Switch switchAnimation{};
  bool operator==(const SkeletonConfig&) const = default;
};

/// Publishes the kit's placeholder configuration for `theme` as a
/// `DataScope<SkeletonConfig>`: the pulse runs between the theme's primary colour at 5 %
/// and at 10 % alpha.
class KuvoSkeletonConfigLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    ThemeData theme;
    engine::WidgetRef child{};
  };
  explicit KuvoSkeletonConfigLayer(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static SkeletonConfig configFor(const ThemeData& theme);
  Props props;
};

}  // namespace tarvik::kit
