#include "engine/rendering/layer.hpp"

#include "engine/painting/rasterizer.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

namespace {
bool cullingOff(const Rect& damage) { return damage == Rect::largest(); }
// `overlaps` holds for an empty rectangle inside the other; damage that is empty touches nothing.
bool touches(const Rect& damage, const Rect& area) { return !damage.isEmpty() && damage.overlaps(area); }
}  // namespace

Layer::~Layer() = default;

void Layer::markNeedsComposite() {
  dirty_ = true;
  for (Layer* p = parent_; p && !p->subtreeDirty_; p = p->parent_) p->subtreeDirty_ = true;
  subtreeDirty_ = true;
}

void Layer::remove() {
  if (!parent_) return;
  parent_->noteChildrenChanging();
  auto& list = parent_->children_;
  auto it = std::find_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; });
  ContainerLayer* p = parent_;
  parent_ = nullptr;
  if (it != list.end()) list.erase(it);
  p->markChildrenChanged();
}

// A child can outlive its container: a repaint boundary keeps its layer while the layer
// it was painted into goes with the frame that drew it.
ContainerLayer::~ContainerLayer() {
  for (auto& c : children_) {
    if (c->parent_ == this) c->parent_ = nullptr;
  }
}

void ContainerLayer::noteChildrenChanging() {
  if (childrenChanged_) return;
  composited_ = children_;
  childrenChanged_ = true;
}

void Layer::markChildrenChanged() {
  for (Layer* p = this; p && !p->subtreeDirty_; p = p->parent_) p->subtreeDirty_ = true;
}

void ContainerLayer::append(std::shared_ptr<Layer> child) {
  if (child->parent_) child->remove();
  noteChildrenChanging();
  child->parent_ = this;
  children_.push_back(std::move(child));
  markChildrenChanged();
}

void ContainerLayer::removeAllChildren() {
  if (children_.empty()) return;
  noteChildrenChanging();
  for (auto& c : children_) c->parent_ = nullptr;
  children_.clear();
  markChildrenChanged();
}

Rect ContainerLayer::contentBounds() const {
  Rect r;
  for (const auto& c : children_) r = r.unite(c->childTransform().isIdentity() ? c->contentBounds()
                                                                               : c->childTransform().transformRect(c->contentBounds()));
  return r;
}

void ContainerLayer::compositeChildren(Rasterizer& r, const Rect& damage) {
  for (const auto& c : children_) c->composite(r, damage);
}

void ContainerLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  compositeChildren(r, damage);
}

void OffsetLayer::setOffset(Offset offset) {
  if (offset == offset_) return;
  offset_ = offset;
  markNeedsComposite();
}

void OffsetLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  if (offset_ == Offset{}) {
    compositeChildren(r, damage);
    return;
  }
  r.save();
  r.transform(Matrix4::translationValues(offset_.dx, offset_.dy));
  compositeChildren(r, damage);
  r.restore();
}

void TransformLayer::setTransform(const Matrix4& t) {
  if (t == transform_) return;
  transform_ = t;
  markNeedsComposite();
}

Matrix4 TransformLayer::childTransform() const { return Matrix4::translationValues(offset_.dx, offset_.dy) * transform_; }

void TransformLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  r.save();
  const Matrix4 m = childTransform();
  // Only a perspective transform needs the area its children cover (to size what it draws
  // them into); working it out walks the whole subtree.
  Rect local;
  if (!m.isAffine2D()) {
    for (const auto& c : children_) local = local.unite(c->childTransform().transformRect(c->contentBounds()));
  }
  r.transform(m, local);
  compositeChildren(r, damage);
  r.restore();
}

void OpacityLayer::setAlpha(int alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  markNeedsComposite();
}

void OpacityLayer::composite(Rasterizer& r, const Rect& damage) {
  if (alpha_ <= 0) return;
  if (alpha_ >= 255) {
    OffsetLayer::composite(r, damage);
    return;
  }
  if (!cullingOff(damage) && skipComposite(damage)) return;
  // The group only spans what the children draw (with a pixel of room for the clip's
  // anti-aliased edge): unbounded, every faded layer would blend a group the size of the
  // whole redrawn area.
  r.save();
  if (offset_ != Offset{}) r.transform(Matrix4::translationValues(offset_.dx, offset_.dy));
  const Rect bounds = contentBounds();
  r.saveLayer(op::SaveLayer{bounds.isEmpty() ? std::nullopt : std::optional<Rect>(bounds.inflate(2)), alpha_ / 255.0,
                            std::nullopt, std::nullopt, BlendMode::srcOver});
  compositeChildren(r, damage);
  r.restore();
  r.restore();
}

