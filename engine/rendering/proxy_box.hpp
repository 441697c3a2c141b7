#pragma once

#include "engine/painting/decoration.hpp"
#include "engine/rendering/render_box.hpp"

#include <functional>
#include <memory>

namespace tarvik::engine {

/// Imposes extra constraints on its child (sized boxes and constrained boxes).
class RenderConstrainedBox : public RenderProxyBox {
 public:
  explicit RenderConstrainedBox(BoxConstraints additional = {}) : additional_(additional) {}
  const BoxConstraints& additionalConstraints() const { return additional_; }
  void setAdditionalConstraints(const BoxConstraints& c);

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) override;
  void performLayout() override;

 private:
  BoxConstraints additional_;
};

/// Limits an unbounded maximum (a box inside a scrolling list stays finite).
class RenderLimitedBox : public RenderProxyBox {
 public:
  RenderLimitedBox(double maxWidth = kInfinity, double maxHeight = kInfinity) : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
  void setMaxWidth(double v);
  void setMaxHeight(double v);

 protected:
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  BoxConstraints limit(const BoxConstraints& c) const;
  double maxWidth_, maxHeight_;
};

/// Sizes itself to a width / height ratio within the constraints.
class RenderAspectRatio : public RenderProxyBox {
 public:
  explicit RenderAspectRatio(double aspectRatio = 1) : aspectRatio_(aspectRatio) {}
  void setAspectRatio(double v);

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  Size applyAspectRatio(const BoxConstraints& c) const;
  double aspectRatio_;
};

/// Sizes its child to the child's maximum intrinsic width (or height).
class RenderIntrinsicWidth : public RenderProxyBox {
 protected:
  double computeMinIntrinsicWidth(double h) override { return computeMaxIntrinsicWidth(h); }
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c);
};

class RenderIntrinsicHeight : public RenderProxyBox {
 protected:
  double computeMinIntrinsicHeight(double w) override { return computeMaxIntrinsicHeight(w); }
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c);
};

class RenderOpacity : public RenderProxyBox {
 public:
  explicit RenderOpacity(double opacity = 1) { setOpacity(opacity); }
  double opacity() const { return opacity_; }
  void setOpacity(double v);
  bool alwaysNeedsCompositing() const override { return child_ && alpha_ > 0 && alpha_ < 255; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  double opacity_ = 1;
  int alpha_ = 255;
  std::shared_ptr<OpacityLayer> opacityLayer_;
};

enum class DecorationPosition { background, foreground };

class RenderDecoratedBox : public RenderProxyBox {
 public:
  RenderDecoratedBox(BoxDecoration decoration = {}, DecorationPosition position = DecorationPosition::background)
      : decoration_(std::move(decoration)), position_(position) {}
  const BoxDecoration& decoration() const { return decoration_; }
  void setDecoration(const BoxDecoration& d);
  void setPosition(DecorationPosition p);
  void setTextDirection(TextDirection d);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTestSelf(Offset position) override { return decoration_.hitTest(size(), position); }

 private:
  BoxDecoration decoration_;
  DecorationPosition position_;
  TextDirection direction_ = TextDirection::ltr;
};

/// Paints on a canvas for a custom paint box. `shouldRepaint` is asked with the old
/// painter when a new one replaces it.
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, Size size) const = 0;
  virtual bool shouldRepaint(const CustomPainter& oldDelegate) const = 0;
  /// Whether a point hits the painting; none defers to the default (hit when painted).
  virtual std::optional<bool> hitTest(Offset position) const {
    (void)position;
    return std::nullopt;
  }
};

class RenderCustomPaint : public RenderProxyBox {
 public:
  RenderCustomPaint(std::shared_ptr<const CustomPainter> painter = nullptr,
                    std::shared_ptr<const CustomPainter> foregroundPainter = nullptr, Size preferredSize = {})
      : painter_(std::move(painter)), foreground_(std::move(foregroundPainter)), preferredSize_(preferredSize) {}
  void setPainter(std::shared_ptr<const CustomPainter> p);
  void setForegroundPainter(std::shared_ptr<const CustomPainter> p);
  void setPreferredSize(Size s);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;
  bool hitTestSelf(Offset position) override;

