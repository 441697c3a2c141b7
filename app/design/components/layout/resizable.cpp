#include "app/design/components/layout/resizable.hpp"

#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/components/util/motion.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace tarvik::kit {

namespace resizable_detail {

using namespace std::chrono_literals;

/// One keyboard step of a divider: +1 towards the end, −1 towards the start.
struct DeltaIntent final : engine::Intent {
  explicit DeltaIntent(int s) : steps(s) {}
  int steps;
};

class ResizableState final : public engine::State<Resizable> {
 public:
  void initState() override {
    layout_ = CoreResizableLayout::resolve(widget().props.panes);
    syncDividerFocusNodes();
  }

  void didUpdateWidget(const Resizable& old) override {
    if (!CoreResizableLayout::declaresSameGeometry(old.props.panes, widget().props.panes)) {
      layout_ = CoreResizableLayout::resolve(widget().props.panes);
      syncDividerFocusNodes();
    }
  }

  void dispose() override {
    for (auto& node : focusNodes_) node->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const ResolvedResizable r = resolveResizable(context);
    const bool horizontal = widget().props.direction == CoreResizableDirection::horizontal;
    return engine::LayoutBuilder(
        {.builder = [this, r, horizontal](engine::BuildContext& inner, const engine::BoxConstraints& c) {
          return buildPanes(inner, r, horizontal, horizontal ? c.maxWidth : c.maxHeight);
        }});
  }

 private:
  std::size_t dividerCount() const {
    const std::size_t panes = widget().props.panes.size();
    return panes < 2 ? 0 : panes - 1;
  }

  engine::WidgetRef buildPanes(engine::BuildContext& context, const ResolvedResizable& r, bool horizontal,
                               double extent) {
    const auto& panes = widget().props.panes;
    std::vector<int> weights;
    int total = 0;
    for (double size : layout_.sizes()) {
      weights.push_back(static_cast<int>(std::lround(size * r.weightScale)));
      total += weights.back();
    }
    const bool split = panes.size() >= 2 && total > 0 && extent > 0 && std::isfinite(extent);
    // With a known extent the panes' edges fall on whole device pixels: the flex of each pane
    // is its width in device pixels. An edge inside a pixel row blurs the divider and the
    // panes' backgrounds, and every frame that repaints across it pays for the partial row.
    std::vector<int> flex(panes.size(), 1);
    std::vector<double> edges;
    if (split) {
      const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
      const double ratio = media && media->devicePixelRatio > 0 ? media->devicePixelRatio : 1.0;
      const double pixels = std::round(extent * ratio);
      double last = 0;
      long long before = 0;
      for (std::size_t i = 0; i < panes.size(); ++i) {
        before += i < weights.size() ? weights[i] : 0;
        const double edge = i + 1 == panes.size() ? pixels : std::round(pixels * static_cast<double>(before) / total);
        flex[i] = std::max(1, static_cast<int>(edge - last));
        last = edge;
        // Where the flex puts the edge, also when the extent itself ends inside a pixel.
        if (i + 1 < panes.size()) edges.push_back(pixels > 0 ? edge * extent / pixels : 0);
      }
    } else {
      for (std::size_t i = 0; i < panes.size() && i < weights.size(); ++i) flex[i] = weights[i] > 0 ? weights[i] : 1;
    }
    engine::WidgetList slots;
    for (std::size_t i = 0; i < panes.size(); ++i) {
      slots.push_back(engine::Expanded({.flex = flex[i], .child = panes[i].child}));
    }
    engine::WidgetRef line = engine::Flex({.direction = horizontal ? engine::Axis::horizontal : engine::Axis::vertical,
                                           .mainAxisSize = engine::MainAxisSize::max,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                           .children = std::move(slots)});
    if (!split) return line;

    engine::WidgetList layers{engine::Positioned::fill(line)};
    for (std::size_t i = 0; i < dividerCount(); ++i) {
      const double at = edges[i] - r.hitExtent / 2;
      engine::WidgetRef strip = divider(context, r, horizontal, i, extent);
      layers.push_back(horizontal ? engine::Positioned({.left = at, .top = 0, .bottom = 0, .width = r.hitExtent, .child = strip})
                                  : engine::Positioned({.left = 0, .top = at, .right = 0, .height = r.hitExtent, .child = strip}));
    }
    return engine::Stack({.children = std::move(layers)});
  }