void ClipRectLayer::setClipRect(const Rect& rect) {
  if (rect == clip_) return;
  clip_ = rect;
  markNeedsComposite();
}
void ClipRectLayer::setClipBehavior(Clip c) {
  if (c == behavior_) return;
  behavior_ = c;
  markNeedsComposite();
}
void ClipRectLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  if (behavior_ == Clip::none) {
    compositeChildren(r, damage);
    return;
  }
  r.save();
  r.clipRect(clip_, ClipOp::intersect, behavior_ != Clip::hardEdge);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.saveLayer(op::SaveLayer{clip_});
  compositeChildren(r, damage);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.restore();
  r.restore();
}

void ClipRRectLayer::setClipRRect(const RRect& rr) {
  if (rr == clip_) return;
  clip_ = rr;
  markNeedsComposite();
}
void ClipRRectLayer::setClipBehavior(Clip c) {
  if (c == behavior_) return;
  behavior_ = c;
  markNeedsComposite();
}
void ClipRRectLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  if (behavior_ == Clip::none) {
    compositeChildren(r, damage);
    return;
  }
  r.save();
  r.clipRRect(clip_, behavior_ != Clip::hardEdge);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.saveLayer(op::SaveLayer{clip_.rect});
  compositeChildren(r, damage);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.restore();
  r.restore();
}

void ClipPathLayer::setClipPath(const Path& p) {
  if (p == clip_) return;
  clip_ = p;
  markNeedsComposite();
}
void ClipPathLayer::setClipBehavior(Clip c) {
  if (c == behavior_) return;
  behavior_ = c;
  markNeedsComposite();
}
void ClipPathLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  if (behavior_ == Clip::none) {
    compositeChildren(r, damage);
    return;
  }
  r.save();
  r.clipPath(clip_, behavior_ != Clip::hardEdge);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.saveLayer(op::SaveLayer{clip_.getBounds()});
  compositeChildren(r, damage);
  if (behavior_ == Clip::antiAliasWithSaveLayer) r.restore();
  r.restore();
}

void ColorFilterLayer::setColorFilter(const ColorFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsComposite();
}
void ColorFilterLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  r.saveLayer(op::SaveLayer{std::nullopt, 1.0, filter_, std::nullopt, BlendMode::srcOver});
  compositeChildren(r, damage);
  r.restore();
}

void ImageFilterLayer::setImageFilter(const ImageFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsComposite();
}
void ImageFilterLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  if (offset_ != Offset{}) {
    r.save();
    r.transform(Matrix4::translationValues(offset_.dx, offset_.dy));
  }
  r.saveLayer(op::SaveLayer{std::nullopt, 1.0, std::nullopt, filter_, BlendMode::srcOver});
  compositeChildren(r, damage);
  r.restore();
  if (offset_ != Offset{}) r.restore();
}

BackdropFilterLayer::BackdropFilterLayer(ImageFilter filter, BlendMode blend)
    : filter_(filter), blend_(blend), cache_(std::make_unique<BackdropCache>()) {}
BackdropFilterLayer::~BackdropFilterLayer() = default;

int BackdropFilterLayer::filterRuns() const { return cache_->filterRuns(); }

bool BackdropFilterLayer::canReuseImage() const {
  return cache_->holds(deviceBounds_.roundOut(), currentFilter(), std::max(1e-6, lastMatrix_.maxScaleFactor()));
}

double BackdropFilterLayer::reach() const {
  const ImageFilter f = currentFilter();
  // As the rasterizer reads it: three sigmas at the device scale, and a pixel of rounding.
  return std::ceil(3 * std::max(f.sigmaX, f.sigmaY) * std::max(1.0, lastMatrix_.maxScaleFactor())) + 1;
}