 private:
  std::shared_ptr<const CustomPainter> painter_;
  std::shared_ptr<const CustomPainter> foreground_;
  Size preferredSize_;
};

/// Computes a clip shape for a size. `shouldReclip` is asked with the old clipper.
template <class T>
class CustomClipper {
 public:
  virtual ~CustomClipper() = default;
  virtual T getClip(Size size) const = 0;
  virtual bool shouldReclip(const CustomClipper& oldClipper) const = 0;
};

enum class ClipShape { rect, rrect, oval, path };

/// Clips its child to a rectangle, rounded rectangle, oval or path (optionally from a
/// custom clipper). Points outside the clip do not hit the child.
class RenderClip : public RenderProxyBox {
 public:
  explicit RenderClip(ClipShape shape, Clip behavior = Clip::antiAlias) : shape_(shape), behavior_(behavior) {}
  void setClipBehavior(Clip c);
  void setBorderRadius(const BorderRadius& r);
  void setRectClipper(std::shared_ptr<const CustomClipper<Rect>> c);
  void setRRectClipper(std::shared_ptr<const CustomClipper<RRect>> c);
  void setPathClipper(std::shared_ptr<const CustomClipper<Path>> c);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void performLayout() override;

 private:
  Path clipPath() const;
  RRect clipRRect() const;
  Rect clipRect() const;
  ClipShape shape_;
  Clip behavior_;
  BorderRadius radius_;
  std::shared_ptr<const CustomClipper<Rect>> rectClipper_;
  std::shared_ptr<const CustomClipper<RRect>> rrectClipper_;
  std::shared_ptr<const CustomClipper<Path>> pathClipper_;
  std::shared_ptr<ContainerLayer> clipLayer_;
};

/// Applies a transform when painting (and its inverse when hit testing).
class RenderTransform : public RenderProxyBox {
 public:
  explicit RenderTransform(Matrix4 transform = {}) : transform_(transform) {}
  void setTransform(const Matrix4& t);
  /// The origin of the transform, relative to the box (added to `alignment`).
  void setOrigin(std::optional<Offset> origin);
  /// The alignment point of the box the transform is applied about (resolved).
  void setAlignment(std::optional<Alignment> alignment);
  void setTextDirection(TextDirection d);
  void setTransformHitTests(bool v) { transformHitTests_ = v; }
  Matrix4 effectiveTransform() const;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  Matrix4 transform_;
  std::optional<Offset> origin_;
  std::optional<Alignment> alignment_;
  TextDirection direction_ = TextDirection::ltr;
  bool transformHitTests_ = true;
  std::shared_ptr<TransformLayer> transformLayer_;
};

enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

struct FittedSizes {
  Size source;
  Size destination;
};
FittedSizes applyBoxFit(BoxFit fit, Size input, Size output);

/// Scales and positions its child within itself according to `fit`.
class RenderFittedBox : public RenderProxyBox {
 public:
  explicit RenderFittedBox(BoxFit fit = BoxFit::contain, Alignment alignment = Alignment::center(),
                           Clip clip = Clip::none)
      : fit_(fit), alignment_(alignment), clip_(clip) {}
  void setFit(BoxFit f);
  void setAlignment(Alignment a);
  void setClipBehavior(Clip c);
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  Size computeDryLayout(const BoxConstraints& c) override;
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;

 private:
  Matrix4 fitTransform() const;
  BoxFit fit_;
  Alignment alignment_;
  Clip clip_;
  std::shared_ptr<TransformLayer> transformLayer_;
};

