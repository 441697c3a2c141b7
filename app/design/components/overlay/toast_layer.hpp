#pragma once

#include "engine/animation/curves.hpp"
#include "engine/overlays/inherited_theme.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/rendering/box_constraints.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// How stacked toasts open up.
enum class ToastExpandMode { expandOnHover };

/// Where a stack of toasts sits in the window.
enum class ToastLocation { topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };

/// Where a location's stack sits, and the direction into the window in which older toasts
/// are pushed (new ones enter from the opposite side, beyond the edge).
engine::Alignment toastAlignment(ToastLocation location);
engine::Alignment toastChildrenAlignment(ToastLocation location);

/// The handle of one shown toast.
class ToastOverlay {
 public:
  virtual ~ToastOverlay() = default;
  /// Starts the closing fade; once only, and nothing once the layer is gone.
  virtual void close() = 0;
  virtual bool isShowing() const = 0;
};

/// One toast request.
struct ToastEntry {
  std::function<engine::WidgetRef(engine::BuildContext&, ToastOverlay&)> builder{};
  ToastLocation location = ToastLocation::bottomRight;
  bool dismissible = true;
  engine::CurveRef curve = engine::Curves::easeOutCubic;
  platform::Duration duration = std::chrono::milliseconds(500);
  /// The themes and scoped data around the caller, re-provided around the toast.
  engine::CapturedThemes themes{};
  platform::Duration showDuration = std::chrono::seconds(5);
};

/// The insets around each location's stack and the spacing between expanded toasts.
struct ResolvedToastLayer {
  engine::EdgeInsets insets{};
  double spacing = 0;
};

ResolvedToastLayer resolveToastLayer(engine::BuildContext& context, const std::optional<engine::EdgeInsets>& padding);

/// Short-lived notices above `child`. Each toast slides in from the edge of its location,
/// piles up with the toasts already shown (the three newest visible, 10 % smaller per
/// step), spreads into a list while the pointer is over the pile, closes by itself after
/// 5 s unless the pointer rests on it, and can be swiped away sideways.
class ToastLayer final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    int maxStackedEntries = 3;
    std::optional<engine::EdgeInsets> padding{};
    ToastExpandMode expandMode = ToastExpandMode::expandOnHover;
    double collapsedScale = 0.9;
    engine::CurveRef expandingCurve = engine::Curves::easeOutCubic;
    platform::Duration expandingDuration = std::chrono::milliseconds(500);
    double spacing = 8;
    /// Of each toast; none: a width of 320 (times the theme's scaling).
    std::optional<engine::BoxConstraints> toastConstraints{};
    engine::WidgetRef child{};
  };
  explicit ToastLayer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class AttachedToastEntry;

class ToastLayerState final : public engine::State<ToastLayer> {
 public:
  ToastLayerState();
  ~ToastLayerState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  /// Shows `entry`; the returned handle closes it.
  std::shared_ptr<ToastOverlay> addEntry(ToastEntry entry);
  /// Takes the last attached toast of `entry` away (nothing when it is gone already).
  void removeEntry(const ToastEntry& entry);
  /// The toasts of `location`, oldest first.
  std::size_t entryCount(ToastLocation location) const;
  bool expanded(ToastLocation location) const;

 private:
  friend class AttachedToastEntry;
  struct LocationData {
    std::vector<std::shared_ptr<AttachedToastEntry>> entries;
    bool expanded = false;
    int hoverGeneration = 0;
    platform::Subscription collapse;
  };
  void triggerEntryClosing();
  void hoverEntered(ToastLocation location);
  void hoverLeft(ToastLocation location);
  engine::WidgetRef buildLocation(engine::BuildContext& context, ToastLocation location);

  std::array<LocationData, 6> locations_;
};

/// Shows a toast at the bottom right of the nearest toast layer above `context`;
/// StateError NO_TOAST_LAYER without one.
std::shared_ptr<ToastOverlay> showToast(std::function<engine::WidgetRef(engine::BuildContext&, ToastOverlay&)> builder,
                                        engine::BuildContext& context);

}  // namespace tarvik::kit
