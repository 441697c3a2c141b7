#pragma once

#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class CustomPainter;
}

namespace tarvik::views {

/// One measured region of the screen and its label badge, in the window's coordinates.
struct TarvikPreviewGuide {
  MockupRect rect{};
  MockupRect badge{};
  std::string label{};
  engine::Color ink{};
  bool operator==(const TarvikPreviewGuide&) const = default;
};

/// The measurement guides of a viewport (safe area, system insets, display cut-outs and
/// corner radii) turned into the viewport's rotation, with the same set as one SVG
/// document that the previewed page can draw above its content.
struct TarvikPreviewMeasurements {
  std::vector<TarvikPreviewGuide> guides{};
  /// The viewport's window; the guides are drawn in this coordinate space.
  MockupRect window{};
  std::string svg{};

  /// The guides of `viewport`, measured on the nearest captured viewport (only captured
  /// conditions carry measurements) and turned into `viewport`'s rotation.
  static TarvikPreviewMeasurements fromViewport(const MockupViewport& viewport);
  /// The measured safe insets turned the same way; none when nothing was measured.
  static std::optional<engine::EdgeInsets> safeInsetsFor(const MockupViewport& viewport);
  /// A painter of the guides scaled from the window onto the canvas; it repaints only when
  /// the SVG text changes.
  std::shared_ptr<const engine::CustomPainter> painter() const;

  bool operator==(const TarvikPreviewMeasurements&) const = default;
};

/// A number in the shortest form that reads back the same, with at least one decimal
/// ("12.0", "12.5", "0.1").
std::string tarvikPreviewSvgNumber(double value);

}  // namespace tarvik::views
