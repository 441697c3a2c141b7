#include "engine/painting/picture.hpp"

#include "engine/painting/text_layout.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

struct Canvas::State {
  struct Recording {
    std::shared_ptr<Picture::Data> data = std::make_shared<Picture::Data>();
    std::vector<Matrix4> matrices{Matrix4()};
    std::vector<bool> filtered{false};  // inside a save layer whose filter spreads pixels
    // The clip in picture coordinates per save (none: unclipped). Inside a layer that is
    // filtered or blended as a whole, clips no longer bound what changes on the screen
    // (a blur spreads past them), so they stop narrowing it.
    struct ClipState {
      std::optional<Rect> rect{};
      bool narrows = true;
    };
    std::vector<ClipState> clips{ClipState{}};

    void addInk(const Rect& area) {
      data->bounds = data->bounds.unite(area);
      if (area.isEmpty()) return;
      auto& inks = data->inks;
      const std::optional<Rect>& clip = clips.back().rect;
      if (!inks.empty() && inks.back().clip == clip) {
        inks.back().area = inks.back().area.unite(area);
      } else {
        inks.push_back({clip, area});
      }
    }
    void narrowClip(const Rect& local) {
      auto& clip = clips.back();
      if (!clip.narrows) return;
      // A rectangle given right to left still clips to the area between its edges.
      const Rect r = matrices.back().transformRect(Rect::fromLTRB(std::min(local.left, local.right), std::min(local.top, local.bottom),
                                                                  std::max(local.left, local.right), std::max(local.top, local.bottom)));
      clip.rect = clip.rect ? clip.rect->intersect(r) : r;
    }
    int startSaveCount = 0;             // save count of the parent when this scope opened
    Matrix4 projective;                 // the matrix this nested scope is drawn through
    double resolution = 0;              // its finest useful resolution, 0 for any
  };
  std::vector<Recording> stack{Recording{}};
  int saveCount = 1;
  Matrix4 total;  // full transform including projective scopes, for getTransform()
  std::vector<Matrix4> totals{Matrix4()};
};

Canvas::Canvas() : state_(std::make_unique<State>()) {}
Canvas::~Canvas() = default;

Rect Picture::bounds() const { return data_ ? data_->bounds : Rect{}; }

Rect Picture::deviceBounds(const Matrix4& matrix) const {
  if (!data_) return {};
  if (data_->inks.empty()) return matrix.transformRect(data_->bounds);
  Rect out;
  for (const Data::Ink& ink : data_->inks) {
    Rect area = matrix.transformRect(ink.area);
    // A pixel the clip's edge crosses is drawn where the draw covers it too, even when the
    // two share no area inside it: each is rounded out before they meet.
    if (ink.clip) area = area.roundOut().intersect(matrix.transformRect(*ink.clip).roundOut());
    out = out.unite(area);
  }
  return out;
}
std::size_t Picture::opCount() const { return data_ ? data_->ops.size() : 0; }

bool Picture::operator==(const Picture& other) const {
  if (data_ == other.data_) return true;
  if (!data_ || !other.data_) return false;
  return data_->bounds == other.data_->bounds && data_->ops == other.data_->ops;
}


void Canvas::record(DrawOp op, Rect localBounds) {
  auto& rec = state_->stack.back();
  Rect b;
  if (!localBounds.isEmpty() || std::holds_alternative<op::DrawLine>(op)) {
    b = rec.matrices.back().transformRect(localBounds);
    rec.addInk(b);
  }
  rec.data->ops.push_back(std::move(op));
  rec.data->opBounds.push_back(b);
}

Rect Canvas::strokeInflate(const Rect& r, const Paint& paint) const {
  Rect out = r;
  if (paint.style == PaintingStyle::stroke) {
    const double w = std::max(paint.strokeWidth, 1.0);
    out = out.inflate(w * (paint.strokeJoin == StrokeJoin::miter ? std::max(1.0, paint.strokeMiterLimit) : 1.0) / 2 + 1);
  }
  if (paint.maskFilter) out = out.inflate(paint.maskFilter->sigma * 3 + 1);
  return out;
}

void Canvas::save() {
  auto& rec = state_->stack.back();
  rec.data->ops.push_back(op::Save{});
  rec.data->opBounds.push_back({});
  rec.matrices.push_back(rec.matrices.back());
  rec.filtered.push_back(rec.filtered.back());
  rec.clips.push_back(rec.clips.back());
  state_->totals.push_back(state_->totals.back());
  ++state_->saveCount;
}

