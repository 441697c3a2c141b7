#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/picture.hpp"
#include "engine/painting/types.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {

class BackdropCache;
class ContainerLayer;
class Rasterizer;
class RasterSurface;

/// A retained piece of the composited scene. Repaint boundaries own layers and keep them
/// across frames, so a frame re-records only the pictures of boundaries that repainted.
/// The compositor remembers where each layer was drawn and redraws only the area of
/// layers that changed (their old and new bounds).
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  virtual ~Layer();
  ContainerLayer* parent() const { return parent_; }
  /// Detaches from the parent (damaging the area it covered).
  void remove();
  /// Marks this layer as changed: its area is redrawn on the next composite.
  void markNeedsComposite();
  /// Marks the path from the root to this layer for the next composite.
  void markChildrenChanged();
  bool needsComposite() const { return dirty_; }

  /// Bounds of the content in this layer's own coordinates (before its offset or
  /// transform).
  virtual Rect contentBounds() const = 0;
  /// Draws the layer (and its children) into the rasterizer; `damage` is the device area
  /// being redrawn, for skipping layers outside it.
  virtual void composite(Rasterizer& rasterizer, const Rect& damage) = 0;

  /// Device bounds from the last composite.
  const Rect& deviceBounds() const { return deviceBounds_; }
  /// The transform this layer applies to its children (identity for most).
  virtual Matrix4 childTransform() const { return Matrix4(); }

 protected:
  friend class ContainerLayer;
  friend class Compositor;
  /// Clip in local coordinates that bounds everything below, if any.
  virtual std::optional<Rect> localClip() const { return std::nullopt; }
  /// Extra device pixels a filter spreads content by.
  virtual double spread(double scale) const {
    (void)scale;
    return 0;
  }
  virtual bool readsBackdrop() const { return false; }
  /// The device area a leaf can change when drawn through `matrix`.
  virtual Rect deviceContentBounds(const Matrix4& matrix) const { return matrix.transformRect(contentBounds()); }
  bool skipComposite(const Rect& damage) const { return !neverComposited_ && !deviceBounds_.overlaps(damage); }

  ContainerLayer* parent_ = nullptr;
  bool dirty_ = true;
  bool subtreeDirty_ = true;
  bool neverComposited_ = true;
  Rect deviceBounds_;
  Matrix4 lastMatrix_;
  Rect lastClip_;
  // Set by the compositor when it visits the layer: the damage of what is drawn before it,
  // and when in the frame it was visited.
  Rect damageBefore_;
  std::uint64_t visit_ = 0;
  bool visitRedrawnWhole_ = false;
};

class ContainerLayer : public Layer {
 public:
  ~ContainerLayer() override;
  void append(std::shared_ptr<Layer> child);
  void removeAllChildren();
  const std::vector<std::shared_ptr<Layer>>& children() const { return children_; }
  bool hasChildren() const { return !children_.empty(); }
  Rect contentBounds() const override;
  void composite(Rasterizer& rasterizer, const Rect& damage) override;
  void compositeChildren(Rasterizer& rasterizer, const Rect& damage);

 protected:
  friend class Layer;
  friend class Compositor;
  /// Keeps the children as last composited before the first change of the list.
  void noteChildrenChanging();
  std::vector<std::shared_ptr<Layer>> children_;
  bool childrenChanged_ = false;
  std::vector<std::shared_ptr<Layer>> composited_;
};

/// The layer of a repaint boundary: children shifted by an offset.
class OffsetLayer : public ContainerLayer {
 public:
  explicit OffsetLayer(Offset offset = {}) : offset_(offset) {}
  Offset offset() const { return offset_; }
  void setOffset(Offset offset);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;
  Matrix4 childTransform() const override { return Matrix4::translationValues(offset_.dx, offset_.dy); }
  Offset offset_;
};

class TransformLayer : public OffsetLayer {
 public:
  explicit TransformLayer(Matrix4 transform = {}) : transform_(transform) {}
  const Matrix4& transform() const { return transform_; }
  void setTransform(const Matrix4& transform);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;
  Matrix4 childTransform() const override;

 protected:
  Matrix4 transform_;
};

class OpacityLayer : public OffsetLayer {
 public:
  explicit OpacityLayer(int alpha = 255, Offset offset = {}) : OffsetLayer(offset), alpha_(alpha) {}
  int alpha() const { return alpha_; }
  void setAlpha(int alpha);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 private:
  int alpha_;
};

class ClipRectLayer : public ContainerLayer {
 public:
  ClipRectLayer(Rect clip = {}, Clip behavior = Clip::hardEdge) : clip_(clip), behavior_(behavior) {}
  void setClipRect(const Rect& r);
  void setClipBehavior(Clip c);
  const Rect& clipRect() const { return clip_; }
  Clip clipBehavior() const { return behavior_; }
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 protected:
  std::optional<Rect> localClip() const override { return clip_; }
  Rect clip_;
  Clip behavior_;
};

