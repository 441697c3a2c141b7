#include "app/design/components/components/infra/scroll_view_interceptor.hpp"

#include "app/design/components/layout/stacks.hpp"

#include "engine/gestures/gesture_binding.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::kit {

namespace scroll_view_interceptor_detail {

class ScrollViewInterceptorState final : public engine::State<ScrollViewInterceptor> {
 public:
  void initState() override {
    ticker_ = tickers_.createTicker([this](platform::Duration elapsed) { handleTick(elapsed); });
  }
  void didUpdateWidget(const ScrollViewInterceptor&) override {
    if (!widget().props.enabled && anchor_) end(false);
  }
  void dispose() override {
    ticker_->stop();
    ticker_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    tuning_ = resolveScrollViewInterceptor(context);
    engine::WidgetList children{engine::Listener({
        .onPointerDown = [this](const engine::PointerEvent& e) { handleDown(e); },
        .onPointerMove = [this](const engine::PointerEvent& e) {
          if (anchor_) current_ = e.position;
        },
        .onPointerUp = [this](const engine::PointerEvent&) {
          if (anchor_) end(true);
        },
        // A cancelled contact sends no release; without this the scroll would never end.
        .onPointerCancel = [this](const engine::PointerEvent&) {
          if (anchor_) end(true);
        },
        .behavior = engine::HitTestBehavior::deferToChild,
        .child = widget().props.child,
    })};
    if (cursor_) {
      children.push_back(Position({.top = 0,
                                   .right = 0,
                                   .bottom = 0,
                                   .left = 0,
                                   .child = engine::MouseRegion({.cursor = *cursor_,
                                                                 .hitTestBehavior = engine::HitTestBehavior::translucent})}));
    }
    return Stacks({.alignment = CoreAlignment{-1, -1},
                   .fit = CoreStackFit::passthrough,
                   .clip = CoreClipBehavior::none,
                   .children = std::move(children)});
  }

 private:
  void handleDown(const engine::PointerEvent& e) {
    if (!widget().props.enabled || anchor_ || e.buttons != engine::kMiddleButton) return;
    anchor_ = e;
    current_ = e.position;
    lastFrame_.reset();
    ticker_->start();
    setState([this] { cursor_ = engine::SystemMouseCursors::allScroll; });
  }

  void end(bool rebuild) {
    ticker_->stop();
    lastFrame_.reset();
    anchor_.reset();
    current_.reset();
    if (rebuild) {
      setState([this] { cursor_.reset(); });
    } else {
      cursor_.reset();
    }
  }

  void handleTick(platform::Duration elapsed) {
    const platform::Duration delta = lastFrame_ ? elapsed - *lastFrame_ : platform::Duration::zero();
    lastFrame_ = elapsed;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delta).count();
    // The first frame after the press has no length yet, so it never scrolls.
    if (ms == 0) return;
    if (!anchor_ || !current_ || !tuning_) return;
    const engine::Offset d = *current_ - anchor_->position;
    const auto stepFor = [&](double distance) {
      const double scaled = distance * tuning_->speedFactor;
      // Divided by the frame's length: longer frames take smaller steps.
      return std::clamp(scaled * scaled * scaled / static_cast<double>(ms), -tuning_->maxStep, tuning_->maxStep);
    };
    engine::GestureBinding& gestures = context().binding().gestures();
    const engine::PointerEvent event{
        .kind = engine::PointerEventKind::scroll,
        .timeStamp = std::chrono::duration_cast<std::chrono::milliseconds>(gestures.clock().now().time_since_epoch()),
        .pointer = 0,
        .device = anchor_->device,
        .deviceKind = anchor_->deviceKind,
        .position = anchor_->position,
        .buttons = 0,
        .scrollDelta = {stepFor(d.dx), stepFor(d.dy)},
    };
    gestures.dispatchAppScroll(event, [&] { deliver(gestures, event); });
  }

  /// Hands `event` to everything under its position, deepest first. A target that fails
  /// is reported and the others still get the event; a broken invariant is not caught.
  static void deliver(engine::GestureBinding& gestures, const engine::PointerEvent& event) {
    struct Target {
      engine::HitTestEntry entry;
      platform::WeakPtr<engine::HitTestTarget> alive;
    };
    std::vector<Target> targets;
    const engine::HitTestResult hits = gestures.hitTestAt(event.position);
    for (const engine::HitTestEntry& entry : hits.path())
      targets.push_back({entry, entry.target()->weakTarget()});
    for (const Target& t : targets) {
      if (!t.alive) continue;
      try {
        t.entry.target()->handleEvent(event.transformed(t.entry.transform()), t.entry);
      } catch (const std::logic_error&) {
        throw;
      } catch (const std::exception& e) {
        platform::logError("tarvik.kit", std::string("while dispatching a pointer scroll event: ") + e.what());
      }
    }
  }

  engine::StateTickerProvider tickers_{*this};
  std::unique_ptr<engine::Ticker> ticker_;
  std::optional<platform::Duration> lastFrame_;
  std::optional<engine::PointerEvent> anchor_;
  std::optional<engine::Offset> current_;
  std::optional<engine::MouseCursor> cursor_;
  std::optional<ResolvedScrollViewInterceptor> tuning_;
};

}  // namespace scroll_view_interceptor_detail

ResolvedScrollViewInterceptor resolveScrollViewInterceptor(engine::BuildContext&) {
  // The kit's interceptor style overrides nothing, so the built-in tuning always holds.
  return {};
}

std::unique_ptr<engine::StateBase> ScrollViewInterceptor::createState() const {
  return std::make_unique<scroll_view_interceptor_detail::ScrollViewInterceptorState>();
}

}  // namespace tarvik::kit