/// Lays out its child but takes no space and paints nothing while offstage.
class RenderOffstage : public RenderProxyBox {
 public:
  SemanticsPart semanticsPart() const override { return SemanticsPart::offstage; }
  explicit RenderOffstage(bool offstage = true) : offstage_(offstage) {}
  void setOffstage(bool v);
  void paint(PaintingContext& context, Offset offset) override;
  void visitChildrenForSemantics(const std::function<void(RenderObject&)>& v) const override {
    if (!offstage_) visitChildren(v);
  }

 protected:
  double computeMinIntrinsicWidth(double h) override { return offstage_ ? 0 : RenderProxyBox::computeMinIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) override { return offstage_ ? 0 : RenderProxyBox::computeMaxIntrinsicWidth(h); }
  double computeMinIntrinsicHeight(double w) override { return offstage_ ? 0 : RenderProxyBox::computeMinIntrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) override { return offstage_ ? 0 : RenderProxyBox::computeMaxIntrinsicHeight(w); }
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void performLayout() override;
  bool hitTest(BoxHitTestResult& result, Offset position) override { return !offstage_ && RenderProxyBox::hitTest(result, position); }

 private:
  bool offstage_;
};

/// Makes its subtree invisible to hit testing (`ignoring`).
class RenderIgnorePointer : public RenderProxyBox {
 public:
  explicit RenderIgnorePointer(bool ignoring = true) : ignoring_(ignoring) {}
  void setIgnoring(bool v) { ignoring_ = v; }
  bool ignoring() const { return ignoring_; }

 protected:
  bool hitTest(BoxHitTestResult& result, Offset position) override {
    return !ignoring_ && RenderProxyBox::hitTest(result, position);
  }

 private:
  bool ignoring_;
};

/// Stops hit testing at itself: hits inside it reach neither its subtree nor what lies
/// behind (`absorbing`).
class RenderAbsorbPointer : public RenderProxyBox {
 public:
  explicit RenderAbsorbPointer(bool absorbing = true) : absorbing_(absorbing) {}
  void setAbsorbing(bool v) { absorbing_ = v; }

 protected:
  bool hitTest(BoxHitTestResult& result, Offset position) override {
    if (absorbing_) return Size{size()}.contains(position);
    return RenderProxyBox::hitTest(result, position);
  }

 private:
  bool absorbing_;
};

/// Paints its subtree into its own retained layer.
class RenderRepaintBoundary : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
};

/// Filters what lies behind it within the enclosing clip, then paints its child.
class RenderBackdropFilter : public RenderProxyBox {
 public:
  explicit RenderBackdropFilter(ImageFilter filter = {}, BlendMode blend = BlendMode::srcOver, bool enabled = true)
      : filter_(filter), blend_(blend), enabled_(enabled) {}
  void setFilter(const ImageFilter& f);
  void setBlendMode(BlendMode b);
  void setEnabled(bool e);
  bool alwaysNeedsCompositing() const override { return enabled_ && child_; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ImageFilter filter_;
  BlendMode blend_;
  bool enabled_;
  std::shared_ptr<BackdropFilterLayer> filterLayer_;
};

/// Paints its child through an image filter (blur, colour matrix).
class RenderImageFiltered : public RenderProxyBox {
 public:
  explicit RenderImageFiltered(ImageFilter filter = {}, bool enabled = true) : filter_(filter), enabled_(enabled) {}
  void setFilter(const ImageFilter& f);
  void setEnabled(bool e);
  bool alwaysNeedsCompositing() const override { return enabled_ && child_; }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ImageFilter filter_;
  bool enabled_;
  std::shared_ptr<ImageFilterLayer> filterLayer_;
};

/// Paints its child through a colour filter.
class RenderColorFiltered : public RenderProxyBox {
 public:
  explicit RenderColorFiltered(ColorFilter filter = {}) : filter_(filter) {}
  void setFilter(const ColorFilter& f);
  bool alwaysNeedsCompositing() const override { return bool(child_); }
  void paint(PaintingContext& context, Offset offset) override;

 private:
  ColorFilter filter_;
  std::shared_ptr<ColorFilterLayer> filterLayer_;
};

}  // namespace tarvik::engine
