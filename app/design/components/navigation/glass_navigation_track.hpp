#pragma once

#include "app/design/components/navigation/navigation_bar_style.hpp"

#include "app/design/core/motion/core_glass_navigation_motion.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {
class Ticker;
class TickerProvider;
}  // namespace tarvik::engine

namespace tarvik::kit {

/// Pixel and item-unit mapping of a glass track of `count` items over `extent` pixels with
/// `gap` between items. Item positions are item units: 0 is the first item's centre.
struct GlassTrackMetrics {
  double extent = 0;
  int count = 1;
  double gap = 0;

  double itemSize() const { return (extent - (count - 1) * gap) / count; }
  double pitch() const { return itemSize() + gap; }
  /// The item position under `d` pixels from the track's left edge; right-to-left counts
  /// from the right edge.
  double positionAt(double d, bool rightToLeft) const;
  /// The centre, in pixels from the left edge, of item position `position`.
  double centreOf(double position, bool rightToLeft) const;
  /// A dragged position held inside 0 … count − 1 by a soft rubber band: the lens never
  /// travels more than 0.22 of an item beyond either end.
  double rubberBand(double raw) const;
};

/// The bar capsule's swell: a uniform scale and the point (0 … 1 along the bar) it scales
/// about. The bar owns it; after `dispose` updates are ignored, so a track that resets the
/// swell after its own removal cannot touch a bar that is already gone.
class GlassBarSwell final : public engine::ChangeNotifier {
 public:
  double scale() const { return scale_; }
  double origin() const { return origin_; }
  void update(double scale, double origin);

 private:
  double scale_ = 1;
  double origin_ = 0.5;
};

/// The lens motion of one glass track: the spring model stepped by a ticker that runs only
/// while the springs move, notifying on every step.
class GlassNavigationMotion final : public engine::ChangeNotifier {
 public:
  GlassNavigationMotion(engine::TickerProvider& tickers, double initialPosition);
  ~GlassNavigationMotion() override;

  void moveTo(bool pressed, double target);
  void release(double target) { moveTo(false, target); }
  void configure(bool reduced, double itemExtent);
  void dispose() override;

  double position() const { return core_.position().value; }
  double activation() const { return core_.activation(); }
  double energy() const { return core_.energy(); }
  double direction() const { return core_.direction(); }
  double barScale() const { return core_.swellSpring().value + 1; }
  bool ticking() const;
  const CoreGlassNavigationMotion& core() const { return core_; }

 private:
  void wake();
  void handleTick(platform::Duration elapsed);

  CoreGlassNavigationMotion core_;
  std::unique_ptr<engine::Ticker> ticker_;
  std::optional<platform::Duration> lastTick_;
};

/// The glass lens's live position (item units; none when no lens is up) and whether the
/// optical lens may refract, published to the items of a glass track.
class NavigationSelectionScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<double> position{};
    bool lens = false;
    engine::WidgetRef child{};
  };
  explicit NavigationSelectionScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  static const NavigationSelectionScope* maybeOf(engine::BuildContext& context);
  Props props;
};

/// Scales the bar capsule by the swell about its origin, hit tests included.
class GlassBarSwellTransform final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::shared_ptr<GlassBarSwell> swell{};
    engine::WidgetRef child{};
  };
  explicit GlassBarSwellTransform(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The row of a glass navigation bar with its selection: a soft fill behind the selected
/// item and, while the selection moves or is held, a bordered, gradient-lit lens in front
/// of the items that stretches with speed. Pressing an item moves the lens there; dragging
/// slides it along the row (rubber-banding past the ends) and releasing over another
/// enabled item reports that item. A plain click selects nothing here: items activate
/// themselves. The capsule swells toward the lens while it moves.
class GlassNavigationTrack final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<int> selectedIndex{};
    std::vector<bool> enabledItems{};
    std::function<void(int)> onSelect{};
    ResolvedNavigationBar resolved{};
    std::shared_ptr<GlassBarSwell> swell{};
    /// The bar's padding around the track inside the capsule, to place the swell's origin.
    engine::EdgeInsets capsulePadding{};
    engine::WidgetRef child{};
  };
  explicit GlassNavigationTrack(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
