#pragma once

#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"
#include "app/design/core/component/contracts/mockup_foldable/mockup_foldable_layout.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// Bubbles up from a `MockupFoldable` when its fold starts moving (true) and when it has
/// come to rest (false). Sent after the frame, never during a build or layout.
class MockupFoldMotionNotification final : public engine::Notification {
 public:
  explicit MockupFoldMotionNotification(bool moving) : moving(moving) {}
  bool moving;
};

/// A foldable phone around `child`: an inner display that opens flat and a cover display
/// outside. Changing `foldAngle` animates the fold; the two inner halves are projected
/// onto the slabs of the pose, the content moves to the cover display at or below the
/// cover threshold (30°, or the profile's) and keeps its state there, the moving half is
/// blurred while the fold moves, and ancestors hear `MockupFoldMotionNotification`.
///
/// While bent the inner display is painted from one captured image, taken again only
/// when the content repaints; it takes no pointer, focus or semantics until it is flat.
/// The frame sits at the top centre of its space; with a profile it is scaled down to fit.
class MockupFoldable final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    /// Degrees, clamped to 0..180: 180 open and flat, 0 closed.
    double foldAngle = 180;
    /// The unfolded inner display's width in design units.
    double width = 480;
    std::optional<MockupProfileSelection> profile{};
    std::optional<CoreMockupFoldableStyle> mockupFoldableStyle{};
  };
  explicit MockupFoldable(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
