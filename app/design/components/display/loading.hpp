#pragma once

#include "app/design/core/styles/core_loading_style.hpp"
#include "app/design/core/styles/core_progress_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// An activity indicator's look, scaled by the theme.
struct ResolvedLoading {
  double size = 0;
  engine::Color color{};
  engine::Color trackColor{};
  double strokeWidth = 0;
  double arcSweep = 0;  ///< of the spinner's arc, in radians
  double dotSize = 0;
  double dotGap = 0;
  double barWidth = 0;
  double barHeight = 0;
  double barSegmentFraction = 0;
  double pulseCoreSize = 0;
  double pulseOpacity = 0;
  engine::BorderRadius pulseRadius{};
  engine::BorderRadius shapeRadius{};
  /// One cycle of the look; zero stops it.
  platform::Duration period{};
};

ResolvedLoading resolveLoading(engine::BuildContext& context, const std::optional<CoreLoadingStyle>& style,
                               CoreLoadingVariant variant, CoreLoadingTone tone);

/// A small, endlessly animated activity indicator (spinner, dots, bar or pulse), announced
/// as a live region saying "Loading". It repaints only itself on each frame.
class Loading final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreLoadingVariant variant = CoreLoadingVariant::spinner;
    CoreLoadingTone tone = CoreLoadingTone::primary;
    std::optional<CoreLoadingStyle> style{};
  };
  explicit Loading(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

struct ResolvedProgress {
  engine::Color color{};
  engine::Color trackColor{};
  engine::BorderRadius borderRadius{};  ///< not scaled
  double height = 0;                    ///< scaled
  platform::Duration valueDuration{};
  platform::Duration indeterminatePeriod{};
  double segmentFraction = 0;
};

ResolvedProgress resolveProgress(engine::BuildContext& context, const std::optional<CoreProgressStyle>& style,
                                 CoreProgressSize size, CoreProgressTone tone);

/// A horizontal bar showing how far a task has got, filled from the left in either text
/// direction, or an endless sweep while `value` is unknown. It announces the percentage
/// ("43%") or, while indeterminate, "Loading".
class Progress final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Absent: indeterminate.
    std::optional<double> value{};
    double min = 0;
    double max = 1;
    /// Value changes jump instead of animating.
    bool disableAnimations = false;
    CoreProgressSize size = CoreProgressSize::sm;
    CoreProgressTone tone = CoreProgressTone::primary;
    /// Not shown.
    std::optional<std::string> label{};
    std::optional<CoreProgressStyle> style{};
  };
  explicit Progress(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// How full the bar is, 0..1: (value − min) / (max − min) clamped. A range with no
  /// width (max equal to min) or a value that is not a number gives 0.
  static double filledFraction(double value, double min, double max);
  /// "43%" for a fraction of 0.426.
  static std::string percentText(double fraction);
  Props props;
};

}  // namespace tarvik::kit
