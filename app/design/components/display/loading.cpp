#include "app/design/components/display/loading.hpp"

#include "app/design/components/display/display_support.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/animated_value_builder.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/animation/curves.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tarvik::kit {

namespace loading_detail {

using namespace std::chrono_literals;
using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Size;

constexpr double kPi = std::numbers::pi;
const engine::Cubic kEase{0.42, 0, 0.58, 1};

enum class LookKind { spinner, dots, bar, pulse, sweep };

/// What one animated look paints, besides the animation's value.
struct LookValues {
  LookKind kind = LookKind::spinner;
  Color color{};
  Color trackColor{};
  double strokeWidth = 0;
  double sweep = 0;
  double dotSize = 0;
  double gap = 0;
  double segmentFraction = 0;
  double size = 0;
  double coreSize = 0;
  double ringOpacity = 0;
  engine::BorderRadius radius{};
  engine::BorderRadius ringRadius{};
  bool operator==(const LookValues&) const = default;
};

void fillRRect(Canvas& canvas, const Rect& rect, const engine::BorderRadius& radius, Color color) {
  canvas.drawRRect(radius.toRRect(rect), Paint{.color = color});
}

class LookPainter final : public engine::CustomPainter {
 public:
  LookPainter(LookValues values, double t) : v_(std::move(values)), t_(t) {}

  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LookPainter*>(&old);
    return !o || o->t_ != t_ || !(o->v_ == v_);
  }

  void paint(Canvas& canvas, Size size) const override {
    switch (v_.kind) {
      case LookKind::spinner: return spinner(canvas, size);
      case LookKind::dots: return dots(canvas, size);
      case LookKind::bar: return bar(canvas, size);
      case LookKind::pulse: return pulse(canvas, size);
      case LookKind::sweep: return sweepBar(canvas, size);
    }
  }

 private:
  // A track circle and a quarter arc starting at the top, turning clockwise.
  void spinner(Canvas& canvas, Size size) const {
    const engine::Offset c{size.width / 2, size.height / 2};
    const double r = (std::min(size.width, size.height) - v_.strokeWidth) / 2;
    if (r <= 0) return;
    canvas.drawCircle(c, r, Paint{.color = v_.trackColor, .style = engine::PaintingStyle::stroke, .strokeWidth = v_.strokeWidth});
    canvas.drawArc(Rect::fromLTWH(c.dx - r, c.dy - r, 2 * r, 2 * r), t_ * 2 * kPi - kPi / 2, v_.sweep, false,
                   Paint{.color = v_.color,
                         .style = engine::PaintingStyle::stroke,
                         .strokeWidth = v_.strokeWidth,
                         .strokeCap = engine::StrokeCap::round});
  }

  void dots(Canvas& canvas, Size size) const {
    const double total = 3 * v_.dotSize + 2 * v_.gap;
    const double x0 = (size.width - total) / 2;
    const double y = (size.height - v_.dotSize) / 2;
    for (int i = 0; i < 3; ++i) {
      const double opacity = CoreLoadingStyle::dotOpacityAt(CoreLoadingStyle::dotWavePhase(i, t_));
      fillRRect(canvas, Rect::fromLTWH(x0 + i * (v_.dotSize + v_.gap), y, v_.dotSize, v_.dotSize), v_.radius,
                v_.color.withOpacity(v_.color.opacity() * opacity));
    }
  }

  // A segment travelling from the left end to the right end and back, inside the track.
  void bar(Canvas& canvas, Size size) const {
    const Rect box = Rect::fromLTWH(0, 0, size.width, size.height);
    canvas.save();
    canvas.clipRect(box);
    fillRRect(canvas, box, v_.radius, v_.trackColor);
    const double e = kEase.transform(t_);
    const double length = v_.segmentFraction * size.width;
    const double x = (size.width - length) * std::sin(kPi * e);
    fillRRect(canvas, Rect::fromLTWH(x, 0, length, size.height), v_.radius, v_.color);
    canvas.restore();
  }

  void pulse(Canvas& canvas, Size size) const {
    const engine::Offset c{size.width / 2, size.height / 2};
    const double e = kEase.transform(t_);
    const double q = v_.size > 0 ? v_.coreSize / v_.size : 0;
    const double k = q + (1 - q) * e;
    canvas.save();
    canvas.clipRect(Rect::fromLTWH(0, 0, size.width, size.height));
    const double ring = v_.size * k;
    const engine::BorderRadius ringRadius = v_.ringRadius * k;
    fillRRect(canvas, Rect::fromLTWH(c.dx - ring / 2, c.dy - ring / 2, ring, ring), ringRadius,
              v_.color.withOpacity(v_.color.opacity() * v_.ringOpacity * (1 - e)));
    fillRRect(canvas, Rect::fromLTWH(c.dx - v_.coreSize / 2, c.dy - v_.coreSize / 2, v_.coreSize, v_.coreSize), v_.radius,
              v_.color);
    canvas.restore();
  }

