#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/gestures/hit_test.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/layer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {

class PipelineOwner;
class PaintingContext;
class RenderObject;

/// Data a parent keeps on each child (its offset, flex factor, position...).
struct ParentData {
  virtual ~ParentData() = default;
};

/// A node of the render tree: layout, painting and hit testing. Children are owned by
/// their parent; the widget layer holds a render object alone only while it is detached.
///
/// A render object is attached to the tree's `PipelineOwner` while it is in the tree.
/// Setters that change the look call `markNeedsPaint`; those that change the size or the
/// children's positions call `markNeedsLayout`. Both only mark: the next frame flushes
/// layout, then compositing bits, then paint, each ordered by depth, so a frame does each
/// piece of work once however many properties changed. Subclasses implement the
/// protocol of their coordinate system (`RenderBox` for boxes).
///
/// Layout walks down with constraints and up with sizes. A change marks the node dirty up
/// to its relayout boundary (a node whose size does not depend on its child: tight
/// constraints, sized by its parent, or a parent that does not read the size). Painting
/// records into layers; a repaint boundary keeps its layer so that a change repaints only
/// that boundary's subtree.
///
/// The semantics tree is built again only where something changed: every mark of layout
/// or paint, and every child added, removed or moved, marks the object and its ancestors
/// as needing a semantics update; the semantics owner walks only those paths and keeps
/// the nodes of the rest.
class RenderObject : public HitTestTarget {
 public:
  RenderObject();
  ~RenderObject() override;
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  RenderObject* parent() const { return parent_; }
  int depth() const { return depth_; }
  PipelineOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  ParentData* parentData() const { return parentData_.get(); }
  template <class T>
  T& parentDataAs() const {
    return static_cast<T&>(*parentData_);
  }
  void setParentData(std::unique_ptr<ParentData> data) { parentData_ = std::move(data); }

  virtual void attach(PipelineOwner& owner);
  virtual void detach();
  virtual void visitChildren(const std::function<void(RenderObject&)>& visitor) const { (void)visitor; }
  /// Child management for the widget layer. `after` is the sibling to insert after
  /// (null: first). Single-child objects ignore `after`.
  virtual void insertChild(std::unique_ptr<RenderObject> child, RenderObject* after);
  virtual std::unique_ptr<RenderObject> removeChild(RenderObject& child);
  virtual void moveChild(RenderObject& child, RenderObject* after);
  /// Gives a new child the parent data this object expects.
  virtual void setupParentData(RenderObject& child);

  // Layout
  void markNeedsLayout();
  void markParentNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  bool isRelayoutBoundary() const { return relayoutBoundary_ == this; }
  virtual bool sizedByParent() const { return false; }
  /// Runs layout of a dirty relayout boundary (from the pipeline owner).
  void layoutWithoutResize();
  /// Calls `callback` inside layout so it may change children (layout builders).
  void invokeLayoutCallback(const std::function<void()>& callback);

  // Painting
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  bool needsCompositing() const { return needsCompositing_; }
  void markNeedsCompositingBitsUpdate();
  /// Virtual so that a pass-through object can hear its subtree ask for paint.
  virtual void markNeedsPaint();
  bool needsPaint() const { return needsPaint_; }
  virtual void paint(PaintingContext& context, Offset offset) {
    (void)context;
    (void)offset;
  }
  virtual Rect paintBounds() const = 0;
  /// The transform from this object's coordinates to `child`'s parent coordinates.
  virtual void applyPaintTransform(const RenderObject& child, Matrix4& transform) const;
  /// Transform from this object's coordinates to `ancestor`'s (the root when null).
  Matrix4 getTransformTo(const RenderObject* ancestor) const;
  /// The layer of a repaint boundary (or a layer the object pushes and keeps).
  const std::shared_ptr<ContainerLayer>& layer() const { return layer_; }
  void setLayer(std::shared_ptr<ContainerLayer> layer) { layer_ = std::move(layer); }
  /// A copy of this boundary's painting as an image (repaint boundaries only, after a
  /// frame).
  Image toImage(double pixelRatio = 1.0) const;

  /// Releases resources when the widget layer drops the object for good.
  virtual void dispose() {}

  // Semantics
  /// Marks this object and its ancestors for the next build of the semantics tree; for a
  /// change that neither layout nor paint marks (an annotation's configuration).
  void markNeedsSemanticsUpdate();
  bool needsSemanticsUpdate() const { return needsSemanticsUpdate_; }
  /// What the object is to the semantics tree, so that building it needs no casts.
  enum class SemanticsPart : std::uint8_t { plain, annotations, exclude, block, paragraph, offstage };
  virtual SemanticsPart semanticsPart() const { return SemanticsPart::plain; }
  /// The children whose semantics count: all of them unless some are not shown (the
  /// hidden pages of an indexed stack, an offstage child).
  virtual void visitChildrenForSemantics(const std::function<void(RenderObject&)>& visitor) const {
    visitChildren(visitor);
  }

 protected:
  friend class PipelineOwner;
  friend class PaintingContext;
  void adoptChild(RenderObject& child);
  void dropChild(RenderObject& child);
  /// Shared part of layout for every protocol: decides the relayout boundary and runs
  /// `performResize` / `performLayout` when needed.
  void layoutInternal(bool parentUsesSize, bool constraintsAreTight, bool constraintsChanged);
  virtual void performResize() {}
  virtual void performLayout() = 0;
  /// Clears cached measurements; true when something was cleared.
  virtual bool clearCachedLayoutData() { return false; }
  void updateCompositingBits();
  void cleanRelayoutBoundary();

