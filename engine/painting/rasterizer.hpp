#pragma once

#include "engine/painting/picture.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

/// Pixels to rasterize into: premultiplied ARGB, 32 bits per pixel.
class RasterSurface {
 public:
  RasterSurface(int width, int height);
  ~RasterSurface();
  RasterSurface(const RasterSurface&) = delete;
  RasterSurface& operator=(const RasterSurface&) = delete;

  int width() const;
  int height() const;
  /// Fills the area (all when none) with the colour, replacing what was there.
  void clear(Color color = Color::transparent(), std::optional<Rect> area = std::nullopt);
  /// A copy of the pixels (of the area, rounded out, when given).
  Image snapshot(std::optional<Rect> area = std::nullopt) const;
  /// Non-premultiplied ARGB of one pixel; 0 outside.
  std::uint32_t pixel(int x, int y) const;
  std::vector<std::uint8_t> encodePng() const;
  /// The `cairo_surface_t*` behind the pixels, for hosts that present them.
  void* nativeSurface() const { return surface_; }

 private:
  void* surface_;
};

/// What a backdrop filter last read and made of it. Kept across frames by its owner, it
/// lets a backdrop whose pixels did not change reuse its filtered image.
class BackdropCache {
 public:
  BackdropCache();
  ~BackdropCache();
  BackdropCache(const BackdropCache&) = delete;
  BackdropCache& operator=(const BackdropCache&) = delete;
  /// How many times the filter ran, rather than its last image being reused.
  int filterRuns() const { return filterRuns_; }
  /// Whether the last image was made for this clip (device pixels) and filter at this scale.
  bool holds(const Rect& clip, const ImageFilter& filter, double scale) const;

 private:
  friend class Rasterizer;
  struct Entry;
  std::unique_ptr<Entry> entry_;
  int filterRuns_ = 0;
};

/// Replays pictures and layer operations onto a raster surface. The rasterizer's
/// coordinates start as the surface's pixels; hosts apply the device pixel ratio with
/// `transform`. Transforms with perspective render what follows into an offscreen image
/// and project it when the matching `restore` comes.
class Rasterizer {
 public:
  /// `clip` limits all drawing (device pixels), as a damage region does. With a
  /// `background`, what lies under the clip (all of the target without one) is replaced by
  /// it first, as `RasterSurface::clear` would; it and solid fills of whole pixels are held
  /// back until something else is drawn, and are then made only where no opaque fill drawn
  /// since covers them.
  explicit Rasterizer(RasterSurface& target, std::optional<Rect> clip = std::nullopt,
                      std::optional<Color> background = std::nullopt);
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  void save();
  void restore();
  int saveCount() const;
  void restoreToCount(int count);
  /// `localBounds` tells a perspective transform what area of its plane holds content;
  /// `resolution` (above 0) caps the device pixels per unit it draws that area at, and a
  /// cap below what the matrix magnifies to warps it at that share of the device's
  /// resolution too (down to a quarter), scaled up as it is drawn.
  void transform(const Matrix4& matrix, std::optional<Rect> localBounds = std::nullopt, double resolution = 0);
  void clipRect(const Rect& rect, ClipOp clipOp = ClipOp::intersect, bool antiAlias = true);
  void clipRRect(const RRect& rrect, bool antiAlias = true);
  void clipPath(const Path& path, bool antiAlias = true);
  /// Starts a layer composited when restored (paired with `restore`).
  void saveLayer(const op::SaveLayer& layer);
  /// Replaces what lies under the current clip with itself filtered (backdrop blur). With a
  /// cache, the same pixels under the same filter reuse the image filtered last time;
  /// `reuseImage` draws the cached image without reading the backdrop, for a caller that
  /// knows the backdrop is unchanged and redraws only part of it.
  void backdropFilter(const ImageFilter& filter, BlendMode blendMode = BlendMode::srcOver,
                      BackdropCache* cache = nullptr, bool reuseImage = false);

  void draw(const DrawOp& op);
  void drawPicture(const Picture& picture);

  /// The current clip's bounds in device pixels.
  Rect deviceClipBounds() const;
  const Matrix4& matrix() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// How many times a blurred fill or stroke (a paint with a blur mask filter) had its mask
/// rasterized and blurred, rather than reusing one an earlier paint made, in this process.
std::uint64_t blurredShapeMaskRuns();

/// How many times a small filled rounded rectangle had its coverage rasterized, rather than
/// compositing the coverage an earlier fill of the same shape at the same place in the pixel
/// grid kept, in this process.
std::uint64_t roundedRectMaskRunsSoFar();

/// How many times a picture was rasterized into a raster kept for later draws, rather than
/// drawn from one an earlier draw made, in this process. Pictures that open layers are
/// drawn so (up to 512 × 512 device pixels): a later draw, also through a damage clip or
/// moved by whole device pixels, composites the raster instead of replaying the layers.
std::uint64_t keptPictureRasterRuns();

}  // namespace tarvik::engine