  // The indeterminate progress sweep: enters beyond the left edge, leaves beyond the right.
  void sweepBar(Canvas& canvas, Size size) const {
    const double length = v_.segmentFraction * size.width;
    const double left = -length + (size.width + length) * kEase.transform(t_);
    fillRRect(canvas, Rect::fromLTWH(left, 0, length, size.height), v_.radius, v_.color);
  }

  LookValues v_;
  double t_;
};

/// Sets the period; a period starts the controller repeating from 0 to 1, none stops it at 0.
void configureLoadingAnimation(engine::AnimationController& controller, platform::Duration period) {
  controller.setDuration(period);
  if (period > platform::Duration::zero()) {
    controller.repeat(0.0, 1.0, false);
  } else {
    controller.stop();
    controller.setValue(0);
  }
}

/// One look with its own repeating animation; only it rebuilds on each tick.
class AnimatedLook final : public engine::StatefulWidget {
 public:
  struct Props {
    LookValues values;
    platform::Duration period{};
    /// A later period takes effect (the indeterminate sweep keeps its first).
    bool followsPeriod = true;
  };
  explicit AnimatedLook(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class AnimatedLookState final : public engine::State<AnimatedLook> {
 public:
  void initState() override {
    // The kit applies reduced motion to the period itself; these periods outlast it.
    controller_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.duration = widget().props.period,
                                                       .animationBehavior = engine::AnimationBehavior::preserve});
    listening_ = controller_->addListener([this] { setState([] {}); });
    configureLoadingAnimation(*controller_, widget().props.period);
  }
  void didUpdateWidget(const AnimatedLook& old) override {
    const auto micros = [](platform::Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d); };
    if (widget().props.followsPeriod && micros(widget().props.period) != micros(old.props.period)) {
      configureLoadingAnimation(*controller_, widget().props.period);
    }
  }
  void dispose() override {
    listening_ = {};
    controller_->dispose();
  }
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::CustomPaint(
        {.painter = std::make_shared<LookPainter>(widget().props.values, controller_->value()), .size = {}});
  }

 private:
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> controller_;
  platform::Subscription listening_;
};

std::unique_ptr<engine::StateBase> AnimatedLook::createState() const { return std::make_unique<AnimatedLookState>(); }

}  // namespace loading_detail

ResolvedLoading resolveLoading(engine::BuildContext& context, const std::optional<CoreLoadingStyle>& style,
                               CoreLoadingVariant variant, CoreLoadingTone tone) {
  using namespace loading_detail;
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const CoreLoadingStyle st = resolveStyleChain(CoreLoadingStyle{}, {style});
  const CoreLoadingStyle& toneRow = CoreLoadingStyle::defaultsByTone().at(tone);

  const double size = st.size.value_or(16);
  const CoreColor color = st.color.value_or(toneRow.color.value_or(CoreColor(CoreColorToken::primary)));
  CoreColor track = color;
  if (st.trackColor) {
    track = *st.trackColor;
  } else if (st.trackOpacity) {
    track = color.scaleAlpha(*st.trackOpacity);
  } else if (toneRow.trackColor) {
    track = *toneRow.trackColor;
  } else {
    track = color.scaleAlpha(toneRow.trackOpacity.value_or(0.2));
  }

  ResolvedLoading out;
  out.size = size * k;
  const double s = out.size;
  out.color = resolveThemeColor(theme, color);
  out.trackColor = resolveThemeColor(theme, track);
  out.strokeWidth = resolveSurfaceStrokeWidth(theme, st.strokeWidth.value_or(2));
  out.arcSweep = kPi / 2;
  out.dotSize = st.dotSize.value_or(st.size ? 0.25 * size : 4) * k;
  out.dotGap = out.dotSize * 0.5;
  out.barWidth = 2 * s;
  out.barHeight = (st.size ? 0.125 * size : 2) * k;
  out.barSegmentFraction = 0.35;
  out.pulseCoreSize = 0.4 * s;
  out.pulseOpacity = 0.2;
  out.pulseRadius = engine::BorderRadius::circular(std::min(theme.geometry().radius(9999) * k, s / 2));
  out.shapeRadius = engine::BorderRadius::zero();
  out.period = resolveMotionDuration(context, CoreLoadingStyle::cycleTimeFor(variant));
  return out;
}

