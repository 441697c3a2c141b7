#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The tuning of anchored middle-button scrolling.
struct ResolvedScrollViewInterceptor {
  /// Scales the pointer's distance from the anchor before it is cubed.
  double speedFactor = 0.02;
  /// The largest step, in logical pixels per frame on each axis.
  double maxStep = 10;
  bool operator==(const ResolvedScrollViewInterceptor&) const = default;
};

/// The interceptor's tuning at `context` (the kit sets no style, so always the defaults).
ResolvedScrollViewInterceptor resolveScrollViewInterceptor(engine::BuildContext& context);

/// Anchored scrolling with the middle mouse button for everything below it.
///
/// While the middle button alone is held down, whatever scrolls under the press point
/// scrolls continuously, faster the farther the pointer is from it (the cube of the
/// distance, up to `maxStep` per frame), and the all-scroll cursor shows everywhere; any
/// release (or cancelled contact) ends it. The steps reach the scrollables as ordinary
/// scroll events at the press point, so none of them needs to know of this view. A
/// switched-off interceptor leaves its child alone.
class ScrollViewInterceptor final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    bool enabled = true;
    engine::WidgetRef child{};
  };
  explicit ScrollViewInterceptor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
