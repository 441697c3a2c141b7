#include "engine/overlays/layer_link.hpp"

#include "engine/rendering/layer.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>
#include <unordered_set>

namespace tarvik::engine {

class RenderLeader final : public RenderProxyBox {
 public:
  explicit RenderLeader(LayerLink* link) { setLink(link); }
  ~RenderLeader() override { setLink(nullptr); }
  void setLink(LayerLink* link) {
    if (link == link_) return;
    if (link_) {
      if (link_->leader_ == this) link_->leader_ = nullptr;
      std::erase(link_->leaders_, this);
    }
    link_ = link;
    if (link_) {
      link_->leaders_.push_back(this);
      if (attached()) link_->leader_ = this;
    }
  }
  void attach(PipelineOwner& owner) override {
    RenderProxyBox::attach(owner);
    if (link_) link_->leader_ = this;
  }
  void detach() override {
    if (link_ && link_->leader_ == this) link_->leader_ = nullptr;
    RenderProxyBox::detach();
  }
  void linkGone() { link_ = nullptr; }

 private:
  LayerLink* link_ = nullptr;
};


std::optional<Size> LayerLink::leaderSize() const {
  if (!leader_ || !leader_->hasSize()) return std::nullopt;
  return leader_->size();
}

class RenderFollower;

namespace {

/// Moves the followers of one tree to their targets after each frame's paint, before the
/// frame is composited.
class FollowerSync final : public BindingExtension {
 public:
  explicit FollowerSync(Scheduler& scheduler);
  void add(RenderFollower* f) { followers_.insert(f); }
  void remove(RenderFollower* f) { followers_.erase(f); }

 private:
  std::unordered_set<RenderFollower*> followers_;
  platform::Subscription subscription_;
};

}  // namespace

class RenderFollower final : public RenderProxyBox {
 public:
  RenderFollower(FollowerSync* sync) : sync_(sync) {}
  ~RenderFollower() override;
  void set(const CompositedTransformFollower::Props& p) {
    setLink(p.link);
    showWhenUnlinked_ = p.showWhenUnlinked;
    offset_ = p.offset;
    targetAnchor_ = p.targetAnchor;
    followerAnchor_ = p.followerAnchor;
    markNeedsPaint();
  }
  bool alwaysNeedsCompositing() const override { return true; }
  void attach(PipelineOwner& owner) override;
  void detach() override;
  void dispose() override { sync_->remove(this); }

  void paint(PaintingContext& context, Offset offset) override {
    paintOffset_ = offset;
    const auto m = childTransform();
    if (!m) {
      layer_.reset();
      return;
    }
    layer_ = context.pushTransform(true, offset, *m, [this](PaintingContext& c, Offset o) { RenderProxyBox::paint(c, o); },
                                   layer_);
  }
  void applyPaintTransform(const RenderObject&, Matrix4& transform) const override {
    if (auto m = childTransform()) transform.multiply(*m);
  }
  void setLink(LayerLink* link) {
    if (link == link_) return;
    if (link_) std::erase(link_->followers_, this);
    link_ = link;
    if (link_) link_->followers_.push_back(this);
  }
  void linkGone() { link_ = nullptr; }
  /// Moves the layer to where the target is now (without repainting).
  void sync() {
    if (!layer_ || needsPaint() || !attached()) return;
    const auto m = childTransform();
    if (!m) {
      markNeedsPaint();
      return;
    }
    Matrix4 effective = Matrix4::translationValues(paintOffset_.dx, paintOffset_.dy) * *m;
    effective.translate(-paintOffset_.dx, -paintOffset_.dy);
    layer_->setTransform(effective);
  }

 protected:
  bool hitTest(BoxHitTestResult& result, Offset position) override { return hitTestChildren(result, position); }
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    const auto m = childTransform();
    if (!m || !child_) return false;
    return result.addWithPaintTransform(*m, position, [this](BoxHitTestResult& r, Offset p) { return child_->hitTest(r, p); });
  }

 private:
  /// From the child's coordinates to this box's; none when hidden.
  std::optional<Matrix4> childTransform() const {
    RenderLeader* leader = link_ ? link_->leader_ : nullptr;
    if (!leader || !leader->attached() || !leader->hasSize() || leader->owner() != owner()) {
      if (showWhenUnlinked_) return Matrix4();
      return std::nullopt;
    }
    const Matrix4 leaderToRoot = leader->getTransformTo(nullptr);
    const auto rootToThis = getTransformTo(nullptr).inverted();
    if (!rootToThis) return std::nullopt;
    const Size childSize = child_ ? child_->size() : size();
    const Offset target = targetAnchor_.alongOffset({leader->size().width, leader->size().height});
    const Offset anchor = followerAnchor_.alongOffset({childSize.width, childSize.height});
    const Offset shift = target + offset_ - anchor;
    return *rootToThis * leaderToRoot * Matrix4::translationValues(shift.dx, shift.dy);
  }

  FollowerSync* sync_;
  LayerLink* link_ = nullptr;
  bool showWhenUnlinked_ = true;
  Offset offset_;
  Alignment targetAnchor_;
  Alignment followerAnchor_;
  Offset paintOffset_;
  std::shared_ptr<TransformLayer> layer_;
};

FollowerSync::FollowerSync(Scheduler& scheduler) {
  subscription_ = scheduler.addPersistentFrameCallback([this](platform::TimePoint) {
    auto all = followers_;
    for (RenderFollower* f : all)
      if (followers_.count(f)) f->sync();
  });
}

RenderFollower::~RenderFollower() {
  setLink(nullptr);
  sync_->remove(this);
}

LayerLink::~LayerLink() {
  // The owner of a link may go before the target and follower that still name it.
  for (RenderLeader* l : leaders_) l->linkGone();
  for (RenderFollower* f : followers_) f->linkGone();
}
void RenderFollower::attach(PipelineOwner& owner) {
  RenderProxyBox::attach(owner);
  sync_->add(this);
}
void RenderFollower::detach() {
  sync_->remove(this);
  RenderProxyBox::detach();
}

std::unique_ptr<RenderObject> CompositedTransformTarget::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLeader>(props.link);
}

void CompositedTransformTarget::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderLeader&>(r).setLink(props.link);
}

std::unique_ptr<RenderObject> CompositedTransformFollower::createRenderObject(BuildContext& context) const {
  WidgetsBinding& binding = context.binding();
  auto& sync = binding.extension<FollowerSync>(binding.scheduler());
  auto r = std::make_unique<RenderFollower>(&sync);
  r->set(props);
  return r;
}

void CompositedTransformFollower::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderFollower&>(r).set(props);
}

}  // namespace tarvik::engine
