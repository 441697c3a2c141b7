#pragma once

#include "engine/gestures/drag.hpp"
#include "engine/gestures/long_press.hpp"
#include "engine/gestures/scale.hpp"
#include "engine/gestures/tap.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/listener.hpp"

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace tarvik::engine {

/// Makes and configures one recognizer of a raw gesture detector. Recognizers of the same
/// type are kept across rebuilds and configured again.
struct GestureRecognizerFactory {
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<GestureRecognizer>()> create{};
  std::function<void(GestureRecognizer&)> initialize{};

  template <class R>
  static GestureRecognizerFactory of(std::function<void(R&)> init) {
    return {typeid(R), [] { return std::make_unique<R>(); },
            [init = std::move(init)](GestureRecognizer& r) { init(static_cast<R&>(r)); }};
  }
};

/// Feeds the contacts that hit its child to the given recognizers.
class RawGestureDetector final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::vector<GestureRecognizerFactory> gestures{};
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    WidgetRef child{};
  };
  explicit RawGestureDetector(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// Recognizes the gestures for which callbacks are given: taps of each button, double
/// tap, long press, one-axis drags, pan and scale. A tap next to a double tap fires only
/// after the double tap failed.
class GestureDetector final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::function<void(const TapDownDetails&)> onTapDown{};
    std::function<void(const TapUpDetails&)> onTapUp{};
    std::function<void()> onTap{};
    std::function<void()> onTapCancel{};
    std::function<void(const TapDownDetails&)> onSecondaryTapDown{};
    std::function<void(const TapUpDetails&)> onSecondaryTapUp{};
    std::function<void()> onSecondaryTap{};
    std::function<void()> onSecondaryTapCancel{};
    std::function<void(const TapDownDetails&)> onTertiaryTapDown{};
    std::function<void(const TapUpDetails&)> onTertiaryTapUp{};
    std::function<void(const TapDownDetails&)> onDoubleTapDown{};
    std::function<void()> onDoubleTap{};
    std::function<void()> onDoubleTapCancel{};
    std::function<void()> onLongPress{};
    std::function<void(const LongPressStartDetails&)> onLongPressStart{};
    std::function<void(const LongPressMoveUpdateDetails&)> onLongPressMoveUpdate{};
    std::function<void(const LongPressEndDetails&)> onLongPressEnd{};
    std::function<void()> onLongPressUp{};
    std::function<void(const DragDownDetails&)> onVerticalDragDown{};
    std::function<void(const DragStartDetails&)> onVerticalDragStart{};
    std::function<void(const DragUpdateDetails&)> onVerticalDragUpdate{};
    std::function<void(const DragEndDetails&)> onVerticalDragEnd{};
    std::function<void()> onVerticalDragCancel{};
    std::function<void(const DragDownDetails&)> onHorizontalDragDown{};
    std::function<void(const DragStartDetails&)> onHorizontalDragStart{};
    std::function<void(const DragUpdateDetails&)> onHorizontalDragUpdate{};
    std::function<void(const DragEndDetails&)> onHorizontalDragEnd{};
    std::function<void()> onHorizontalDragCancel{};
    std::function<void(const DragDownDetails&)> onPanDown{};
    std::function<void(const DragStartDetails&)> onPanStart{};
    std::function<void(const DragUpdateDetails&)> onPanUpdate{};
    std::function<void(const DragEndDetails&)> onPanEnd{};
    std::function<void()> onPanCancel{};
    std::function<void(const ScaleStartDetails&)> onScaleStart{};
    std::function<void(const ScaleUpdateDetails&)> onScaleUpdate{};
    std::function<void(const ScaleEndDetails&)> onScaleEnd{};
    /// Default: defer to the child when there is one, else translucent.
    std::optional<HitTestBehavior> behavior{};
    /// Device kinds recognized; none: all.
    std::optional<std::set<PointerDeviceKind>> supportedDevices{};
    /// Leaves the tap and long-press actions out of the semantics tree.
    bool excludeFromSemantics = false;
    WidgetRef child{};
  };
  explicit GestureDetector(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