void Canvas::saveLayer(std::optional<Rect> bounds, const Paint& paint, std::optional<ImageFilter> imageFilter) {
  auto& rec = state_->stack.back();
  op::SaveLayer layer{bounds, paint.color.opacity(), paint.colorFilter, imageFilter, paint.blendMode};
  rec.data->ops.push_back(std::move(layer));
  rec.data->opBounds.push_back({});
  rec.matrices.push_back(rec.matrices.back());
  rec.filtered.push_back(rec.filtered.back() || (imageFilter && imageFilter->hasBlur()));
  rec.clips.push_back(rec.clips.back());
  if (imageFilter || paint.colorFilter || paint.blendMode != BlendMode::srcOver) rec.clips.back().narrows = false;
  state_->totals.push_back(state_->totals.back());
  ++state_->saveCount;
}

void Canvas::saveLayerAlpha(std::optional<Rect> bounds, double opacity) {
  Paint p;
  p.color = Color::black().withOpacity(opacity);
  saveLayer(bounds, p);
}

void Canvas::restore() {
  if (state_->saveCount <= 1) return;
  auto* rec = &state_->stack.back();
  if (state_->stack.size() > 1 && state_->saveCount - 1 == rec->startSaveCount) {
    // Closing a perspective scope: its content becomes one projected picture.
    State::Recording done = std::move(state_->stack.back());
    state_->stack.pop_back();
    rec = &state_->stack.back();
    Picture picture(done.data);
    const Rect local = done.data->bounds;
    const Rect projected = done.projective.transformRect(local);
    auto& parentMatrix = rec->matrices.back();
    rec->data->ops.push_back(op::DrawPicture{picture, done.projective, done.resolution});
    const Rect b = parentMatrix.transformRect(projected);
    rec->data->opBounds.push_back(b);
    rec->addInk(b);
  }
  rec->data->ops.push_back(op::Restore{});
  rec->data->opBounds.push_back({});
  rec->matrices.pop_back();
  rec->filtered.pop_back();
  rec->clips.pop_back();
  state_->totals.pop_back();
  --state_->saveCount;
}

void Canvas::restoreToCount(int count) {
  while (state_->saveCount > std::max(1, count)) restore();
}

int Canvas::getSaveCount() const { return state_->saveCount; }

void Canvas::transform(const Matrix4& m) { transform(m, 0); }

void Canvas::transform(const Matrix4& m, double resolution) {
  if (m.isIdentity()) return;
  state_->totals.back() = state_->totals.back() * m;
  if (!m.isAffine2D()) {
    // Everything until the matching restore is drawn in the plane of `m` and projected.
    State::Recording nested;
    nested.startSaveCount = state_->saveCount - 1;
    nested.projective = m;
    nested.resolution = resolution;
    nested.matrices.assign(1, Matrix4());
    nested.filtered.assign(1, false);
    nested.clips.assign(1, State::Recording::ClipState{});
    state_->stack.push_back(std::move(nested));
    return;
  }
  auto& rec = state_->stack.back();
  rec.data->ops.push_back(op::Transform{m});
  rec.data->opBounds.push_back({});
  rec.matrices.back() = rec.matrices.back() * m;
}

void Canvas::translate(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  transform(Matrix4::translationValues(dx, dy));
}
void Canvas::scale(double sx, double sy) { transform(Matrix4::diagonal3Values(sx, sy)); }
void Canvas::rotate(double radians) { transform(Matrix4::rotationZ(radians)); }
const Matrix4& Canvas::getTransform() const { return state_->totals.back(); }

void Canvas::clipRect(const Rect& rect, ClipOp clipOp, bool aa) {
  auto& rec = state_->stack.back();
  rec.data->ops.push_back(op::ClipRect{rect, clipOp, aa});
  rec.data->opBounds.push_back({});
  if (clipOp == ClipOp::intersect) rec.narrowClip(rect);
}
void Canvas::clipRRect(const RRect& rrect, bool aa) {
  auto& rec = state_->stack.back();
  rec.data->ops.push_back(op::ClipRRect{rrect, aa});
  rec.data->opBounds.push_back({});
  rec.narrowClip(rrect.rect);
}
void Canvas::clipPath(const Path& path, bool aa) {
  auto& rec = state_->stack.back();
  rec.data->ops.push_back(op::ClipPath{path, aa});
  rec.data->opBounds.push_back({});
  rec.narrowClip(path.getBounds());
}

