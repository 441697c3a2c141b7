#pragma once

// The lift, glide and retract motions of the kit's context menu, free of toolkit types: a
// long press lifts the item, the finger may glide over the rows to pick one, and the menu
// retracts towards its anchor when it closes.

#include "app/design/core/styles/core_shadow_layer.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// A box in global logical pixels.
struct CoreMenuBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool isEmpty() const { return right <= left || bottom <= top; }
  /// The overlap of the two boxes; none unless it has an area.
  std::optional<CoreMenuBox> intersect(const CoreMenuBox& other) const;
  /// "CoreMenuBox(left: …, top: …, right: …, bottom: …)".
  std::string toString() const;

  bool operator==(const CoreMenuBox&) const = default;
};

/// One menu row as the glide sees it.
struct CoreGlideTarget {
  CoreMenuBox box;
  bool enabled = true;

  /// "CoreGlideTarget(" box ", enabled: " flag ")".
  std::string toString() const;
  bool operator==(const CoreGlideTarget&) const = default;
};

/// One frame of the closing menu.
struct CoreContextMenuRetractFrame {
  double scale = 1;
  double opacity = 1;
  double pivotX = 0;
  double pivotY = 0;

  /// "CoreContextMenuRetractFrame(scale: …, opacity: …, pivot: (x, y))".
  std::string toString() const;
  bool operator==(const CoreContextMenuRetractFrame&) const = default;
};

/// The values the context menu's style gives its motions.
struct CoreContextMenuMotionStyle {
  double liftScale = 1.04;
  double dim = 0.2;  ///< of the "scrim" colour
  std::vector<CoreShadowLayer> cast{{.blurRadius = 40, .offsetY = 16, .opacity = 0.125}};
  double retractEndScale = 0.3;
  std::chrono::microseconds liftDuration = std::chrono::milliseconds(300);
};

/// The lift curves; p is the lift progress in 0 … 1.
struct CoreContextMenuLift {
  using Duration = std::chrono::microseconds;

  /// The rise from the press (after `delay`, over `rise`, eased out), and once released
  /// the fall from the level reached, over one `rise`.
  static double progress(Duration delay, Duration rise, Duration elapsed,
                         std::optional<Duration> releasedAfter);
  /// 1 up to the lift scale (never below 1).
  static double scale(const CoreContextMenuMotionStyle& style, double p);
  /// The opacity factor of the backdrop's scrim.
  static double dim(const CoreContextMenuMotionStyle& style, double p);
  /// The cast shadow with blur, offsets, opacity and spread scaled by `p`.
  static std::vector<CoreShadowLayer> cast(const CoreContextMenuMotionStyle& style, double p);
};

/// The press and release times of one lift.
struct CoreContextMenuLiftTimeline {
  using Duration = std::chrono::microseconds;

  std::optional<Duration> pressedAt{};
  Duration delay{};
  Duration rise{};
  bool latched = false;  ///< the lift stays up: a release is ignored
  std::optional<Duration> releasedAt{};

  double progress(Duration now) const;
  /// True without a press, or once released and settled back to 0.
  bool isRest(Duration now) const;
  /// Records the first release of an unlatched press.
  void release(Duration now);
};

/// The closing menu's frames.
struct CoreContextMenuRetract {
  /// Eased in over `t`: the scale shrinks to the end scale and the opacity to 0, about the
  /// pivot.
  static CoreContextMenuRetractFrame frame(const CoreContextMenuMotionStyle& style,
                                           const CoreMenuBox& menu, const CoreMenuBox& anchor,
                                           double t);
  /// The style's end scale in 0 … 1.
  static double endScaleOf(const CoreContextMenuMotionStyle& style);
  /// Per axis, the menu's centre clamped into the anchor (the anchor's start when it is
  /// inverted on that axis).
  static std::pair<double, double> pivot(const CoreMenuBox& menu, const CoreMenuBox& anchor);
};

/// A finger gliding over the rows of a menu opened by a long press. Once it has left a disc
/// of 18 pixels round the press, the row under it is highlighted, and lifting the finger
/// chooses that row (or closes the menu over a gap or a disabled row). One object serves one
/// press; after a release or cancel nothing happens.
class CoreContextMenuGlide {
 public:
  struct Callbacks {
    std::function<std::vector<CoreGlideTarget>()> measure;
    std::function<void(std::optional<int>)> highlight;
    std::function<void(int)> activate;
    std::function<void()> close;
  };

  CoreContextMenuGlide(double originX, double originY, Callbacks callbacks);

  void move(double x, double y);
  void release(double x, double y);
  void cancel();

  bool leftDisc() const { return leftDisc_; }
  bool ended() const { return ended_; }
  std::optional<int> highlighted() const { return highlighted_; }

  /// The first target containing the point: its index when enabled, none when disabled.
  static std::optional<int> targetAt(const std::vector<CoreGlideTarget>& targets, double x,
                                     double y);

 private:
  void updateDisc(double x, double y);
  void clearHighlight();

  double originX_;
  double originY_;
  Callbacks callbacks_;
  bool leftDisc_ = false;
  bool ended_ = false;
  std::optional<int> highlighted_;
};

}  // namespace tarvik