void BackdropFilterLayer::setFilter(const ImageFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  markNeedsComposite();
}
void BackdropFilterLayer::setBlendMode(BlendMode b) {
  if (b == blend_) return;
  blend_ = b;
  markNeedsComposite();
}
void BackdropFilterLayer::setFilterResolver(std::function<ImageFilter()> resolver) {
  resolver_ = std::move(resolver);
  markNeedsComposite();
}
void BackdropFilterLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  r.backdropFilter(currentFilter(), blend_, cache_.get(), reuseImage_);
  compositeChildren(r, damage);
}

void PictureLayer::composite(Rasterizer& r, const Rect& damage) {
  if (!cullingOff(damage) && skipComposite(damage)) return;
  r.drawPicture(picture_);
}

// --- compositor ---

bool Compositor::diffChildren(ContainerLayer& container, const Matrix4& childMatrix, const Rect& childClip,
                              DamageArea& damage, Rect& bounds) {
  const auto& before = container.composited_;
  std::vector<Rect> oldBounds;
  oldBounds.reserve(before.size());
  for (const auto& c : before) oldBounds.push_back(c->deviceBounds_);
  std::vector<bool> matched(before.size(), false);
  struct Plan {
    int oldIndex;  // -1: new
    bool samePicture;
  };
  std::vector<Plan> plan;
  int lastMatched = -1;
  const auto& after = container.children_;
  for (std::size_t i = 0; i < after.size(); ++i) {
    int found = -1;
    for (std::size_t k = std::size_t(lastMatched + 1); k < before.size(); ++k) {
      if (!matched[k] && before[k] == after[i]) {
        found = int(k);
        break;
      }
    }
    bool samePicture = false;
    if (found < 0) {
      // A re-recorded picture equal to the one in the same place draws the same pixels.
      auto* now = dynamic_cast<PictureLayer*>(after[i].get());
      for (std::size_t k = std::size_t(lastMatched + 1); now && k < before.size(); ++k) {
        if (matched[k]) continue;
        auto* was = dynamic_cast<PictureLayer*>(before[k].get());
        if (was && !was->neverComposited_ && was->lastMatrix_ == childMatrix && was->lastClip_ == childClip &&
            was->picture() == now->picture()) {
          found = int(k);
          samePicture = true;
        }
        break;
      }
    } else {
      // An existing layer that is now behind one it used to precede: order changed.
      for (const auto& p : plan)
        if (p.oldIndex > found) return false;
    }
    if (found >= 0) {
      matched[std::size_t(found)] = true;
      lastMatched = found;
    }
    plan.push_back({found, samePicture});
  }
  // What a removed child covered is redrawn. Its damage is counted where it was drawn,
  // before the kept children that followed it, for backdrops among them that read it.
  std::size_t nextRemoved = 0;
  auto removedBefore = [&](std::size_t limit) {
    for (; nextRemoved < limit; ++nextRemoved) {
      if (!matched[nextRemoved]) damage.add(oldBounds[nextRemoved]);
    }
  };
  for (std::size_t i = 0; i < after.size(); ++i) {
    Layer& child = *after[i];
    const Plan& p = plan[i];
    if (p.oldIndex >= 0) removedBefore(std::size_t(p.oldIndex));
    Rect b;
    if (p.samePicture) {
      const Layer& was = *before[std::size_t(p.oldIndex)];
      child.deviceBounds_ = was.deviceBounds_;
      child.lastMatrix_ = childMatrix;
      child.lastClip_ = childClip;
      child.dirty_ = false;
      child.subtreeDirty_ = false;
      child.neverComposited_ = false;
      b = child.deviceBounds_;
    } else if (p.oldIndex >= 0) {
      b = updateBounds(child, childMatrix, childClip, damage, false);
    } else {
      b = updateBounds(child, childMatrix, childClip, damage, true);
      damage.add(b);
    }
    bounds = bounds.unite(b);
  }
  removedBefore(before.size());
  return true;
}