class ClipRRectLayer : public ContainerLayer {
 public:
  ClipRRectLayer(RRect clip = {}, Clip behavior = Clip::antiAlias) : clip_(clip), behavior_(behavior) {}
  void setClipRRect(const RRect& r);
  void setClipBehavior(Clip c);
  const RRect& clipRRect() const { return clip_; }
  Clip clipBehavior() const { return behavior_; }
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 protected:
  std::optional<Rect> localClip() const override { return clip_.rect; }
  RRect clip_;
  Clip behavior_;
};

class ClipPathLayer : public ContainerLayer {
 public:
  ClipPathLayer(Path clip = {}, Clip behavior = Clip::antiAlias) : clip_(std::move(clip)), behavior_(behavior) {}
  void setClipPath(const Path& p);
  void setClipBehavior(Clip c);
  const Path& clipPath() const { return clip_; }
  Clip clipBehavior() const { return behavior_; }
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 protected:
  std::optional<Rect> localClip() const override { return clip_.getBounds(); }
  Path clip_;
  Clip behavior_;
};

class ColorFilterLayer : public ContainerLayer {
 public:
  explicit ColorFilterLayer(ColorFilter filter = {}) : filter_(filter) {}
  void setColorFilter(const ColorFilter& f);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 private:
  ColorFilter filter_;
};

class ImageFilterLayer : public OffsetLayer {
 public:
  explicit ImageFilterLayer(ImageFilter filter = {}) : filter_(filter) {}
  void setImageFilter(const ImageFilter& f);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 protected:
  double spread(double scale) const override { return 3 * std::max(filter_.sigmaX, filter_.sigmaY) * scale + 1; }
  ImageFilter filter_;
};

/// Filters what was drawn before it, inside the current clip, then draws its children.
class BackdropFilterLayer : public ContainerLayer {
 public:
  explicit BackdropFilterLayer(ImageFilter filter = {}, BlendMode blend = BlendMode::srcOver);
  ~BackdropFilterLayer() override;
  void setFilter(const ImageFilter& f);
  void setBlendMode(BlendMode b);
  const ImageFilter& filter() const { return filter_; }
  /// Works the filter out when the layer is composited, in place of `filter()`, for
  /// filters that depend on where the layer ends up on screen. Null clears it.
  void setFilterResolver(std::function<ImageFilter()> resolver);
  void composite(Rasterizer& rasterizer, const Rect& damage) override;
  /// How many composites filtered the backdrop anew; the others reused the last image
  /// because the pixels under the layer were the same.
  int filterRuns() const;
  /// Device pixels beyond its bounds whose content the filter reads.
  double reach() const;

 protected:
  friend class Compositor;
  ImageFilter currentFilter() const { return resolver_ ? resolver_() : filter_; }
  /// Whether the last filtered image fits the layer where it is now.
  bool canReuseImage() const;
  bool readsBackdrop() const override { return true; }
  ImageFilter filter_;
  BlendMode blend_;
  std::function<ImageFilter()> resolver_;
  std::unique_ptr<BackdropCache> cache_;
  bool reuseImage_ = false;  // set by the compositor for one composite
};

class PictureLayer : public Layer {
 public:
  explicit PictureLayer(Picture picture) : picture_(std::move(picture)) {}
  const Picture& picture() const { return picture_; }
  Rect contentBounds() const override { return picture_.bounds(); }
  void composite(Rasterizer& rasterizer, const Rect& damage) override;

 protected:
  Rect deviceContentBounds(const Matrix4& matrix) const override { return picture_.deviceBounds(matrix); }

 private:
  Picture picture_;
};

/// The device area a composite redraws, as a few rectangles: two changes far apart (a
/// caret in a field and a list below it) redraw each one, not all that lies between them.
/// Rectangles that overlap, or whose union adds little area, are merged.
class DamageArea {
 public:
  void add(const Rect& rect);
  bool isEmpty() const { return rects_.empty(); }
  const Rect& bounds() const { return bounds_; }
  const std::vector<Rect>& rects() const { return rects_; }

 private:
  void mergeWhileCheap();
  std::vector<Rect> rects_;
  Rect bounds_;
};

/// Draws a layer tree into a raster surface, redrawing only what changed since the last
/// call for the same surface.
class Compositor {
 public:
  /// Returns the device area redrawn (empty when nothing changed). `fullRedraw` redraws
  /// everything (first frame, resized surface).
  Rect composite(ContainerLayer& root, RasterSurface& surface, Color background, bool fullRedraw);

 private:
  Rect updateBounds(Layer& layer, const Matrix4& matrix, const Rect& clip, DamageArea& damage, bool damaged);
  /// Damage of a container whose child list changed: only children that are new, gone
  /// or different count. Returns false when the lists cannot be matched in order.
  bool diffChildren(ContainerLayer& container, const Matrix4& childMatrix, const Rect& childClip, DamageArea& damage,
                    Rect& bounds);
  /// Widens the damage by the backdrop filters it affects.
  void addBackdropDamage(Rect& damage);
  std::vector<std::weak_ptr<Layer>> backdrops_;
  std::uint64_t visits_ = 0;
  std::uint64_t frameStart_ = 0;
};

/// Renders a layer tree alone into a new image (used for snapshots of a subtree).
Image rasterizeLayer(ContainerLayer& layer, Size logicalSize, double pixelRatio);

}  // namespace tarvik::engine
