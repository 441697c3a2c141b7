#pragma once

#include "app/design/components/theme/theme.hpp"

#include "engine/animation/animation.hpp"
#include "engine/animation/curves.hpp"
#include "engine/widgets/framework.hpp"

#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// From one kit theme to another through `ThemeData::lerp`. Without an end it stays at
/// its begin.
class ThemeDataTween final : public engine::Animatable<ThemeData> {
 public:
  explicit ThemeDataTween(ThemeData begin, std::optional<ThemeData> end = std::nullopt)
      : begin(std::move(begin)), end(std::move(end)) {}
  /// The ends themselves at 0 and 1, so a settled animation hands out its theme unchanged.
  ThemeData transform(double t) const override;

  ThemeData begin;
  std::optional<ThemeData> end;
};

/// A `Theme` whose data animates to each new `data` it is given, from the theme shown at
/// that moment, over `duration` with `curve`. Durations follow the reduced-motion switch.
class AnimatedTheme final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ThemeData data;
    platform::Duration duration{};
    engine::CurveRef curve = engine::Curves::linear;
    engine::WidgetRef child{};
  };
  explicit AnimatedTheme(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The kit's animated theme: an `AnimatedTheme` with the same settings.
class KuvoAnimatedTheme final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    ThemeData data;
    platform::Duration duration{};
    engine::CurveRef curve = engine::Curves::linear;
  };
  explicit KuvoAnimatedTheme(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