  engine::WidgetRef divider(engine::BuildContext& context, const ResolvedResizable& r, bool horizontal, std::size_t i,
                            double extent) {
    const bool dragged = dragging_ == i;
    const double thickness = dragged ? r.activeThickness : r.dividerThickness;
    const engine::Color color = dragged ? r.activeColor : hovered_ == i ? r.hoverColor : r.dividerColor;
    engine::WidgetRef line = engine::AnimatedContainer(
        {.decoration = engine::BoxDecoration{.color = color},
         .width = horizontal ? std::optional(thickness) : std::nullopt,
         .height = horizontal ? std::nullopt : std::optional(thickness),
         .duration = r.duration,
         .curve = r.curve});
    line = FocusOutline({.visible = focused_ == i,
                         .shape = CoreFocusOutlineShape::rectangle,
                         .style = r.focusOutline,
                         .child = line});
    line = engine::Center({.child = line});

    const engine::LogicalKeyboardKey forward =
        horizontal ? engine::LogicalKeyboardKey::arrowRight : engine::LogicalKeyboardKey::arrowDown;
    const engine::LogicalKeyboardKey backward =
        horizontal ? engine::LogicalKeyboardKey::arrowLeft : engine::LogicalKeyboardKey::arrowUp;
    engine::WidgetRef strip = engine::FocusableActionDetector(
        {.enabled = true,
         .focusNode = focusNodes_[i].get(),
         .autofocus = false,
         .shortcuts = {{engine::SingleActivator{.trigger = forward}, engine::intent<DeltaIntent>(1)},
                       {engine::SingleActivator{.trigger = backward}, engine::intent<DeltaIntent>(-1)}},
         .actions = {engine::makeAction<DeltaIntent>(
             [this, i](const DeltaIntent& d) { applyDeltaRatio(i, d.steps * 0.01); })},
         .onShowFocusHighlight = [this, i](bool on) { setState([&] { focused_ = on ? std::optional(i) : std::nullopt; }); },
         .child = line});

    const auto& l10n = KuvoLocalizations::of(context);
    const CoreResizableDividerRange range = layout_.dividerRange(i);
    const auto percent = [&](double v) { return l10n.resizableDividerPositionLabel(static_cast<int>(std::lround(100 * v))); };
    const double x = layout_.sizes()[i];
    strip = engine::Semantics(
        {.properties = {.label = std::string(l10n.resizableDividerLabel()),
                        .value = percent(x),
                        .increasedValue = percent(std::min(range.max, std::max(range.min, x + 0.01))),
                        .decreasedValue = percent(std::min(range.max, std::max(range.min, x - 0.01))),
                        .slider = true},
         .actions = {{engine::SemanticsAction::increase, [this, i] { applyDeltaRatio(i, 0.01); }},
                     {engine::SemanticsAction::decrease, [this, i] { applyDeltaRatio(i, -0.01); }}},
         .container = true,
         .child = strip});

    const auto start = [this, i](const engine::DragStartDetails&) { setState([&] { dragging_ = i; }); };
    const auto update = [this, i, extent](const engine::DragUpdateDetails& d) {
      if (extent > 0) applyDeltaRatio(i, d.primaryDelta.value_or(0) / extent);
    };
    const auto stop = [this] {
      if (dragging_) setState([&] { dragging_.reset(); });
    };
    engine::GestureDetector::Props drag{.behavior = engine::HitTestBehavior::translucent, .child = strip};
    if (horizontal) {
      drag.onHorizontalDragStart = start;
      drag.onHorizontalDragUpdate = update;
      drag.onHorizontalDragEnd = [stop](const engine::DragEndDetails&) { stop(); };
      drag.onHorizontalDragCancel = stop;
    } else {
      drag.onVerticalDragStart = start;
      drag.onVerticalDragUpdate = update;
      drag.onVerticalDragEnd = [stop](const engine::DragEndDetails&) { stop(); };
      drag.onVerticalDragCancel = stop;
    }
    return engine::MouseRegion(
        {.onEnter = [this, i](const engine::PointerEvent&) { setState([&] { hovered_ = i; }); },
         .onExit = [this](const engine::PointerEvent&) { setState([&] { hovered_.reset(); }); },
         .cursor = horizontal ? engine::SystemMouseCursors::resizeColumn : engine::SystemMouseCursors::resizeRow,
         .opaque = true,
         .child = engine::GestureDetector(std::move(drag))});
  }

  void applyDeltaRatio(std::size_t i, double delta) {
    if (i >= dividerCount()) return;
    std::optional<CoreResizableLayout> moved = layout_.moveDivider(i, delta);
    if (!moved) return;
    setState([&] { layout_ = std::move(*moved); });
    if (const auto& onChanged = widget().props.onChanged) onChanged(layout_.sizes());
  }

  void syncDividerFocusNodes() {
    const std::size_t n = dividerCount();
    if (focusNodes_.size() == n) return;
    retiredNodes_.clear();  // their detectors went away with the frame that retired them
    while (focusNodes_.size() > n) {
      // The detector below holds the node until it rebuilds without it.
      focusNodes_.back()->unfocus();
      retiredNodes_.push_back(std::move(focusNodes_.back()));
      focusNodes_.pop_back();
    }
    while (focusNodes_.size() < n) focusNodes_.push_back(std::make_unique<engine::FocusNode>("resizable divider"));
    for (std::optional<std::size_t>* index : {&hovered_, &focused_, &dragging_}) {
      if (*index && **index >= n) index->reset();
    }
  }

  CoreResizableLayout layout_;
  std::vector<std::unique_ptr<engine::FocusNode>> focusNodes_;
  std::vector<std::unique_ptr<engine::FocusNode>> retiredNodes_;
  std::optional<std::size_t> hovered_;
  std::optional<std::size_t> focused_;
  std::optional<std::size_t> dragging_;
};

}  // namespace resizable_detail

ResolvedResizable resolveResizable(engine::BuildContext& context) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const auto color = [&](CoreColorToken t) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(t))); };
  return {.dividerThickness = resolveSurfaceStrokeWidth(theme, 1),
          .dividerColor = color(CoreColorToken::outlineVariant),
          .hoverColor = color(CoreColorToken::outline),
          .activeThickness = resolveSurfaceStrokeWidth(theme, 2),
          .activeColor = color(CoreColorToken::primary),
          .focusOutline = CoreFocusOutlineStyle{},
          .hitExtent = 8 * theme.scaling(),
          .duration = resolveMotionDuration(context, 150ms),
          .curve = CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1})};
}

std::unique_ptr<engine::StateBase> Resizable::createState() const {
  return std::make_unique<resizable_detail::ResizableState>();
}

}  // namespace tarvik::kit
