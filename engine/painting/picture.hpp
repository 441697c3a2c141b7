#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/path.hpp"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tarvik::engine {

class TextLayout;
class Rasterizer;

enum class ClipOp { intersect, difference };

/// A shadow of a rounded box. An outer shadow is the box moved by `offset`, grown by
/// `spread` and blurred; an inset shadow darkens the inside of the box except for the box
/// moved by `offset` and shrunk by `spread`, blurred.
struct ShadowSpec {
  Color color{};
  Offset offset{};
  double sigma = 0;
  double spread = 0;
  bool inset = false;
  /// An area the caller covers with opaque paint right after (the box's own fill): an
  /// outer shadow need not be drawn there.
  Rect occluded{};
  bool operator==(const ShadowSpec&) const = default;
};

namespace op {
struct Save { bool operator==(const Save&) const = default; };
struct SaveLayer {
  std::optional<Rect> bounds{};
  double opacity = 1;
  std::optional<ColorFilter> colorFilter{};
  std::optional<ImageFilter> imageFilter{};
  BlendMode blendMode = BlendMode::srcOver;
  bool operator==(const SaveLayer&) const = default;
};
struct Restore { bool operator==(const Restore&) const = default; };
struct Transform { Matrix4 matrix;  bool operator==(const Transform&) const = default; };
struct ClipRect { Rect rect; ClipOp clipOp; bool antiAlias;  bool operator==(const ClipRect&) const = default; };
struct ClipRRect { RRect rrect; bool antiAlias;  bool operator==(const ClipRRect&) const = default; };
struct ClipPath { Path path; bool antiAlias;  bool operator==(const ClipPath&) const = default; };
struct DrawPaint { Paint paint;  bool operator==(const DrawPaint&) const = default; };
struct DrawRect { Rect rect; Paint paint;  bool operator==(const DrawRect&) const = default; };
struct DrawRRect { RRect rrect; Paint paint;  bool operator==(const DrawRRect&) const = default; };
struct DrawDRRect { RRect outer; RRect inner; Paint paint;  bool operator==(const DrawDRRect&) const = default; };
struct DrawOval { Rect rect; Paint paint;  bool operator==(const DrawOval&) const = default; };
struct DrawPath { Path path; Paint paint;  bool operator==(const DrawPath&) const = default; };
struct DrawLine { Offset p1; Offset p2; Paint paint;  bool operator==(const DrawLine&) const = default; };
struct DrawImageRect { Image image; Rect src; Rect dst; Paint paint;  bool operator==(const DrawImageRect&) const = default; };
struct DrawText { std::shared_ptr<const TextLayout> layout; Offset offset;  bool operator==(const DrawText&) const = default; };
struct DrawShadow { RRect box; ShadowSpec shadow;  bool operator==(const DrawShadow&) const = default; };
struct DrawSvg { Svg svg; Rect dst; std::optional<Color> tint;  bool operator==(const DrawSvg&) const = default; };
struct DrawPicture;
}  // namespace op

class Picture;

