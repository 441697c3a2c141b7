#pragma once

#include "engine/rendering/render_pointer.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::engine {

using PointerEventCallback = std::function<void(const PointerEvent&)>;

/// Calls back with the raw pointer events of contacts that hit its child, alongside any
/// gesture recognition.
class Listener final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    PointerEventCallback onPointerDown{};
    PointerEventCallback onPointerMove{};
    PointerEventCallback onPointerUp{};
    PointerEventCallback onPointerCancel{};
    PointerEventCallback onPointerHover{};
    /// Scroll steps (wheel, trackpad scroll).
    PointerEventCallback onPointerSignal{};
    PointerEventCallback onPointerPanZoomStart{};
    PointerEventCallback onPointerPanZoomUpdate{};
    PointerEventCallback onPointerPanZoomEnd{};
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    WidgetRef child{};
  };
  explicit Listener(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Tracks the mouse over its child: enter, hover and exit, and the cursor shown there.
/// An opaque region hides the regions behind it from the mouse.
class MouseRegion final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    PointerEventCallback onEnter{};
    PointerEventCallback onExit{};
    PointerEventCallback onHover{};
    MouseCursor cursor = MouseCursor::defer();
    bool opaque = true;
    std::optional<HitTestBehavior> hitTestBehavior{};
    WidgetRef child{};
  };
  explicit MouseRegion(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Reports pointer downs inside and outside itself. Regions that share a non-null
/// `groupId` count as one: a down on any of them is inside all of them (a popup and the
/// button that opened it).
class TapRegion final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool enabled = true;
    const void* groupId = nullptr;
    PointerEventCallback onTapOutside{};
    PointerEventCallback onTapInside{};
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    WidgetRef child{};
  };
  explicit TapRegion(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
