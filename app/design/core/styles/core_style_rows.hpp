#pragma once

// Short spellings for the default rows of the style records, so that each row reads like the
// table it comes from. Used only by the records' sources.

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_state_layer.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <cstdint>

namespace tarvik::style_rows {

using Token = CoreColorToken;
using Role = CoreTextStyleToken;

inline CoreColor tokenColor(CoreColorToken token, double opacity = 1.0) {
  return CoreColor(token, opacity);
}
inline CoreColor tokenColor(CoreColorToken token, CoreColorToken fallback, double opacity = 1.0) {
  return CoreColor(token, opacity, {fallback});
}
/// The literal colour with all four channels 0.
inline CoreColor transparent() { return CoreColor(std::uint32_t{0}); }
inline CoreColor white() { return CoreColor(std::uint32_t{0xFFFFFFFF}); }

inline CoreTextStyle role(CoreTextStyleToken token) { return {.token = token}; }
inline CoreTextStyle role(CoreTextStyleToken token, CoreColorToken colour) {
  return {.token = token, .color = CoreColor(colour)};
}
inline CoreTextStyle role(CoreTextStyleToken token, int weight) {
  return {.token = token, .fontWeight = weight};
}
inline CoreTextStyle role(CoreTextStyleToken token, CoreColorToken colour, int weight) {
  return {.token = token, .fontWeight = weight, .color = CoreColor(colour)};
}
inline CoreTextStyle fontSize(double size) { return {.fontSize = size}; }
inline CoreTextStyle textColor(CoreColorToken colour) { return {.color = CoreColor(colour)}; }
inline CoreTextStyle fontWeight(int weight) { return {.fontWeight = weight}; }

inline CoreBorderRadius radius(double r) { return CoreBorderRadius::circular(r); }
/// 9999 on every corner: fully rounded.
inline CoreBorderRadius pill() { return CoreBorderRadius::circular(9999); }

inline CoreEdgeInsets all(double v) { return CoreEdgeInsets::all(v); }
/// Left = right `h`, top = bottom `v`.
inline CoreEdgeInsets hv(double h, double v) { return CoreEdgeInsets::symmetric(h, v); }
inline CoreEdgeInsets ltrb(double l, double t, double r, double b) { return {l, t, r, b, false}; }
/// Start, top, end, bottom in the reading direction.
inline CoreEdgeInsets steb(double s, double t, double e, double b) { return {s, t, e, b, true}; }

inline CoreGapStyle mainGap(double g) { return {.gap = g}; }
/// Main gap `g` with cross gap 0.
inline CoreGapStyle mainGap0(double g) { return {.gap = g, .crossGap = 0.0}; }
inline CoreIconStyle icon(double size) { return {.size = size}; }
inline CoreIconStyle iconColor(CoreColorToken colour) { return {.color = CoreColor(colour)}; }
inline CoreIconStyle icon(double size, CoreColorToken colour) {
  return {.size = size, .color = CoreColor(colour)};
}
inline CoreStateLayer layer(double hover, double focus, double pressed) {
  return {hover, focus, pressed};
}

}  // namespace tarvik::style_rows