  RenderObject* parent_ = nullptr;
  PipelineOwner* owner_ = nullptr;
  int depth_ = 0;
  std::unique_ptr<ParentData> parentData_;
  RenderObject* relayoutBoundary_ = nullptr;
  bool needsLayout_ = true;
  bool needsPaint_ = true;
  bool needsCompositing_ = false;
  // A new object has not worked out whether it composites (a virtual question a
  // constructor cannot ask): until it has, its parents cannot know either, and a parent
  // that clips or fades on its canvas would let the layers it appends escape.
  bool needsCompositingBitsUpdate_ = true;
  bool doingThisLayoutWithCallback_ = false;
  bool hasLaidOut_ = false;
  std::shared_ptr<ContainerLayer> layer_;

 private:
  friend struct SemanticsBuilder;
  // Set here and on every ancestor up to the first that is already set: a clean object has
  // a clean subtree. Cleared as the semantics owner walks the object.
  bool needsSemanticsUpdate_ = true;
  // The id of this object's semantics node, kept for as long as the object lives.
  int semanticsId_ = 0;
  // The child nodes this object gave its semantics node when last walked, if that was
  // all it gave: `count` children from `first` of node `parent`, as filled in `build`,
  // with the object at `origin` of the window.
  struct SemanticsContribution {
    std::uint32_t build = 0;
    int parent = 0;
    int first = 0;
    int count = 0;
    Offset origin{};
    bool explicitNode = false;
    bool reusable = false;
  };
  SemanticsContribution semanticsContribution_{};
};

/// Owns the dirty lists of one render tree and flushes them each frame.
class PipelineOwner {
 public:
  /// Called when the tree needs a new frame.
  std::function<void()> onNeedVisualUpdate;

  void requestVisualUpdate() {
    if (onNeedVisualUpdate) onNeedVisualUpdate();
  }
  void flushLayout();
  void flushCompositingBits();
  void flushPaint();
  bool hasDirtyNodes() const {
    return !needsLayout_.empty() || !needsPaint_.empty() || !needsCompositingBits_.empty();
  }
  /// Objects painted in the last flush (for tests and tracing).
  int lastPaintCount() const { return lastPaintCount_; }
  int lastLayoutCount() const { return lastLayoutCount_; }

  void addLayout(RenderObject* o) { needsLayout_.push_back(o); }
  void addPaint(RenderObject* o) { needsPaint_.push_back(o); }
  void addCompositingBits(RenderObject* o) { needsCompositingBits_.push_back(o); }
  /// Forgets an object that is being destroyed.
  void forget(RenderObject* o);
  int& paintCounter() { return paintCounter_; }
  int& layoutCounter() { return layoutCounter_; }

 private:
  std::vector<RenderObject*> needsLayout_;
  std::vector<RenderObject*> needsPaint_;
  std::vector<RenderObject*> needsCompositingBits_;
  int lastPaintCount_ = 0;
  int lastLayoutCount_ = 0;
  int paintCounter_ = 0;
  int layoutCounter_ = 0;
};

/// Where a render object paints: a canvas recording into the current container layer.
/// Children that are repaint boundaries get their own retained layers.
class PaintingContext {
 public:
  PaintingContext(ContainerLayer& container, Rect estimatedBounds);
  ~PaintingContext();

  Canvas& canvas();
  void paintChild(RenderObject& child, Offset offset);
  /// Ends the current picture (before adding a layer).
  void stopRecordingIfNeeded();
  void appendLayer(std::shared_ptr<Layer> layer);
  /// Paints `painter` into `layer` (its old children are dropped first).
  void pushLayer(const std::shared_ptr<ContainerLayer>& layer, const std::function<void(PaintingContext&, Offset)>& painter,
                 Offset offset, std::optional<Rect> childBounds = std::nullopt);

  /// Clips `painter` with a layer when compositing is needed, else on the canvas. The
  /// returned layer is kept by the caller to be reused next frame (null when none was
  /// needed).
  std::shared_ptr<ClipRectLayer> pushClipRect(bool needsCompositing, Offset offset, const Rect& clip,
                                              const std::function<void(PaintingContext&, Offset)>& painter,
                                              Clip behavior = Clip::hardEdge,
                                              std::shared_ptr<ClipRectLayer> oldLayer = nullptr);
  std::shared_ptr<ClipRRectLayer> pushClipRRect(bool needsCompositing, Offset offset, const RRect& clip,
                                                const std::function<void(PaintingContext&, Offset)>& painter,
                                                Clip behavior = Clip::antiAlias,
                                                std::shared_ptr<ClipRRectLayer> oldLayer = nullptr);
  std::shared_ptr<ClipPathLayer> pushClipPath(bool needsCompositing, Offset offset, const Path& clip,
                                              const std::function<void(PaintingContext&, Offset)>& painter,
                                              Clip behavior = Clip::antiAlias,
                                              std::shared_ptr<ClipPathLayer> oldLayer = nullptr);
  std::shared_ptr<TransformLayer> pushTransform(bool needsCompositing, Offset offset, const Matrix4& transform,
                                                const std::function<void(PaintingContext&, Offset)>& painter,
                                                std::shared_ptr<TransformLayer> oldLayer = nullptr);
  std::shared_ptr<OpacityLayer> pushOpacity(Offset offset, int alpha,
                                            const std::function<void(PaintingContext&, Offset)>& painter,
                                            std::shared_ptr<OpacityLayer> oldLayer = nullptr);

  /// Repaints a repaint boundary into its own layer.
  static void repaintCompositedChild(RenderObject& child);

 private:
  void startRecording();
  ContainerLayer& container_;
  Rect estimatedBounds_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace tarvik::engine