Rect Compositor::updateBounds(Layer& layer, const Matrix4& m, const Rect& clip, DamageArea& damage, bool damaged) {
  layer.damageBefore_ = damage.bounds();
  layer.visit_ = ++visits_;
  layer.visitRedrawnWhole_ = damaged;
  auto* container = dynamic_cast<ContainerLayer*>(&layer);
  const bool childrenChanged = container && container->childrenChanged_;
  const bool moved = !(m == layer.lastMatrix_) || !(clip == layer.lastClip_);
  const bool changed = layer.dirty_ || layer.neverComposited_ || moved;
  if (!damaged && !changed && !layer.subtreeDirty_ && !childrenChanged) return layer.deviceBounds_;
  const Rect old = layer.deviceBounds_;
  const bool wasNew = layer.neverComposited_;
  Rect bounds;
  bool wholeArea = changed;
  if (changed) layer.visitRedrawnWhole_ = true;
  if (container) {
    const Matrix4 childMatrix = m * layer.childTransform();
    Rect childClip = clip;
    if (auto lc = layer.localClip()) childClip = clip.intersect(m.transformRect(*lc));
    bool diffed = false;
    if (childrenChanged && !changed && !damaged && !layer.readsBackdrop() && layer.spread(1) == 0) {
      diffed = diffChildren(*container, childMatrix, childClip, damage, bounds);
      if (!diffed) bounds = {};
    }
    if (!diffed) {
      if (childrenChanged) wholeArea = true;
      for (const auto& c : container->children()) {
        bounds = bounds.unite(updateBounds(*c, childMatrix, childClip, damage, damaged || wholeArea));
      }
    }
    container->childrenChanged_ = false;
    container->composited_.clear();
    if (layer.readsBackdrop()) {
      bounds = childClip;
      auto self = layer.weak_from_this();
      bool known = false;
      for (auto& w : backdrops_) known = known || (!w.owner_before(self) && !self.owner_before(w));
      if (!known) backdrops_.push_back(self);
    }
    if (const double s = layer.spread(m.maxScaleFactor()); s > 0 && !bounds.isEmpty()) bounds = bounds.inflate(s);
  } else {
    bounds = layer.deviceContentBounds(m);
  }
  bounds = bounds.intersect(clip);
  if (bounds.isEmpty()) bounds = {};
  if (wholeArea && !damaged) {
    if (!wasNew) damage.add(old);
    damage.add(bounds);
  }
  layer.deviceBounds_ = bounds;
  layer.lastMatrix_ = m;
  layer.lastClip_ = clip;
  layer.dirty_ = false;
  layer.subtreeDirty_ = false;
  layer.neverComposited_ = false;
  return bounds;
}

Rect Compositor::composite(ContainerLayer& root, RasterSurface& surface, Color background, bool fullRedraw) {
  const Rect all = Rect::fromLTWH(0, 0, surface.width(), surface.height());
  DamageArea area;
  frameStart_ = visits_;
  updateBounds(root, Matrix4(), all, area, fullRedraw);
  Rect damage = fullRedraw ? all : area.bounds();
  std::vector<Rect> parts = fullRedraw ? std::vector<Rect>{all} : area.rects();
  std::erase_if(backdrops_, [](const auto& w) { return w.expired(); });
  if (!backdrops_.empty()) {
    // What a backdrop filter reads is worked out for one area.
    addBackdropDamage(damage);
    parts = {damage};
  }
  damage = damage.roundOut().intersect(all);
  for (const Rect& part : parts) {
    const Rect r = part.roundOut().intersect(all);
    if (r.isEmpty()) continue;
    // Each part is redrawn from the background up, on its own clip. Over a large part the
    // rasterizer holds the background and solid fills back, to fill only what no opaque
    // fill drawn later covers; a small one costs more to work that out than to fill.
    constexpr double kHeldFillArea = 128.0 * 128.0;
    const bool large = r.width() * r.height() >= kHeldFillArea;
    if (!large) surface.clear(background, r);
    Rasterizer rasterizer(surface, r, large ? std::optional<Color>(background) : std::nullopt);
    root.composite(rasterizer, r);
  }
  // Reusing is decided for this surface and frame only.
  for (auto& w : backdrops_) {
    if (auto layer = w.lock()) static_cast<BackdropFilterLayer*>(layer.get())->reuseImage_ = false;
  }
  return damage.isEmpty() ? Rect{} : damage;
}