void Canvas::drawColor(Color color, BlendMode mode) {
  Paint p;
  p.color = color;
  p.blendMode = mode;
  drawPaint(p);
}
void Canvas::drawPaint(const Paint& paint) { record(op::DrawPaint{paint}, Rect::largest()); }
void Canvas::drawLine(Offset a, Offset b, const Paint& paint) {
  record(op::DrawLine{a, b, paint}, strokeInflate(Rect::fromPoints(a, b), Paint{.style = PaintingStyle::stroke,
                                                                               .strokeWidth = paint.strokeWidth,
                                                                               .strokeJoin = StrokeJoin::round}));
}
void Canvas::drawRect(const Rect& r, const Paint& p) { record(op::DrawRect{r, p}, strokeInflate(r, p)); }
void Canvas::drawRRect(const RRect& r, const Paint& p) { record(op::DrawRRect{r, p}, strokeInflate(r.rect, p)); }
void Canvas::drawDRRect(const RRect& o, const RRect& i, const Paint& p) {
  record(op::DrawDRRect{o, i, p}, strokeInflate(o.rect, p));
}
void Canvas::drawOval(const Rect& r, const Paint& p) { record(op::DrawOval{r, p}, strokeInflate(r, p)); }
void Canvas::drawCircle(Offset c, double radius, const Paint& p) { drawOval(Rect::fromCircle(c, radius), p); }
void Canvas::drawArc(const Rect& rect, double start, double sweep, bool useCenter, const Paint& p) {
  Path path;
  if (useCenter) {
    path.moveTo(rect.center().dx, rect.center().dy);
    path.arcTo(rect, start, sweep, false);
    path.close();
  } else {
    path.arcTo(rect, start, sweep, true);
  }
  drawPath(path, p);
}
void Canvas::drawPath(const Path& path, const Paint& p) {
  if (path.isEmpty()) return;
  record(op::DrawPath{path, p}, strokeInflate(path.getBounds(), p));
}
void Canvas::drawImage(const Image& image, Offset o, const Paint& p) {
  if (!image) return;
  drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()),
                Rect::fromLTWH(o.dx, o.dy, image.width(), image.height()), p);
}
void Canvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& p) {
  if (!image || src.isEmpty() || dst.isEmpty()) return;
  record(op::DrawImageRect{image, src, dst, p}, dst);
}
void Canvas::drawTextLayout(std::shared_ptr<const TextLayout> layout, Offset o) {
  if (!layout) return;
  const Rect b = layout->paintBounds().shift(o);
  record(op::DrawText{std::move(layout), o}, b);
}
void Canvas::drawShadow(const RRect& box, const ShadowSpec& s) {
  if (s.color.isTransparent()) return;
  Rect b = box.rect;
  if (!s.inset) b = box.rect.shift(s.offset).inflate(std::max(0.0, s.spread) + 3 * s.sigma + 1);
  record(op::DrawShadow{box, s}, b);
}
void Canvas::drawSvg(const Svg& svg, const Rect& dst, std::optional<Color> tint) {
  if (!svg || dst.isEmpty()) return;
  record(op::DrawSvg{svg, dst, tint}, dst);
}
void Canvas::drawPicture(const Picture& picture) {
  if (!picture || picture.opCount() == 0) return;
  record(op::DrawPicture{picture, std::nullopt}, picture.bounds());
}

bool Canvas::isEmpty() const { return state_->stack.front().data->ops.empty() && state_->stack.size() == 1; }

Picture Canvas::endRecording() {
  restoreToCount(1);
  // A perspective transform without save stays open until the end.
  while (state_->stack.size() > 1) {
    State::Recording done = std::move(state_->stack.back());
    state_->stack.pop_back();
    auto& rec = state_->stack.back();
    const Rect b = rec.matrices.back().transformRect(done.projective.transformRect(done.data->bounds));
    rec.data->ops.push_back(op::DrawPicture{Picture(done.data), done.projective, done.resolution});
    rec.data->opBounds.push_back(b);
    rec.addInk(b);
  }
  auto data = std::move(state_->stack.front().data);
  if (data->bounds.isEmpty()) data->bounds = {};
  state_ = std::make_unique<State>();
  return Picture(std::move(data));
}

}  // namespace tarvik::engine