/// A recorded list of drawing commands, replayed by the rasterizer. Immutable and shared.
class Picture {
 public:
  struct Data;
  Picture() = default;
  explicit Picture(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  explicit operator bool() const { return static_cast<bool>(data_); }
  /// Bounds of everything drawn, in the picture's coordinates (may be generous).
  Rect bounds() const;
  /// The device pixels the picture can change when drawn through `matrix`: what `bounds`
  /// covers, less what the picture's own clips cut away, rounded out to whole pixels
  /// where a clip cuts.
  Rect deviceBounds(const Matrix4& matrix) const;
  std::size_t opCount() const;
  void playback(Rasterizer& rasterizer) const;
  const Data* data() const { return data_.get(); }
  /// Same drawing: the same recording or equal commands.
  bool operator==(const Picture& other) const;

 private:
  std::shared_ptr<const Data> data_;
};

namespace op {
/// A nested picture drawn through a matrix that may carry perspective.
/// `resolution`: for a perspective `matrix`, the most device pixels per unit of its plane
/// worth drawing the picture at before projecting it (0: as many as the matrix magnifies).
struct DrawPicture { Picture picture; std::optional<Matrix4> matrix; double resolution = 0;  bool operator==(const DrawPicture&) const = default; };
}  // namespace op

using DrawOp = std::variant<op::Save, op::SaveLayer, op::Restore, op::Transform, op::ClipRect, op::ClipRRect,
                            op::ClipPath, op::DrawPaint, op::DrawRect, op::DrawRRect, op::DrawDRRect, op::DrawOval,
                            op::DrawPath, op::DrawLine, op::DrawImageRect, op::DrawText, op::DrawShadow, op::DrawSvg,
                            op::DrawPicture>;

struct Picture::Data {
  /// Draws under one clip, in picture coordinates: they change pixels only where `area`
  /// meets `clip` (none: no clip of the picture's own limits them).
  struct Ink {
    std::optional<Rect> clip{};
    Rect area{};
    bool operator==(const Ink&) const = default;
  };
  std::vector<DrawOp> ops{};
  std::vector<Rect> opBounds{};  // per op, in picture coordinates (empty rect: state change)
  Rect bounds{};
  std::vector<Ink> inks{};  // in drawing order, one for each run of draws under the same clip
};

/// The drawing interface. A canvas records into a picture; nothing touches pixels until
/// the picture is rasterized. Transforms with perspective are supported: what is drawn
/// under one is rendered to an offscreen image and projected.
class Canvas {
 public:
  Canvas();
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void save();
  /// Saves and starts a layer that is composited with `paint`'s opacity (its colour's
  /// alpha), colour filter, blend mode and `imageFilter` when restored.
  void saveLayer(std::optional<Rect> bounds, const Paint& paint, std::optional<ImageFilter> imageFilter = std::nullopt);
  void saveLayerAlpha(std::optional<Rect> bounds, double opacity);
  void restore();
  void restoreToCount(int count);
  int getSaveCount() const;

  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double radians);
  void transform(const Matrix4& matrix);
  /// As `transform`; a perspective `matrix` draws what follows at no more than
  /// `resolution` device pixels per unit of its plane, for content that holds no finer
  /// detail (an image of that resolution).
  void transform(const Matrix4& matrix, double resolution);
  const Matrix4& getTransform() const;

  void clipRect(const Rect& rect, ClipOp clipOp = ClipOp::intersect, bool doAntiAlias = true);
  void clipRRect(const RRect& rrect, bool doAntiAlias = true);
  void clipPath(const Path& path, bool doAntiAlias = true);

  void drawColor(Color color, BlendMode mode = BlendMode::srcOver);
  void drawPaint(const Paint& paint);
  void drawLine(Offset p1, Offset p2, const Paint& paint);
  void drawRect(const Rect& rect, const Paint& paint);
  void drawRRect(const RRect& rrect, const Paint& paint);
  /// The area between two rounded rectangles (the inner one inside the outer).
  void drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint);
  void drawOval(const Rect& rect, const Paint& paint);
  void drawCircle(Offset center, double radius, const Paint& paint);
  void drawArc(const Rect& rect, double startAngle, double sweepAngle, bool useCenter, const Paint& paint);
  void drawPath(const Path& path, const Paint& paint);
  void drawImage(const Image& image, Offset offset, const Paint& paint = {});
  void drawImageRect(const Image& image, const Rect& src, const Rect& dst, const Paint& paint = {});
  void drawTextLayout(std::shared_ptr<const TextLayout> layout, Offset offset);
  void drawShadow(const RRect& box, const ShadowSpec& shadow);
  /// Draws the SVG scaled into `dst`; with a tint every painted pixel takes the tint's
  /// colour (source-in).
  void drawSvg(const Svg& svg, const Rect& dst, std::optional<Color> tint = std::nullopt);
  void drawPicture(const Picture& picture);

  /// Ends recording; the canvas is empty afterwards.
  Picture endRecording();
  bool isEmpty() const;

 private:
  struct State;
  void record(DrawOp op, Rect localBounds);
  Rect strokeInflate(const Rect& r, const Paint& paint) const;
  std::unique_ptr<State> state_;
};

}  // namespace tarvik::engine