engine::WidgetRef Loading::build(engine::BuildContext& context) const {
  using namespace loading_detail;
  const ResolvedLoading r = resolveLoading(context, props.style, props.variant, props.tone);
  LookValues v{.color = r.color, .trackColor = r.trackColor};
  Size box{r.size, r.size};
  switch (props.variant) {
    case CoreLoadingVariant::spinner:
      v.kind = LookKind::spinner;
      v.strokeWidth = r.strokeWidth;
      v.sweep = r.arcSweep;
      break;
    case CoreLoadingVariant::dots:
      v.kind = LookKind::dots;
      v.dotSize = r.dotSize;
      v.gap = r.dotGap;
      v.radius = r.shapeRadius;
      break;
    case CoreLoadingVariant::bar:
      v.kind = LookKind::bar;
      v.segmentFraction = r.barSegmentFraction;
      v.radius = r.shapeRadius;
      box = {r.barWidth, r.barHeight};
      break;
    case CoreLoadingVariant::pulse:
      v.kind = LookKind::pulse;
      v.size = r.size;
      v.coreSize = r.pulseCoreSize;
      v.ringOpacity = r.pulseOpacity;
      v.radius = r.shapeRadius;
      v.ringRadius = r.pulseRadius;
      break;
  }
  return engine::Semantics(
      {.properties = {.label = std::string(KuvoLocalizations::of(context).loadingLabel()), .liveRegion = true},
       .child = engine::RepaintBoundary(
           {.child = engine::SizedBox({.width = box.width,
                                       .height = box.height,
                                       .child = AnimatedLook({.values = v, .period = r.period})})})});
}

ResolvedProgress resolveProgress(engine::BuildContext& context, const std::optional<CoreProgressStyle>& style,
                                 CoreProgressSize size, CoreProgressTone tone) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const CoreProgressStyle s = resolveStyleChain(CoreProgressStyle{}, {style});
  const CoreColor color =
      s.indicatorColor.value_or(CoreProgressStyle::defaultsByTone().at(tone).indicatorColor.value_or(
          CoreColor(CoreColorToken::primary)));
  const CoreColor track = s.trackColor     ? *s.trackColor
                          : s.trackOpacity ? color.scaleAlpha(*s.trackOpacity)
                                           : CoreColor(CoreColorToken::surfaceContainerHigh);
  return {.color = resolveThemeColor(theme, color),
          .trackColor = resolveThemeColor(theme, track),
          .borderRadius = CoreBorderRadiusToToolkit::toValue(s.borderRadius.value_or(CoreBorderRadius::circular(9999)),
                                                             theme.geometry()),
          .height = s.thickness.value_or(CoreProgressStyle::defaultsBySize().at(size).thickness.value_or(6)) *
                    theme.scaling(),
          .valueDuration = resolveMotionDuration(context, 300ms),
          .indeterminatePeriod = resolveMotionDuration(context, 1500ms),
          .segmentFraction = 0.35};
}

double Progress::filledFraction(double value, double min, double max) {
  const double fraction = (value - min) / (max - min);
  if (!std::isfinite(fraction)) return std::isinf(fraction) && fraction > 0 && max != min ? 1.0 : 0.0;
  return std::clamp(fraction, 0.0, 1.0);
}

std::string Progress::percentText(double fraction) {
  return std::to_string(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100))) + "%";
}

engine::WidgetRef Progress::build(engine::BuildContext& context) const {
  using namespace loading_detail;
  const ResolvedProgress r = resolveProgress(context, props.style, props.size, props.tone);
  engine::WidgetRef content;
  std::string announced;
  if (props.value) {
    const double fraction = filledFraction(*props.value, props.min, props.max);
    announced = percentText(fraction);
    content = AnimatedValueBuilder<double>(
        {.value = fraction,
         .duration = props.disableAnimations ? platform::Duration::zero() : r.valueDuration,
         .curve = std::make_shared<engine::Cubic>(0.42, 0, 0.58, 1),
         .builder = [color = r.color, radius = r.borderRadius](engine::BuildContext&, const double& f,
                                                                const engine::WidgetRef&) -> engine::WidgetRef {
           return engine::Align(
               {.alignment = engine::Alignment::centerLeft(),
                .child = engine::FractionallySizedBox(
                    {.widthFactor = f,
                     .heightFactor = 1.0,
                     .child = engine::DecoratedBox({.decoration = {.color = color, .borderRadius = radius}})})});
         }});
  } else {
    announced = std::string(KuvoLocalizations::of(context).loadingLabel());
    content = AnimatedLook({.values = {.kind = LookKind::sweep,
                                       .color = r.color,
                                       .segmentFraction = r.segmentFraction,
                                       .radius = r.borderRadius},
                            .period = r.indeterminatePeriod,
                            .followsPeriod = false});
  }
  return engine::Semantics(
      {.properties = {.value = announced},
       .child = engine::SizedBox(
           {.width = engine::kInfinity,
            .height = r.height,
            .child = engine::ClipRRect(
                {.borderRadius = r.borderRadius,
                 .clipBehavior = engine::Clip::antiAlias,
                 .child = engine::DecoratedBox(
                     {.decoration = {.color = r.trackColor, .borderRadius = r.borderRadius},
                      .child = content})})})});
}

}  // namespace tarvik::kit
