#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>
#include <vector>

namespace tarvik::engine {

class RenderLeader;
class RenderFollower;

/// Ties a follower (content in an overlay) to a target elsewhere in the tree, so the
/// follower is drawn at the target's place and moves with it.
class LayerLink {
 public:
  LayerLink() = default;
  LayerLink(const LayerLink&) = delete;
  LayerLink& operator=(const LayerLink&) = delete;
  ~LayerLink();
  /// Whether a target is on screen.
  bool linked() const { return leader_ != nullptr; }
  /// The target's size (after layout); none without a target.
  std::optional<Size> leaderSize() const;

 private:
  friend class RenderLeader;
  friend class RenderFollower;
  RenderLeader* leader_ = nullptr;
  // Told when the link goes away while they still point at it.
  std::vector<RenderLeader*> leaders_;
  std::vector<RenderFollower*> followers_;
};

/// Marks its child as the target of `link`.
class CompositedTransformTarget final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    LayerLink* link = nullptr;
    WidgetRef child{};
  };
  explicit CompositedTransformTarget(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Draws (and hit-tests) its child so that the child's `followerAnchor` lies on the
/// target's `targetAnchor`, shifted by `offset`, whatever lies between them in the tree;
/// it follows the target every frame. Without a target the child stays in place, or is
/// hidden when `showWhenUnlinked` is false.
class CompositedTransformFollower final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    LayerLink* link = nullptr;
    bool showWhenUnlinked = true;
    Offset offset{};
    Alignment targetAnchor = Alignment::topLeft();
    Alignment followerAnchor = Alignment::topLeft();
    WidgetRef child{};
  };
  explicit CompositedTransformFollower(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
