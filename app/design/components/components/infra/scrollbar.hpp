#pragma once

#include "app/design/core/styles/core_scrollbar_style.hpp"

#include "engine/foundation/geometry.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::engine {
class ScrollController;
}

namespace tarvik::kit {

/// The look of a kit scroll bar, resolved from the theme and a style.
struct ResolvedScrollbar {
  engine::Color thumbColor{};
  /// The thumb while hovered or dragged.
  engine::Color hoverThumbColor{};
  engine::Color trackColor{};
  engine::Radius radius{};
  double thickness = 0;
  /// The thumb's thickness while hovered or dragged.
  double activeThickness = 0;
  /// Distance from the track's ends and from the edge at rest.
  double margin = 0;
  /// Distance from the edge while hovered or dragged, keeping the thicker thumb centred.
  double activeInset = 0;
  platform::Duration hoverDuration{};
  double minThumbLength = 0;
  bool operator==(const ResolvedScrollbar&) const = default;
};

/// Resolves a scroll bar's look at `context`: the thumb colour of `style` (else the
/// theme's on-surface colour at half strength), sizes from the kit's thumb at the theme's
/// scaling, halved for `thin` and zero for `hidden`, and the hover time under reduced motion.
ResolvedScrollbar resolveScrollbar(engine::BuildContext& context, const std::optional<CoreScrollbarStyle>& style,
                                   CoreScrollbarVisibility visibility);

/// The kit's overlay scroll bar over a scrollable child.
///
/// A thin rounded thumb that shows while scrolling and fades out after it stops (kept for
/// `always`); hovering or dragging it makes it thicker, moves it nearer the edge and
/// darkens it. It can be dragged, and a press on its track pages. For assistive
/// technology it adds an adjustable slider reading the scroll position in percent, whose
/// increase and decrease move by a tenth of the scroll extent. `hidden` draws nothing but
/// keeps the slider. Scrollables inside get no second scroll bar from the ambient scroll
/// behaviour.
class Scrollbar final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Which scrollables the bar follows: the nearest one below of any axis, or only one of
    /// the given axis.
    CoreScrollbarAxis axis = CoreScrollbarAxis::both;
    CoreScrollbarVisibility visibility = CoreScrollbarVisibility::auto_;
    /// The content's scroll controller, which the thumb drags.
    engine::ScrollController* controller = nullptr;
    std::optional<CoreScrollbarStyle> style{};
    engine::WidgetRef child{};
  };
  explicit Scrollbar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
