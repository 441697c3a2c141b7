#pragma once

#include "engine/foundation/geometry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

/// Decoded pixels (premultiplied ARGB, 32 bits per pixel) shared by everyone who draws
/// them. An empty `Image` holds no pixels.
class Image {
 public:
  class Impl;
  Image() = default;
  explicit Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  /// Pixels copied from premultiplied ARGB32 rows (`stride` bytes apart).
  static Image fromPixels(int width, int height, const std::uint32_t* argb, int stride);
  /// A new image of one colour, for placeholders and tests.
  static Image filled(int width, int height, std::uint32_t argb);

  explicit operator bool() const { return static_cast<bool>(impl_); }
  int width() const;
  int height() const;
  Size size() const { return {double(width()), double(height())}; }
  /// The pixel at (x, y), non-premultiplied ARGB.
  std::uint32_t pixel(int x, int y) const;
  /// Row y as width() premultiplied ARGB pixels; nullptr for an empty image or a row
  /// outside it.
  const std::uint32_t* premultipliedRow(int y) const;
  /// PNG bytes of the image.
  std::vector<std::uint8_t> encodePng() const;
  const Impl* impl() const { return impl_.get(); }
  bool operator==(const Image& other) const { return impl_ == other.impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

/// Decodes PNG, JPEG, GIF (first frame), BMP or WebP bytes, scaled to fit `requestedSize`
/// (logical pixels times nothing: the caller passes physical pixels) when one is given,
/// keeping the aspect ratio. Throws FormatError on bytes that are no image.
Image decodeImageSync(const std::vector<std::uint8_t>& bytes, std::optional<Size> requestedSize = std::nullopt);
/// The same off the event loop: `decodeImage` in image_loading.hpp.

/// A parsed SVG document. Draw it with `Canvas::drawSvg`, optionally tinted.
class Svg {
 public:
  class Impl;
  Svg() = default;
  explicit Svg(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  /// Throws FormatError on text that is not SVG.
  static Svg fromString(const std::string& text);
  static Svg fromFile(const std::string& path);

  explicit operator bool() const { return static_cast<bool>(impl_); }
  /// The intrinsic size from the document's width, height or view box.
  Size intrinsicSize() const;
  const Impl* impl() const { return impl_.get(); }
  bool operator==(const Svg& other) const { return impl_ == other.impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace tarvik::engine