void Compositor::addBackdropDamage(Rect& damage) {
  // A backdrop filter reads what is drawn before it, within its reach. When that changed,
  // it is filtered again, and its area and reach are redrawn from scratch so that it reads
  // exactly what lies before it. Otherwise, wherever it is redrawn, it draws its last image:
  // drawn in part it could not read its neighbourhood anyway.
  struct Backdrop {
    BackdropFilterLayer* layer;
    Rect area;
    Rect reachArea;
    Rect earlier;         // damage drawn before it
    std::uint64_t order;  // equal for backdrops whose order the compositor did not see
    bool reusable;
    bool filterAgain = false;
  };
  std::erase_if(backdrops_, [](const auto& w) { return w.expired(); });
  std::vector<Backdrop> list;
  for (auto& w : backdrops_) {
    auto layer = w.lock();
    if (!layer || !layer->parent()) continue;
    auto* b = static_cast<BackdropFilterLayer*>(layer.get());
    b->reuseImage_ = false;
    const Rect area = layer->deviceBounds();
    if (area.isEmpty()) continue;
    // A layer in a subtree that did not change was not visited: what is drawn before the
    // subtree is what is drawn before it.
    const Layer* visited = layer.get();
    while (visited && visited->visit_ <= frameStart_) visited = visited->parent();
    const bool unchanged = visited && !(visited == layer.get() && layer->visitRedrawnWhole_);
    list.push_back({b, area, area.inflate(b->reach()), visited ? visited->damageBefore_ : Rect::largest(),
                    visited ? visited->visit_ : 0, unchanged && b->canReuseImage()});
  }
  // Areas whose pixels may now differ beyond the damage: backdrops filtered again.
  std::vector<std::pair<Rect, std::uint64_t>> changed;
  for (bool grew = !damage.isEmpty(); grew;) {
    grew = false;
    for (auto& b : list) {
      if (b.filterAgain) continue;
      bool again = touches(b.earlier, b.reachArea) || (!b.reusable && touches(damage, b.area));
      for (const auto& [area, order] : changed) again = again || (order <= b.order && area.overlaps(b.reachArea));
      if (!again) continue;
      b.filterAgain = true;
      grew = true;
      changed.emplace_back(b.area, b.order);
      damage = damage.unite(b.reachArea);
    }
  }
  for (auto& b : list) b.layer->reuseImage_ = !b.filterAgain;
}

void DamageArea::add(const Rect& rect) {
  if (rect.isEmpty()) return;
  bounds_ = bounds_.unite(rect);
  rects_.push_back(rect);
  mergeWhileCheap();
}

void DamageArea::mergeWhileCheap() {
  auto areaOf = [](const Rect& r) { return r.width() * r.height(); };
  // Each part costs a walk of the layer tree and a replay of what overlaps it: parts are
  // merged when they overlap or their union redraws little more than the two, and the
  // fewest growth first once there are more than four. A part costs more than redrawing
  // a 128 by 128 square: rows of a list that moved, a few pixels of padding apart, are
  // one part.
  constexpr std::size_t kMaxParts = 4;
  constexpr double kCheapGrowth = 128.0 * 128.0;
  for (bool merged = true; merged && rects_.size() > 1;) {
    merged = false;
    std::size_t bestI = 0, bestJ = 0;
    double bestGrowth = 0;
    bool found = false;
    for (std::size_t i = 0; i < rects_.size(); ++i) {
      for (std::size_t j = i + 1; j < rects_.size(); ++j) {
        const Rect u = rects_[i].unite(rects_[j]);
        const double growth = areaOf(u) - areaOf(rects_[i]) - areaOf(rects_[j]);
        const bool cheap = rects_[i].intersect(rects_[j]).isEmpty() ? growth <= kCheapGrowth : true;
        if ((cheap || rects_.size() > kMaxParts) && (!found || growth < bestGrowth)) {
          found = true;
          bestGrowth = growth;
          bestI = i;
          bestJ = j;
        }
      }
    }
    if (found) {
      rects_[bestI] = rects_[bestI].unite(rects_[bestJ]);
      rects_.erase(rects_.begin() + std::ptrdiff_t(bestJ));
      merged = true;
    }
  }
}

Image rasterizeLayer(ContainerLayer& layer, Size size, double ratio) {
  RasterSurface surface(int(std::ceil(size.width * ratio)), int(std::ceil(size.height * ratio)));
  Rasterizer r(surface);
  r.transform(Matrix4::diagonal3Values(ratio, ratio));
  layer.compositeChildren(r, Rect::largest());
  return surface.snapshot();
}

}  // namespace tarvik::engine
