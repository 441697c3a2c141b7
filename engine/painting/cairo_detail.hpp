#pragma once

// Private to the painting library: Cairo types shared by its sources. Never include this
// from a header outside engine/painting.

#include "engine/painting/image.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/text_layout.hpp"

#include <cairo.h>

#include <array>
#include <limits>
#include <optional>

namespace tarvik::engine::detail {

/// The ARGB32 surface behind an image (owned by the image).
cairo_surface_t* imageSurface(const Image& image);
/// Takes ownership of an ARGB32 surface.
Image imageFromSurface(cairo_surface_t* surface);

/// Paints a paragraph; one of a single solid colour composites through its glyph coverage
/// kept from an earlier paint at the same place in the pixel grid.
void paintTextLayout(const TextLayout& layout, cairo_t* cr, Offset offset);
/// Paints a paragraph through the glyph renderer alone.
void paintTextLayoutGlyphs(const TextLayout& layout, cairo_t* cr, Offset offset);
/// Composites `colour` through the A8 `mask`, its top left at (`x`, `y`) in device pixels,
/// onto the current target as cairo_mask_surface would under the current clip, straight
/// with pixman. False, drawing nothing, when that would not give the same pixels: a target
/// that is not a 32-bit image on whole device pixels, or a clip other than rectangles of
/// whole pixels.
bool compositeThroughMask(cairo_t* cr, cairo_surface_t* mask, int x, int y, Color colour);
/// The pixels of an A8 mask, not owned: `width` × `height` from `data` are the mask, in rows
/// of `stride` bytes of an image `imageWidth` × `imageHeight` that holds them.
struct MaskPixels {
  unsigned char* data = nullptr;
  int width = 0, height = 0, stride = 0;
  int imageWidth = 0, imageHeight = 0;
};
bool compositeThroughMask(cairo_t* cr, const MaskPixels& mask, int x, int y, Color colour);
void paintSvg(const Svg& svg, cairo_t* cr, const Rect& dst, std::optional<Color> tint);

/// Blurs an ARGB32 or A8 image surface in place (approximately Gaussian, three box passes
/// per axis). Pixels outside the surface count as transparent (decal) or as the nearest
/// edge pixel (clamp). Only the columns from `keepLeft` up to `keepRight` need to come out
/// right: the others may be left blurred along one axis only.
void blurSurface(cairo_surface_t* surface, double sigmaX, double sigmaY, bool clampEdges = false, int keepLeft = 0,
                 int keepRight = std::numeric_limits<int>::max());
/// Fills `dst` from `src` through the projective map `h` (row-major 3 × 3, from a pixel
/// centre of `dst` to a position in `src`), with bilinear filtering; what maps outside
/// `src` or behind the eye stays transparent. `src` is at most 8192 pixels on a side.
void projectBilinear(cairo_surface_t* src, cairo_surface_t* dst, const std::array<double, 9>& h);
/// Applies a colour matrix to every pixel of an ARGB32 surface.
void applyColorMatrix(cairo_surface_t* surface, const ColorMatrix& matrix);
void applyColorFilter(cairo_surface_t* surface, const ColorFilter& filter);

cairo_operator_t toCairoOperator(BlendMode mode);
void setSourceColor(cairo_t* cr, Color color);

}  // namespace tarvik::engine::detail
