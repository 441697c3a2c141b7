#pragma once

#include "platform/base/enum_names.hpp"

namespace tarvik::engine {

enum class BlendMode {
  clear, src, dst, srcOver, dstOver, srcIn, dstIn, srcOut, dstOut, srcATop, dstATop, xorMode, plus,
  modulate, screen, overlay, darken, lighten, colorDodge, colorBurn, hardLight, softLight, difference,
  exclusion, multiply, hue, saturation, color, luminosity
};
enum class PaintingStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };
enum class TileMode { clamp, repeated, mirror, decal };
enum class FilterQuality { none, low, medium, high };
enum class PathFillType { nonZero, evenOdd };
enum class BlurStyle { normal, solid, outer, inner };
/// How content is clipped: not at all, with hard (aliased) edges, anti-aliased, or
/// anti-aliased through an offscreen layer.
enum class Clip { none, hardEdge, antiAlias, antiAliasWithSaveLayer };
enum class TextDirection { rtl, ltr };
enum class Axis { horizontal, vertical };
enum class VerticalDirection { up, down };
enum class Brightness { dark, light };

inline Axis flipAxis(Axis a) { return a == Axis::horizontal ? Axis::vertical : Axis::horizontal; }

}  // namespace tarvik::engine
