#include "app/design/components/display/mockup_foldable_painters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik::kit::mockup_foldable_detail {

using engine::Canvas;
using engine::Color;
using engine::Offset;
using engine::Paint;
using engine::Rect;

namespace mockup_foldable_painters_detail {

constexpr Color kDeepShadow(0xFF0E1014);
constexpr Color kSpineShadow(0xFF17181B);

Offset toOffset(const MockupPoint& p) { return {p.x, p.y}; }

/// `base` mixed towards white (positive) or black by |amount|, keeping `base`'s opacity.
Color tinted(Color base, double amount) {
  const Color target = (amount > 0 ? Color(0xFFFFFFFF) : Color(0xFF000000)).withAlpha(base.alpha());
  return Color::lerp(base, target, std::min(std::abs(amount), 1.0));
}

/// The part of `rect` rounded by `radius` that lies inside `clip`: corners the clip cuts
/// off become square. The clip only ever cuts across the hinge, far from the corners.
engine::RRect clippedRRect(const Rect& rect, const engine::BorderRadius& radius, const Rect& clip) {
  const Rect r = rect.intersect(clip);
  const bool keepLeft = clip.left <= rect.left;
  const bool keepRight = clip.right >= rect.right;
  const engine::Radius none{};
  return engine::RRect{r, keepLeft ? radius.topLeft : none, keepRight ? radius.topRight : none,
                       keepRight ? radius.bottomRight : none, keepLeft ? radius.bottomLeft : none};
}

}  // namespace mockup_foldable_painters_detail
using namespace mockup_foldable_painters_detail;

engine::Path shellPath(const MockupPolygon& points) {
  engine::Path path;
  std::vector<Offset> offsets;
  offsets.reserve(points.size());
  for (const auto& p : points) offsets.push_back(toOffset(p));
  path.addPolygon(offsets, true);
  return path;
}

Color faded(Color color, double factor) { return color.withOpacity(color.opacity() * factor); }

engine::Matrix4 matrixOf(const CoreFoldMatrix& m) { return engine::Matrix4::fromColumnMajor(m); }

void paintFaces(Canvas& canvas, const std::vector<MockupOpticalFace>& faces) {
  for (const auto& face : faces) {
    if (face.points.size() < 3) continue;
    canvas.drawPath(shellPath(face.points), Paint::fill(Color(0xFF000000 | (face.rgb & 0xFFFFFF))));
  }
}

void paintReflection(Canvas& canvas, const std::optional<MockupReflectionBand>& reflection) {
  if (!reflection || reflection->start == reflection->end || reflection->points.size() < 3) return;
  const Color white(0xFFFFFFFF);
  Paint paint;
  paint.shader = engine::Shader::linear(toOffset(reflection->start), toOffset(reflection->end),
                                        {white.withOpacity(0), white.withOpacity(reflection->alpha), white.withOpacity(0)},
                                        {0, 0.5, 1});
  canvas.drawPath(shellPath(reflection->points), paint);
}

// --- InnerFacePainter ---

InnerFacePainter::InnerFacePainter(CoreMockupFoldPose pose, std::shared_ptr<const ResolvedMockupFoldable> foldable,
                                   std::vector<MockupSlabShell> shells, std::optional<MockupOptics> optics,
                                   bool clamshell, double coverUntil, bool coarse)
    : pose_(std::move(pose)),
      foldable_(std::move(foldable)),
      shells_(std::move(shells)),
      optics_(std::move(optics)),
      clamshell_(clamshell),
      coverUntil_(coverUntil),
      coarse_(coarse) {}

bool InnerFacePainter::shouldRepaint(const engine::SnapshotPainter& oldPainter) const {
  const auto& old = static_cast<const InnerFacePainter&>(oldPainter);
  return !(old.pose_ == pose_) || old.foldable_ != foldable_ || old.coarse_ != coarse_;
}

void InnerFacePainter::paint(engine::PaintingContext& context, Offset offset, engine::Size,
                             const ChildPainter& painter) {
  painter(context, offset);
  if (!pose_.innerIsFlat || shells_.empty()) return;
  Canvas& canvas = context.canvas();
  canvas.save();
  canvas.translate(offset.dx + foldable_->stageInsets.left, offset.dy + foldable_->stageInsets.top);
  for (const auto& shell : shells_) paintShell(canvas, shell);
  canvas.restore();
}

