#pragma once

#include "engine/foundation/geometry.hpp"
#include "platform/base/hash.hpp"

#include <iosfwd>
#include <string>

namespace tarvik::views {

/// How a page is shown on screen: laid out at `layout` and magnified by `scale`.
struct TarvikPreviewZoom {
  engine::Size layout{};
  double scale = 1;

  /// Fits a page of `deviceWidth` logical units into `available`: the scale is the width
  /// ratio clamped to at least 0.25 and, unless `allowUpscale`, at most 1; the layout is
  /// the available size divided by it. A non-finite or empty size, or a device width that
  /// is not positive and finite, gives scale 1 over the available size.
  static TarvikPreviewZoom fit(engine::Size available, bool allowUpscale, double deviceWidth);

  /// "TarvikPreviewZoom(layout: Size(w, h), scale: s)" with the scale to four decimals.
  std::string toString() const;
  bool operator==(const TarvikPreviewZoom&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TarvikPreviewZoom& zoom);

}  // namespace tarvik::views

template <>
struct std::hash<tarvik::views::TarvikPreviewZoom> {
  std::size_t operator()(const tarvik::views::TarvikPreviewZoom& z) const {
    return tarvik::platform::hashOf(z.layout.width, z.layout.height, z.scale);
  }
};