void InnerFacePainter::paintSnapshot(engine::PaintingContext& context, Offset offset, engine::Size,
                                     const engine::Image& image, engine::Size sourceSize, double) {
  const auto& f = *foldable_;
  const Rect imageRect =
      Rect::fromLTWH(-f.stageInsets.left, -f.stageInsets.top, sourceSize.width, sourceSize.height);
  auto cornersOf = [](const engine::BorderRadius& r) {
    return MockupCorners{r.bottomLeft.x, r.bottomRight.x, r.topLeft.x, r.topRight.x};
  };
  const MockupPolygon backing =
      MockupFoldBodyGeometry::backingClip(pose_, clamshell_, f.poseCoverBody(), cornersOf(f.coverRadius),
                                          cornersOf(f.innerRadius), f.profileCoverRect.has_value(), coverUntil_);
  // Each projected half ends its own picture: the rasterizer keeps a save frame open
  // after a perspective scope until the picture ends, which would shift whatever the
  // same picture draws afterwards. In each picture the inner body spans (0, 0) to its size.
  auto begin = [&]() -> Canvas& {
    Canvas& canvas = context.canvas();
    canvas.save();
    canvas.translate(offset.dx + f.stageInsets.left, offset.dy + f.stageInsets.top);
    if (backing.size() >= 3) canvas.clipPath(shellPath(backing), true);
    return canvas;
  };
  auto end = [&](Canvas& canvas) {
    canvas.restore();
    context.stopRecordingIfNeeded();
  };
  const bool profiled = f.profileCoverRect.has_value();

  Canvas* canvas = &context.canvas();
  canvas->save();
  canvas->translate(offset.dx + f.stageInsets.left, offset.dy + f.stageInsets.top);
  if (!shells_.empty() && shells_.front().spine.size() >= 3) {
    canvas->drawPath(shellPath(shells_.front().spine), Paint::fill(Color::lerp(f.shellColor, kSpineShadow, 0.28)));
  }
  canvas->restore();

  canvas = &begin();
  if (optics_) paintFaces(*canvas, optics_->rearCamera);
  if (!shells_.empty()) {
    paintBack(*canvas, shells_.front());
    if (!profiled) paintShell(*canvas, shells_.front());
  }
  paintHalf(*canvas, pose_.right, Rect::fromLTRB(f.hingeOffset, imageRect.top, imageRect.right, imageRect.bottom),
            image, imageRect);
  end(*canvas);

  canvas = &begin();
  if (profiled && !shells_.empty()) paintShell(*canvas, shells_.front());
  if (optics_) {
    paintReflection(*canvas, optics_->rightReflection);
    paintFaces(*canvas, optics_->rightGlass);
    if (!pose_.cover.visible) paintFaces(*canvas, optics_->coverGlass);
  }
  if (!shells_.empty()) {
    paintBack(*canvas, shells_.back());
    if (!profiled) paintShell(*canvas, shells_.back());
  }
  paintHalf(*canvas, pose_.left, Rect::fromLTRB(imageRect.left, imageRect.top, f.hingeOffset, imageRect.bottom),
            image, imageRect);
  end(*canvas);

  canvas = &begin();
  if (profiled && !shells_.empty()) paintShell(*canvas, shells_.back());
  if (optics_) {
    paintReflection(*canvas, optics_->leftReflection);
    paintFaces(*canvas, optics_->leftGlass);
  }
  end(*canvas);
}

void InnerFacePainter::paintHalf(Canvas& canvas, const CoreMockupFoldFace& panel, const Rect& clip,
                                 const engine::Image& image, const Rect& imageRect) const {
  if (!panel.visible) return;
  const auto& f = *foldable_;
  const Rect half = clip.intersect(imageRect);
  if (half.isEmpty()) return;
  const double sx = image.width() / imageRect.width();
  const double sy = image.height() / imageRect.height();
  canvas.save();
  // A coarse image gains nothing from being drawn finer than its pixels before the warp.
  canvas.transform(matrixOf(panel.matrix), coarse_ ? std::max(sx, sy) : 0.0);
  // Each shape is cut to this half by hand: a clip under a perspective transform would
  // be applied in the plane of the screen, not of the panel.
  canvas.drawImageRect(image,
                       Rect::fromLTRB((half.left - imageRect.left) * sx, (half.top - imageRect.top) * sy,
                                      (half.right - imageRect.left) * sx, (half.bottom - imageRect.top) * sy),
                       half, Paint{.filterQuality = engine::FilterQuality::medium});

  // The crease: a dark groove with a lit edge, deeper the more the fold is bent.
  const double bendSin = std::sin(pose_.bend / 2);
  const double a = pose_.width * 0.026 * bendSin;
  if (a > 0) {
    const Color black(0xFF000000);
    const Color white(0xFFFFFFFF);
    Paint crease;
    crease.shader = engine::Shader::linear(
        {f.hingeOffset - a, 0}, {f.hingeOffset + a, 0},
        {black.withOpacity(0), black.withOpacity(0.28 * bendSin), black.withOpacity(0.28 * bendSin),
         white.withOpacity(0.2 * bendSin), white.withOpacity(0)},
        {0, 0.42, 0.5, 0.6, 1});
    const Rect groove = Rect::fromLTRB(f.hingeOffset - a, f.innerScreenRect.top, f.hingeOffset + a,
                                       f.innerScreenRect.bottom)
                            .intersect(half);
    if (!groove.isEmpty()) canvas.drawRect(groove, crease);
  }
  if (pose_.innerDim > 0) {
    canvas.drawRRect(clippedRRect(f.innerScreenRect, f.innerScreenRadius, half),
                     Paint::fill(faded(f.dimColor, pose_.innerDim)));
  }
  const double shade = panel.shade * f.shadeStrength;
  if (shade > 0) {
    const bool odd = f.quarterTurns % 2 == 1;
    const Rect body = Rect::fromLTWH(0, 0, odd ? f.innerHeight : f.innerWidth, odd ? f.innerWidth : f.innerHeight);
    canvas.drawRRect(clippedRRect(body, f.innerRadius, half), Paint::fill(faded(f.shadeColor, shade)));
  }
  canvas.restore();
}

void InnerFacePainter::paintShell(Canvas& canvas, const MockupSlabShell& shell) const {
  const auto& f = *foldable_;
  for (const auto& wall : shell.walls) {
    if (wall.points.size() < 3) continue;
    Paint paint;
    if (!f.profileCoverRect) {
      paint.color = tinted(f.shellColor, wall.light * 0.5);
    } else {
      const auto [from, to] = MockupRailFinish::gradientAxis(wall);
      if (from == to) {
        paint.color = tinted(f.shellColor, wall.finishTints.back());
      } else {
        std::vector<Color> colors;
        for (double t : wall.finishTints) colors.push_back(tinted(f.shellColor, t));
        paint.shader = engine::Shader::linear(toOffset(from), toOffset(to), colors, {0, 0.32, 0.68, 1});
      }
    }
    canvas.drawPath(shellPath(wall.points), paint);
  }
  const Paint button = Paint::fill(Color::lerp(f.shellColor, kDeepShadow, 0.325));
  for (const auto& outline : shell.buttons) {
    if (outline.size() >= 3) canvas.drawPath(shellPath(outline), button);
  }
}

void InnerFacePainter::paintBack(Canvas& canvas, const MockupSlabShell& shell) const {
  const auto& f = *foldable_;
  if (shell.rearCamera.size() >= 3) {
    canvas.drawPath(shellPath(shell.rearCamera), Paint::fill(Color::lerp(f.shellColor, kDeepShadow, 0.65)));
  }
  if (shell.outline.size() >= 3) canvas.drawPath(shellPath(shell.outline), Paint::fill(f.shellColor));
}

// --- Stage painters ---

void SideButtonPainter::paint(Canvas& canvas, engine::Size) const {
  for (const auto& outline : outlines_) {
    if (outline.size() >= 3) canvas.drawPath(shellPath(outline), Paint::fill(color_));
  }
}

bool SideButtonPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const SideButtonPainter*>(&oldDelegate);
  return !old || old->outlines_ != outlines_ || old->color_ != color_;
}

void OpticsPainter::paint(Canvas& canvas, engine::Size) const { paintFaces(canvas, faces_); }

bool OpticsPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const OpticsPainter*>(&oldDelegate);
  return !old || old->faces_ != faces_;
}

void GlassReflectionPainter::paint(Canvas& canvas, engine::Size) const { paintReflection(canvas, reflection_); }

bool GlassReflectionPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const GlassReflectionPainter*>(&oldDelegate);
  return !old || old->reflection_ != reflection_;
}

void IndicatorPainter::paint(Canvas& canvas, engine::Size) const {
  if (ringPath_) canvas.drawPath(*ringPath_, Paint::fill(ringColor_));
  if (dotsPath_) canvas.drawPath(*dotsPath_, Paint::fill(dotsColor_));
}

bool IndicatorPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const IndicatorPainter*>(&oldDelegate);
  return !old || old->ringPath_ != ringPath_ || old->dotsPath_ != dotsPath_ || old->ringColor_ != ringColor_ ||
         old->dotsColor_ != dotsColor_;
}

}  // namespace tarvik::kit::mockup_foldable_detail
