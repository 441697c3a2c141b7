#include "engine/painting/rasterizer.hpp"

#include "engine/painting/cairo_detail.hpp"
#include "engine/painting/text_layout.hpp"
#include "platform/base/hash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <numbers>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tarvik::engine {

using namespace detail;

// --- RasterSurface ---

namespace {
cairo_surface_t* S(void* p) { return static_cast<cairo_surface_t*>(p); }
}  // namespace

RasterSurface::RasterSurface(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height))) {}
RasterSurface::~RasterSurface() { cairo_surface_destroy(S(surface_)); }
int RasterSurface::width() const { return cairo_image_surface_get_width(S(surface_)); }
int RasterSurface::height() const { return cairo_image_surface_get_height(S(surface_)); }

void RasterSurface::clear(Color color, std::optional<Rect> area) {
  cairo_t* cr = cairo_create(S(surface_));
  if (area) {
    const Rect r = area->roundOut();
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setSourceColor(cr, color);
  cairo_paint(cr);
  cairo_destroy(cr);
}

Image RasterSurface::snapshot(std::optional<Rect> area) const {
  const Rect r = area ? area->roundOut().intersect(Rect::fromLTWH(0, 0, width(), height()))
                      : Rect::fromLTWH(0, 0, width(), height());
  const int w = std::max(1, int(r.width())), h = std::max(1, int(r.height()));
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, S(surface_), -r.left, -r.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return imageFromSurface(copy);
}

std::uint32_t RasterSurface::pixel(int x, int y) const {
  cairo_surface_flush(S(surface_));
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  const unsigned char* data = cairo_image_surface_get_data(S(surface_));
  const std::uint32_t p =
      *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(S(surface_)) + x * 4);
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
}

std::vector<std::uint8_t> RasterSurface::encodePng() const {
  std::vector<std::uint8_t> out;
  cairo_surface_flush(S(surface_));
  cairo_surface_write_to_png_stream(
      S(surface_),
      [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// --- masks for shadows ---

namespace {

struct MaskKey {
  std::size_t hash;
  /// Everything the mask depends on, compared on a hash match so that two shapes never
  /// share a mask by a collision (empty where the hash covers few, fixed fields).
  std::vector<double> exact;
  bool operator==(const MaskKey&) const = default;
};
struct MaskKeyHash {
  std::size_t operator()(const MaskKey& k) const { return k.hash; }
};

/// Blurred masks (A8) and rasterized sweep gradients (ARGB32) by what they were made from,
/// the least recently used dropped first once they hold more than 64 MiB.
class MaskCache {
 public:
  ~MaskCache() {
    for (auto& [k, v] : map_) cairo_surface_destroy(v.surface);
  }
  cairo_surface_t* find(const MaskKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.pos);
    return it->second.surface;
  }
  /// Takes ownership of `s`, which stays valid at least until the next `put`.
  void put(const MaskKey& key, cairo_surface_t* s) {
    order_.push_front(key);
    map_[key] = Entry{s, order_.begin()};
    bytes_ += bytesOf(s);
    while (bytes_ > kMaxBytes && order_.size() > 1) {
      auto it = map_.find(order_.back());
      bytes_ -= bytesOf(it->second.surface);
      cairo_surface_destroy(it->second.surface);
      map_.erase(it);
      order_.pop_back();
    }
  }

 private:
  static std::size_t bytesOf(cairo_surface_t* s) {
    return std::size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s);
  }
  static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
  struct Entry {
    cairo_surface_t* surface;
    std::list<MaskKey>::iterator pos;
  };
  std::list<MaskKey> order_;
  std::unordered_map<MaskKey, Entry, MaskKeyHash> map_;
  std::size_t bytes_ = 0;
};

MaskCache& maskCache() {
  static MaskCache cache;
  return cache;
}

std::uint64_t blurredMaskRuns = 0;
std::uint64_t roundedRectMaskRuns = 0;

/// Larger blurred masks (4 MiB) are not kept: they are made for the clip's reach only.
constexpr double kMaxKeptMaskPixels = 2048.0 * 2048.0;
/// Larger rasterized sweep gradients (4 MiB) are not kept.
constexpr double kMaxKeptSweepPixels = 1024.0 * 1024.0;

/// A context that draws nothing, for reading back the device path and stroke state a
/// shape would be rasterized with.
cairo_t* probeContext() {
  struct Probe {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Probe() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  static Probe probe;
  return probe.cr;
}

/// The key of the mask that filling or stroking `mc`'s current path gives: the path in the
/// mask's pixels (as Cairo holds it, so equal keys rasterize equally), the fill rule or the
/// stroke's state, the linear part of the matrix, the blur and the mask's size. None when
/// a value is not a number, as such a key would never match itself.
std::optional<MaskKey> blurredMaskKey(cairo_t* mc, bool stroke, double sigma, int width, int height) {
  std::vector<double> k;
  cairo_matrix_t m;
  cairo_get_matrix(mc, &m);
  k.insert(k.end(), {3, double(width), double(height), sigma, m.xx, m.yx, m.xy, m.yy});
  if (stroke) {
    const int dashes = cairo_get_dash_count(mc);
    k.insert(k.end(), {1, cairo_get_line_width(mc), double(cairo_get_line_cap(mc)), double(cairo_get_line_join(mc)),
                       cairo_get_miter_limit(mc), double(dashes)});
    if (dashes > 0) {
      std::vector<double> pattern(std::size_t(dashes), 0.0);
      double offset = 0;
      cairo_get_dash(mc, pattern.data(), &offset);
      k.insert(k.end(), pattern.begin(), pattern.end());
      k.push_back(offset);
    }
  } else {
    k.insert(k.end(), {0, double(cairo_get_fill_rule(mc))});
  }
  cairo_identity_matrix(mc);
  cairo_path_t* path = cairo_copy_path(mc);
  cairo_set_matrix(mc, &m);
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& head = path->data[i];
    k.push_back(double(head.header.type));
    for (int j = 1; j < head.header.length; ++j) k.insert(k.end(), {path->data[i + j].point.x, path->data[i + j].point.y});
  }
  cairo_path_destroy(path);
  if (std::any_of(k.begin(), k.end(), [](double v) { return std::isnan(v); })) return std::nullopt;
  return MaskKey{platform::hashOf(k), std::move(k)};
}

/// Replaces the current path with `p`'s segments (quadratics raised to cubics).
void tracePath(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  const auto& verbs = p.verbs();
  const auto& pts = p.points();
  std::size_t i = 0;
  for (auto v : verbs) {
    switch (v) {
      case Path::Verb::move: cairo_move_to(cr, pts[i].dx, pts[i].dy); ++i; break;
      case Path::Verb::line: cairo_line_to(cr, pts[i].dx, pts[i].dy); ++i; break;
      case Path::Verb::quad: {
        double x0, y0;
        if (cairo_has_current_point(cr)) {
          cairo_get_current_point(cr, &x0, &y0);
        } else {
          x0 = pts[i].dx;
          y0 = pts[i].dy;
        }
        const Offset c = pts[i], e = pts[i + 1];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (c.dx - x0), y0 + 2.0 / 3 * (c.dy - y0), e.dx + 2.0 / 3 * (c.dx - e.dx),
                       e.dy + 2.0 / 3 * (c.dy - e.dy), e.dx, e.dy);
        i += 2;
        break;
      }
      case Path::Verb::cubic:
        cairo_curve_to(cr, pts[i].dx, pts[i].dy, pts[i + 1].dx, pts[i + 1].dy, pts[i + 2].dx, pts[i + 2].dy);
        i += 3;
        break;
      case Path::Verb::close: cairo_close_path(cr); break;
    }
  }
}

void addPath(cairo_t* cr, const Path& p) {
  tracePath(cr, p);
  cairo_set_fill_rule(cr, p.fillType() == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void addRRectPath(cairo_t* cr, const RRect& rr) {
  Path p;
  p.addRRect(rr);
  tracePath(cr, p);
}

void addRect(cairo_t* cr, const Rect& r) {
  cairo_new_path(cr);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
}

cairo_extend_t toExtend(TileMode t) {
  switch (t) {
    case TileMode::clamp: return CAIRO_EXTEND_PAD;
    case TileMode::repeated: return CAIRO_EXTEND_REPEAT;
    case TileMode::mirror: return CAIRO_EXTEND_REFLECT;
    case TileMode::decal: return CAIRO_EXTEND_NONE;
  }
  return CAIRO_EXTEND_PAD;
}

void addStops(cairo_pattern_t* p, const Shader& s) {
  const auto stops = s.resolvedStops();
  for (std::size_t i = 0; i < s.colors.size(); ++i) {
    const Color c = s.colors[i];
    cairo_pattern_add_color_stop_rgba(p, std::clamp(stops[i], 0.0, 1.0), c.red() / 255.0, c.green() / 255.0,
                                      c.blue() / 255.0, c.alpha() / 255.0);
  }
}

double tileT(double t, TileMode mode, bool& transparent) {
  transparent = false;
  switch (mode) {
    case TileMode::clamp: return std::clamp(t, 0.0, 1.0);
    case TileMode::repeated: return t - std::floor(t);
    case TileMode::mirror: {
      const double f = std::fmod(std::abs(t), 2.0);
      return f > 1 ? 2 - f : f;
    }
    case TileMode::decal:
      if (t < 0 || t > 1) transparent = true;
      return std::clamp(t, 0.0, 1.0);
  }
  return t;
}

cairo_pattern_t* sweepPattern(const Shader& s, const Rect& bounds) {
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  const Offset c = s.from;
  double radius = 1;
  for (Offset corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
    radius = std::max(radius, (corner - c).distance());
  radius += 2;
  const double span = s.endAngle - s.startAngle;
  constexpr double tau = 2 * std::numbers::pi;
  // Split points: every stop angle, the start and end angles, and at most π/16 apart.
  std::vector<double> cuts;
  for (double st : s.resolvedStops()) cuts.push_back(s.startAngle + st * span);
  cuts.push_back(s.startAngle);
  cuts.push_back(s.endAngle);
  std::vector<double> angles;
  for (double a : cuts) {
    double n = std::fmod(a, tau);
    if (n < 0) n += tau;
    angles.push_back(n);
  }
  angles.push_back(0);
  angles.push_back(tau);
  std::sort(angles.begin(), angles.end());
  std::vector<double> all;
  for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
    const double a0 = angles[i], a1 = angles[i + 1];
    if (a1 - a0 < 1e-9) continue;
    const int n = std::max(1, int(std::ceil((a1 - a0) / (std::numbers::pi / 16))));
    for (int k = 0; k < n; ++k) all.push_back(a0 + (a1 - a0) * k / n);
  }
  all.push_back(tau);
  auto colorAt = [&](double angle, bool endSide) {
    // Evaluate just inside the patch so discontinuities (repeat, decal) fall on edges.
    const double eps = 1e-7;
    double a = angle + (endSide ? -eps : eps);
    double t = span != 0 ? (a - s.startAngle) / span : 0;
    // Angles wrap around the circle: choose the representative nearest the range.
    while (t > 1 && span > 0 && (a - tau - s.startAngle) / span >= 0) {
      a -= tau;
      t = (a - s.startAngle) / span;
    }
    while (t < 0 && span > 0 && (a + tau - s.startAngle) / span <= 1) {
      a += tau;
      t = (a - s.startAngle) / span;
    }
    bool transparent = false;
    t = tileT(t, s.tileMode, transparent);
    return transparent ? Color::transparent() : s.colorAt(t);
  };
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const double a0 = all[i], a1 = all[i + 1];
    const Color c0 = colorAt(a0, false), c1 = colorAt(a1, true);
    const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4);
    const Offset p0{c.dx + radius * std::cos(a0), c.dy + radius * std::sin(a0)};
    const Offset p3{c.dx + radius * std::cos(a1), c.dy + radius * std::sin(a1)};
    const Offset d0{-std::sin(a0), std::cos(a0)}, d1{-std::sin(a1), std::cos(a1)};
    const Offset p1 = p0 + d0 * (k * radius), p2 = p3 - d1 * (k * radius);
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, c.dx, c.dy);
    cairo_mesh_pattern_line_to(mesh, p0.dx, p0.dy);
    cairo_mesh_pattern_curve_to(mesh, p1.dx, p1.dy, p2.dx, p2.dy, p3.dx, p3.dy);
    cairo_mesh_pattern_line_to(mesh, c.dx, c.dy);
    auto set = [&](int corner, Color col) {
      cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, col.red() / 255.0, col.green() / 255.0,
                                               col.blue() / 255.0, col.alpha() / 255.0);
    };
    set(0, c0);
    set(1, c0);
    set(2, c1);
    set(3, c1);
    cairo_mesh_pattern_end_patch(mesh);
  }
  return mesh;
}

cairo_pattern_t* shaderPattern(const Shader& s, const Rect& bounds) {
  cairo_pattern_t* p = nullptr;
  switch (s.kind) {
    case Shader::Kind::linear:
      p = cairo_pattern_create_linear(s.from.dx, s.from.dy, s.to.dx, s.to.dy);
      addStops(p, s);
      cairo_pattern_set_extend(p, toExtend(s.tileMode));
      break;
    case Shader::Kind::radial: {
      const Offset f = s.focal.value_or(s.from);
      p = cairo_pattern_create_radial(f.dx, f.dy, s.focal ? s.focalRadius : 0, s.from.dx, s.from.dy, s.radius);
      addStops(p, s);
      cairo_pattern_set_extend(p, toExtend(s.tileMode));
      break;
    }
    case Shader::Kind::sweep: {
      Rect b = bounds;
      if (s.transform) {
        if (auto inv = s.transform->inverted()) b = inv->transformRect(bounds);
      }
      p = sweepPattern(s, b);
      break;
    }
  }
  if (s.transform && s.transform->isAffine2D()) {
    const auto a = s.transform->toAffine2D();
    cairo_matrix_t m{a[0], a[1], a[2], a[3], a[4], a[5]};
    if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) cairo_pattern_set_matrix(p, &m);
  }
  return p;
}

bool isUnbounded(cairo_operator_t op) {
  switch (op) {
    case CAIRO_OPERATOR_CLEAR:
    case CAIRO_OPERATOR_SOURCE:
    case CAIRO_OPERATOR_IN:
    case CAIRO_OPERATOR_OUT:
    case CAIRO_OPERATOR_DEST_IN:
    case CAIRO_OPERATOR_DEST_ATOP: return true;
    default: return false;
  }
}

Color filteredColor(Color c, const std::optional<ColorFilter>& f) {
  if (!f) return c;
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(one);
  setSourceColor(cr, c);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  applyColorFilter(one, *f);
  const std::uint32_t p = *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(one));
  cairo_surface_destroy(one);
  const std::uint32_t a = p >> 24;
  if (a == 0) return Color::transparent();
  auto un = [a](std::uint32_t v) { return int(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
  return Color::fromARGB(int(a), un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff));
}

/// The map of the drawing plane alone: `m` with the z row and column of the identity. Its
/// inverse sends a device point to the point of the plane (z = 0) drawn there. The inverse
/// of the whole 4 × 4 matrix does not whenever z feeds x, y or w (a plane turned in depth):
/// it keeps device z = 0, which lies off the plane.
Matrix4 planeMapOf(const Matrix4& m) {
  Matrix4 p = m;
  for (int i = 0; i < 4; ++i) {
    p.setEntry(2, i, i == 2 ? 1 : 0);
    p.setEntry(i, 2, i == 2 ? 1 : 0);
  }
  return p;
}


Rect deviceRectOf(cairo_t* cr, const Rect& r) {
  double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.top, x2 = r.left, y2 = r.bottom, x3 = r.right, y3 = r.bottom;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_user_to_device(cr, &x2, &y2);
  cairo_user_to_device(cr, &x3, &y3);
  return Rect::fromLTRB(std::min({x0, x1, x2, x3}), std::min({y0, y1, y2, y3}), std::max({x0, x1, x2, x3}),
                        std::max({y0, y1, y2, y3}));
}

}  // namespace

// --- kept rasters of pictures ---

namespace {

/// Whether a picture can be drawn through a raster of its own, and whether that pays.
/// Drawing the raster over the destination equals drawing the ops one by one when every
/// op at the picture's top level composites over what lies below (inside a layer anything
/// goes) and no transform has perspective. It pays for pictures that open layers: each
/// replay allocates, fills and composites every layer again, a kept raster is one blend.
struct PictureTraits {
  bool composable = true;
  bool opensLayers = false;
};

void readTraits(const Picture::Data& data, PictureTraits& traits, int layersOpen = 0) {
  // One entry per open save: whether it opened a layer.
  std::vector<bool> saves;
  for (const DrawOp& operation : data.ops) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, op::Save>) {
            saves.push_back(false);
          } else if constexpr (std::is_same_v<T, op::SaveLayer>) {
            if (layersOpen == 0 && o.blendMode != BlendMode::srcOver) traits.composable = false;
            traits.opensLayers = true;
            saves.push_back(true);
            ++layersOpen;
          } else if constexpr (std::is_same_v<T, op::Restore>) {
            if (saves.empty()) return;
            if (saves.back()) --layersOpen;
            saves.pop_back();
          } else if constexpr (std::is_same_v<T, op::Transform>) {
            if (!o.matrix.isAffine2D()) traits.composable = false;
          } else if constexpr (std::is_same_v<T, op::DrawPicture>) {
            if (o.matrix && !o.matrix->isAffine2D()) traits.composable = false;
            if (o.picture) readTraits(*o.picture.data(), traits, layersOpen);
          } else if constexpr (requires { o.paint.blendMode; }) {
            if (layersOpen == 0 && o.paint.blendMode != BlendMode::srcOver) traits.composable = false;
          }
        },
        operation);
  }
}

/// Up to a megapixel, which takes in the glass surface of a multi-line text field: a key
/// redraws a strip of it, and blending that strip from the raster costs a fraction of
/// replaying its fill, sheen and blurred inner shadows there. Larger pictures are replayed
/// op by op: a raster of theirs would cost more to make and hold than replaying the part
/// a damage region needs.
constexpr double kMaxKeptPicturePixels = 1024.0 * 1024.0;

/// Rasters of pictures by the picture and the transform they were drawn with: its linear
/// part and the fraction of a pixel of its translation, so that a picture moved by whole
/// device pixels reuses its raster. The least recently used go first once they hold more
/// than 16 MiB. Each entry holds its picture, so that its address names no other picture.
class PictureRasterCache {
 public:
  struct Key {
    const Picture::Data* picture;
    std::array<double, 6> transform;
    bool operator==(const Key&) const = default;
  };
  struct Raster {
    std::unique_ptr<RasterSurface> pixels;
    /// Where pixel (0, 0) goes, in device pixels less the translation's whole pixels.
    Offset origin;
  };
  const Raster* find(const Key& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.pos);
    return &it->second.raster;
  }
  const Raster& put(const Key& key, Picture picture, Raster raster) {
    order_.push_front(key);
    pixels_ += pixelsOf(raster);
    map_[key] = Entry{std::move(picture), std::move(raster), order_.begin()};
    while (pixels_ > kMaxPixels && order_.size() > 1) {
      auto it = map_.find(order_.back());
      pixels_ -= pixelsOf(it->second.raster);
      map_.erase(it);
      order_.pop_back();
    }
    return map_.at(key).raster;
  }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      const auto& m = k.transform;
      return platform::hashOf(reinterpret_cast<std::uintptr_t>(k.picture), m[0], m[1], m[2], m[3], m[4], m[5]);
    }
  };
  struct Entry {
    Picture picture;
    Raster raster;
    std::list<Key>::iterator pos;
  };
  static std::size_t pixelsOf(const Raster& r) { return std::size_t(r.pixels->width()) * r.pixels->height(); }
  static constexpr std::size_t kMaxPixels = std::size_t(4) << 20;
  std::list<Key> order_;
  std::unordered_map<Key, Entry, KeyHash> map_;
  std::size_t pixels_ = 0;
};

std::uint64_t pictureRasterRuns = 0;

PictureRasterCache& pictureRasters() {
  static PictureRasterCache cache;
  return cache;
}

}  // namespace

// --- fills held back until something else is drawn ---

namespace {

/// `boxes` less `cut`: the parts of each box outside it (whole pixels stay whole).
void subtractBox(std::vector<Rect>& boxes, const Rect& cut) {
  std::vector<Rect> out;
  out.reserve(boxes.size() + 4);
  for (const Rect& b : boxes) {
    if (!b.overlaps(cut)) {
      out.push_back(b);
      continue;
    }
    const Rect mid = b.intersect(cut);
    if (b.top < mid.top) out.push_back(Rect::fromLTRB(b.left, b.top, b.right, mid.top));
    if (mid.bottom < b.bottom) out.push_back(Rect::fromLTRB(b.left, mid.bottom, b.right, b.bottom));
    if (b.left < mid.left) out.push_back(Rect::fromLTRB(b.left, mid.top, mid.left, mid.bottom));
    if (mid.right < b.right) out.push_back(Rect::fromLTRB(mid.right, mid.top, b.right, mid.bottom));
  }
  boxes = std::move(out);
}

/// A coordinate that Cairo's fixed point (1/256 of a pixel) rounds to a whole pixel.
std::optional<double> wholePixel(double v) {
  const double r = std::round(v);
  if (!(std::abs(v - r) < 1.0 / 1024)) return std::nullopt;
  return r;
}

/// The linear part of an affine map that only scales each axis by a positive factor.
bool isAxisAligned(const std::array<double, 6>& a) { return a[1] == 0 && a[2] == 0 && a[0] > 0 && a[3] > 0; }

/// A solid fill that gives every pixel it fully covers the same colour, whatever lay
/// under it: opaque source-over, or source.
bool isSolidFill(const Paint& p) {
  if (p.style != PaintingStyle::fill || p.shader || p.maskFilter || p.colorFilter) return false;
  return p.blendMode == BlendMode::src || (p.blendMode == BlendMode::srcOver && p.color.isOpaque());
}

}  // namespace

// --- Rasterizer ---

struct Rasterizer::Impl {
  struct Frame {
    enum class Kind { save, layer, projective } kind = Kind::save;
    op::SaveLayer layer;
    // projective scopes
    cairo_t* parent = nullptr;
    cairo_surface_t* offscreen = nullptr;
    Matrix4 full;  // local -> parent device
    Rect local;
    double scale = 1;
    double warpScale = 1;  // share of the device resolution the projection runs at
    int filterDepth = 0;
  };
  cairo_t* cr = nullptr;
  std::vector<Frame> frames;
  std::vector<Matrix4> matrices{Matrix4()};
  int filterDepth = 0;
  /// False while making a kept raster: what it draws is kept as part of it.
  bool keepPictures = true;

  /// A fill of whole device pixels held back: the background, or a solid rectangle drawn
  /// straight onto the target. `boxes` shrink as opaque fills drawn later cover them.
  struct HeldFill {
    std::vector<Rect> boxes;
    Color color;
    cairo_operator_t op;
    bool replaces;  // fills by painting with the operator inside the boxes, as a clear does
  };
  static constexpr std::size_t kMaxHeldPieces = 8;
  bool holdFills = false;
  std::vector<HeldFill> held;

  /// Whether drawing now lands on the target itself, not on a layer or an offscreen scope.
  bool drawsOnTarget() const {
    return filterDepth == 0 &&
           std::all_of(frames.begin(), frames.end(), [](const Frame& f) { return f.kind == Frame::Kind::save; });
  }

  /// The clip as one box of whole device pixels (empty when nothing is left of it); none
  /// when it has other shapes or anti-aliased edges.
  std::optional<Rect> clipBox() const {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    std::optional<Rect> box;
    if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1) {
      box = Rect{};
      if (list->num_rectangles == 1) {
        const auto& r = list->rectangles[0];
        box = Rect::fromLTWH(r.x, r.y, r.width, r.height);
      }
    }
    cairo_rectangle_list_destroy(list);
    return box;
  }

  /// The device pixels a solid rectangle or rounded rectangle fully covers: for a rounded
  /// one, its middle less the corners' reach, across and down.
  std::vector<Rect> coveredPixels(const DrawOp& operation) const {
    const auto a = matrices.back().toAffine2D();
    if (!isAxisAligned(a)) return {};
    auto device = [&](const Rect& r) {
      return Rect::fromLTRB(r.left * a[0] + a[4], r.top * a[3] + a[5], r.right * a[0] + a[4], r.bottom * a[3] + a[5]);
    };
    auto inward = [](const Rect& r) {
      return Rect::fromLTRB(std::ceil(r.left), std::ceil(r.top), std::floor(r.right), std::floor(r.bottom));
    };
    std::vector<Rect> out;
    if (const auto* d = std::get_if<op::DrawRect>(&operation)) {
      const Rect r = inward(device(d->rect));
      if (!r.isEmpty()) out.push_back(r);
    } else if (const auto* d = std::get_if<op::DrawRRect>(&operation)) {
      const RRect& rr = d->rrect;
      for (const Radius& c : {rr.topLeft, rr.topRight, rr.bottomRight, rr.bottomLeft}) {
        if (!(c.x >= 0 && c.y >= 0)) return {};
      }
      const double top = std::max(rr.topLeft.y, rr.topRight.y), bottom = std::max(rr.bottomLeft.y, rr.bottomRight.y);
      const double left = std::max(rr.topLeft.x, rr.bottomLeft.x), right = std::max(rr.topRight.x, rr.bottomRight.x);
      const Rect& b = rr.rect;
      const Rect across = inward(device(Rect::fromLTRB(b.left, b.top + top, b.right, b.bottom - bottom)));
      const Rect down = inward(device(Rect::fromLTRB(b.left + left, b.top, b.right - right, b.bottom)));
      if (!across.isEmpty()) out.push_back(across);
      if (!down.isEmpty()) {
        std::vector<Rect> rest{down};
        if (!across.isEmpty()) subtractBox(rest, across);
        out.insert(out.end(), rest.begin(), rest.end());
      }
    }
    return out;
  }

  /// Holds `operation` back when it is a solid fill of whole pixels onto the target, and
  /// takes what an opaque fill covers out of the fills held so far. True when the
  /// operation is held (or draws nothing); otherwise what is held is drawn first.
  bool holdOrFlush(const DrawOp& operation) {
    const Paint* paint = nullptr;
    if (const auto* d = std::get_if<op::DrawRect>(&operation)) paint = &d->paint;
    if (const auto* d = std::get_if<op::DrawRRect>(&operation)) paint = &d->paint;
    if (paint && isSolidFill(*paint) && drawsOnTarget()) {
      if (const auto box = clipBox()) {
        if (box->isEmpty()) return true;
        for (const Rect& covered : coveredPixels(operation)) {
          const Rect cut = covered.intersect(*box);
          if (cut.isEmpty()) continue;
          for (auto& h : held) {
            // Filling a pixel that is covered later changes nothing: a fill that would
            // split into many pieces is left whole, as drawing it is cheaper then.
            std::vector<Rect> rest = h.boxes;
            subtractBox(rest, cut);
            if (rest.empty() || rest.size() <= kMaxHeldPieces) h.boxes = std::move(rest);
          }
        }
        std::erase_if(held, [](const HeldFill& h) { return h.boxes.empty(); });
        if (const auto* d = std::get_if<op::DrawRect>(&operation)) {
          const auto a = matrices.back().toAffine2D();
          if (isAxisAligned(a)) {
            const auto l = wholePixel(d->rect.left * a[0] + a[4]), t = wholePixel(d->rect.top * a[3] + a[5]);
            const auto r = wholePixel(d->rect.right * a[0] + a[4]), b = wholePixel(d->rect.bottom * a[3] + a[5]);
            if (l && t && r && b) {
              const Rect area = Rect::fromLTRB(*l, *t, *r, *b).intersect(*box);
              if (area.isEmpty()) return true;
              const bool replaces = isUnbounded(toCairoOperator(paint->blendMode));
              held.push_back({{area}, paint->color, toCairoOperator(paint->blendMode), replaces});
              return true;
            }
          }
        }
      }
    }
    flushHeld();
    return false;
  }

  void flushHeld() {
    if (held.empty()) return;
    for (const HeldFill& h : held) {
      cairo_save(cr);
      // The boxes lie inside the clip the fill was held under.
      cairo_reset_clip(cr);
      cairo_identity_matrix(cr);
      cairo_new_path(cr);
      for (const Rect& b : h.boxes) cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
      setSourceColor(cr, h.color);
      cairo_set_operator(cr, h.op);
      if (h.replaces) {
        cairo_clip(cr);
        cairo_paint(cr);
      } else {
        cairo_fill(cr);
      }
      cairo_restore(cr);
    }
    held.clear();
  }

  void syncMatrix() {
    const auto a = matrices.back().toAffine2D();
    cairo_matrix_t m{a[0], a[1], a[2], a[3], a[4], a[5]};
    cairo_set_matrix(cr, &m);
  }

  Rect clipDevice() const {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    return Rect::fromLTRB(x0, y0, x1, y1);
  }

  /// `withShader` false leaves a shader's source to the caller.
  void applySource(const Paint& paint, const Rect& bounds, bool withShader = true) {
    if (paint.shader) {
      if (withShader) setShaderSource(*paint.shader, bounds);
    } else {
      setSourceColor(cr, filteredColor(paint.color, paint.colorFilter));
    }
    cairo_set_operator(cr, toCairoOperator(paint.blendMode));
    cairo_set_antialias(cr, paint.isAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  }

  void setShaderSource(const Shader& shader, const Rect& bounds) {
    cairo_pattern_t* p = shaderPattern(shader, bounds);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
  }

  void applyStroke(const Paint& paint) {
    double w = paint.strokeWidth;
    if (w <= 0) {
      double dx = 1, dy = 0;
      cairo_device_to_user_distance(cr, &dx, &dy);
      w = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, paint.strokeCap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                           : paint.strokeCap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, paint.strokeJoin == StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : paint.strokeJoin == StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, paint.strokeMiterLimit);
    if (!paint.dashes.empty()) {
      cairo_set_dash(cr, paint.dashes.data(), int(paint.dashes.size()), paint.dashOffset);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }

  /// Fills a small rounded rectangle of one solid colour through its kept coverage; false
  /// when the fill is not such (a shader, filter, other blend mode, rotation, or larger
  /// than 128 pixels a side), to be drawn as a path.
  bool fillSmallRRect(const Paint& paint, const RRect& rrect) {
    if (paint.style != PaintingStyle::fill || paint.shader || paint.maskFilter || paint.colorFilter ||
        paint.blendMode != BlendMode::srcOver || !paint.isAntiAlias) {
      return false;
    }
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    const std::array<double, 6> a{device.xx, device.yx, device.xy, device.yy, device.x0, device.y0};
    if (!isAxisAligned(a)) return false;
    const Rect& r = rrect.rect;
    const double width = r.width() * a[0], height = r.height() * a[3];
    if (!(width > 0 && height > 0 && width <= 128 && height <= 128)) return false;
    if (paint.color.isTransparent()) return true;
    const double x = r.left * a[0] + a[4], y = r.top * a[3] + a[5];
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double wholeX = std::floor(x), wholeY = std::floor(y);
    // The coverage of a small rounded rectangle is kept by its size, radii, the device
    // scale and the fraction of a pixel its corner falls at: Cairo spends some
    // microseconds turning the corners' arcs into spans at every fill, more than the pixels
    // of a badge cost, and the same shape moved by whole pixels covers the same.
    std::vector<double> k{5,
                          r.width(),
                          r.height(),
                          rrect.topLeft.x,
                          rrect.topLeft.y,
                          rrect.topRight.x,
                          rrect.topRight.y,
                          rrect.bottomRight.x,
                          rrect.bottomRight.y,
                          rrect.bottomLeft.x,
                          rrect.bottomLeft.y,
                          a[0],
                          a[3],
                          x - wholeX,
                          y - wholeY};
    if (std::any_of(k.begin(), k.end(), [](double v) { return std::isnan(v); })) return false;
    const MaskKey key{platform::hashOf(k), std::move(k)};
    cairo_surface_t* mask = maskCache().find(key);
    if (!mask) {
      ++roundedRectMaskRuns;
      // One pixel of room on each side for anti-aliasing.
      const int w = int(std::ceil(x - wholeX + width)) + 2, h = int(std::ceil(y - wholeY + height)) + 2;
      mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      cairo_t* mc = cairo_create(mask);
      cairo_matrix_t m{a[0], 0, 0, a[3], x - wholeX + 1, y - wholeY + 1};
      cairo_set_matrix(mc, &m);
      addRRectPath(mc, rrect.shift(Offset{-r.left, -r.top}));
      cairo_fill(mc);
      cairo_destroy(mc);
      cairo_surface_flush(mask);
      maskCache().put(key, mask);
    }
    flushHeld();
    const int left = int(wholeX) - 1, top = int(wholeY) - 1;
    if (!compositeThroughMask(cr, mask, left, top, paint.color)) {
      cairo_save(cr);
      cairo_identity_matrix(cr);
      setSourceColor(cr, paint.color);
      cairo_mask_surface(cr, mask, left, top);
      cairo_restore(cr);
    }
    return true;
  }

  /// Fills or strokes the current path with the paint (path set by `addShape`).
  template <class AddShape>
  void shape(const Paint& paint, const Rect& bounds, AddShape addShape) {
    const bool stroke = paint.style == PaintingStyle::stroke;
    if (paint.maskFilter && paint.maskFilter->sigma > 0) {
      blurredShape(paint, bounds, addShape);
      return;
    }
    const bool sweep = paint.shader && paint.shader->kind == Shader::Kind::sweep;
    cairo_save(cr);
    applySource(paint, bounds, !sweep);
    const cairo_operator_t op = toCairoOperator(paint.blendMode);
    addShape(cr);
    if (stroke) applyStroke(paint);
    if (sweep) useKeptSweep(*paint.shader, bounds, stroke);
    if (stroke) {
      if (isUnbounded(op)) {
        double x0, y0, x1, y1;
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr));
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_stroke(cr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        cairo_set_source(cr, source);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(source);
      } else {
        cairo_stroke(cr);
      }
    } else if (isUnbounded(op)) {
      cairo_clip(cr);
      cairo_paint(cr);
    } else {
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }

  /// Sets a sweep gradient as the source for the current path. Cairo rasterizes its mesh at
  /// every paint, so the mesh is rasterized once over the path's device area and kept.
  void useKeptSweep(const Shader& shader, const Rect& bounds, bool stroke) {
    double x0, y0, x1, y1;
    if (stroke) {
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    } else {
      cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    }
    const Rect area = deviceRectOf(cr, Rect::fromLTRB(x0, y0, x1, y1)).roundOut().inflate(1);
    if (!(area.width() * area.height() <= kMaxKeptSweepPixels) || area.isEmpty()) {
      setShaderSource(shader, bounds);
      return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The mesh in the image's pixels: the shader, the bounds it was made for, and the
    // matrix relative to the image's origin.
    std::vector<double> k{4,           area.width(), area.height(), m.xx,        m.yx,          m.xy,
                          m.yy,        m.x0 - area.left, m.y0 - area.top, bounds.left, bounds.top, bounds.right,
                          bounds.bottom, shader.from.dx, shader.from.dy, shader.startAngle, shader.endAngle,
                          double(shader.tileMode), double(shader.colors.size())};
    for (Color c : shader.colors) k.push_back(double(c.value));
    k.push_back(double(shader.stops.size()));
    k.insert(k.end(), shader.stops.begin(), shader.stops.end());
    if (shader.transform) k.insert(k.end(), shader.transform->storage().begin(), shader.transform->storage().end());
    if (std::any_of(k.begin(), k.end(), [](double v) { return std::isnan(v); })) {
      setShaderSource(shader, bounds);
      return;
    }
    const MaskKey key{platform::hashOf(k), std::move(k)};
    cairo_surface_t* image = maskCache().find(key);
    if (!image) {
      image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(area.width()), int(area.height()));
      cairo_t* ic = cairo_create(image);
      cairo_matrix_t im = m;
      im.x0 -= area.left;
      im.y0 -= area.top;
      cairo_set_matrix(ic, &im);
      cairo_pattern_t* mesh = shaderPattern(shader, bounds);
      cairo_set_source(ic, mesh);
      cairo_pattern_destroy(mesh);
      cairo_set_operator(ic, CAIRO_OPERATOR_SOURCE);
      cairo_paint(ic);
      cairo_destroy(ic);
      maskCache().put(key, image);
    }
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, image, area.left, area.top);
    cairo_set_matrix(cr, &m);
  }

  class PictureReplay;

  /// Draws a small picture that opens layers from a raster kept for its transform. False,
  /// drawing nothing, for a picture that is replayed op by op.
  bool drawKeptIfSmall(const Picture& picture) {
    const Matrix4& m = matrices.back();
    const Rect device = m.isAffine2D() ? deviceRectOf(cr, picture.bounds()) : Rect{};
    return !device.isEmpty() && device.width() * device.height() <= kMaxKeptPicturePixels &&
           device.overlaps(clipDevice()) && drawKept(picture, device);
  }

  /// Draws `picture` from a kept raster, made now if none is kept for its transform.
  /// False, drawing nothing, for a picture that must be replayed op by op.
  bool drawKept(const Picture& picture, const Rect& device) {
    const auto a = matrices.back().toAffine2D();
    const double wholeX = std::floor(a[4]), wholeY = std::floor(a[5]);
    const PictureRasterCache::Key key{picture.data(), {a[0], a[1], a[2], a[3], a[4] - wholeX, a[5] - wholeY}};
    if (std::any_of(key.transform.begin(), key.transform.end(), [](double v) { return !std::isfinite(v); })) {
      return false;
    }
    const PictureRasterCache::Raster* kept = pictureRasters().find(key);
    if (!kept) {
      PictureTraits traits;
      readTraits(*picture.data(), traits);
      if (!traits.composable || !traits.opensLayers) return false;
      const Rect area = device.shift({-wholeX, -wholeY}).roundOut();
      ++pictureRasterRuns;
      auto pixels = std::make_unique<RasterSurface>(int(area.width()), int(area.height()));
      {
        Rasterizer maker(*pixels);
        maker.impl_->keepPictures = false;
        maker.transform(Matrix4::translationValues(-area.left - wholeX, -area.top - wholeY) * matrices.back());
        maker.drawPicture(picture);
      }
      kept = &pictureRasters().put(key, picture, {std::move(pixels), area.topLeft()});
    }
    flushHeld();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, S(kept->pixels->nativeSurface()), kept->origin.dx + wholeX, kept->origin.dy + wholeY);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
  }

  template <class AddShape>
  void blurredShape(const Paint& paint, const Rect& bounds, AddShape addShape) {
    const double sigma = paint.maskFilter->sigma;
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    const double scale = std::hypot(sx, sy);
    const double ds = sigma * scale;
    const Rect whole = deviceRectOf(cr, bounds.inflate(3 * sigma + 2)).roundOut();
    Rect dev = whole.intersect(clipDevice().roundOut().inflate(3 * ds + 2));
    if (dev.isEmpty()) return;
    // The mask covers the whole shape, whatever the clip, so that a repaint of any damage
    // region reuses it, as does the shape moved by whole pixels. A shape too large to keep
    // gets a mask for the clip's reach only, made afresh each time.
    const bool keep = whole.width() * whole.height() <= kMaxKeptMaskPixels;
    if (keep) dev = whole;
    const int w = int(dev.width()), h = int(dev.height());
    const bool stroke = paint.style == PaintingStyle::stroke;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 -= dev.left;
    m.y0 -= dev.top;
    auto trace = [&](cairo_t* mc) {
      cairo_set_matrix(mc, &m);
      addShape(mc);
      if (stroke) {
        std::swap(cr, mc);
        applyStroke(paint);
        std::swap(cr, mc);
      }
    };
    std::optional<MaskKey> key;
    cairo_surface_t* mask = nullptr;
    if (keep) {
      cairo_t* probe = probeContext();
      cairo_save(probe);
      trace(probe);
      key = blurredMaskKey(probe, stroke, ds, w, h);
      cairo_new_path(probe);
      cairo_restore(probe);
      if (key) mask = maskCache().find(*key);
    }
    if (!mask) {
      ++blurredMaskRuns;
      mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      cairo_t* mc = cairo_create(mask);
      trace(mc);
      if (stroke) {
        cairo_stroke(mc);
      } else {
        cairo_fill(mc);
      }
      cairo_destroy(mc);
      blurSurface(mask, ds, ds);
      if (key) maskCache().put(*key, mask);
    }
    cairo_save(cr);
    applySource(paint, bounds);
    cairo_identity_matrix(cr);
    // The source pattern was set in user space; re-set solid colours in device space.
    if (!paint.shader) setSourceColor(cr, filteredColor(paint.color, paint.colorFilter));
    cairo_mask_surface(cr, mask, dev.left, dev.top);
    cairo_restore(cr);
    if (!key) cairo_surface_destroy(mask);
  }

  void drawShadow(const RRect& box, const ShadowSpec& s) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool axis = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    if (!axis) {
      // Rare: shadows under rotation are drawn without the mask cache.
      if (s.inset) {
        cairo_save(cr);
        addRRectPath(cr, box);
        cairo_clip(cr);
        Paint fill = Paint::fill(s.color);
        cairo_push_group(cr);
        shape(fill, box.rect, [&](cairo_t* c) { addRRectPath(c, box); });
        Paint cut = Paint::fill(Color::black());
        cut.blendMode = BlendMode::dstOut;
        if (s.sigma > 0) cut.maskFilter = MaskFilter::blur(BlurStyle::normal, s.sigma);
        const RRect hole = box.shift(s.offset).deflate(s.spread);
        shape(cut, hole.rect, [&](cairo_t* c) { addRRectPath(c, hole); });
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
      } else {
        Paint p = Paint::fill(s.color);
        if (s.sigma > 0) p.maskFilter = MaskFilter::blur(BlurStyle::normal, s.sigma);
        const RRect shape = box.shift(s.offset).inflate(s.spread);
        this->shape(p, shape.rect, [&](cairo_t* c) { addRRectPath(c, shape); });
      }
      return;
    }
    const double kx = m.xx, ky = m.yy;
    const double sigma = s.sigma * std::max(kx, ky);
    auto dev = [&](const RRect& r) {
      RRect d = r;
      d.rect = Rect::fromLTRB(r.rect.left * kx + m.x0, r.rect.top * ky + m.y0, r.rect.right * kx + m.x0,
                              r.rect.bottom * ky + m.y0);
      d.topLeft = {r.topLeft.x * kx, r.topLeft.y * ky};
      d.topRight = {r.topRight.x * kx, r.topRight.y * ky};
      d.bottomRight = {r.bottomRight.x * kx, r.bottomRight.y * ky};
      d.bottomLeft = {r.bottomLeft.x * kx, r.bottomLeft.y * ky};
      return d;
    };
    auto q = [](double v) { return std::round(v * 4) / 4; };
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setSourceColor(cr, s.color);
    if (!s.inset) {
      const RRect shapeDev = dev(box.shift(s.offset).inflate(s.spread));
      if (shapeDev.isEmpty()) {
        cairo_restore(cr);
        return;
      }
      const double margin = std::ceil(3 * sigma) + 1;
      const double fx = shapeDev.rect.left - std::floor(shapeDev.rect.left);
      const double fy = shapeDev.rect.top - std::floor(shapeDev.rect.top);
      const RRect local = shapeDev.shift({-shapeDev.rect.left + margin + q(fx), -shapeDev.rect.top + margin + q(fy)});
      const MaskKey key{platform::hashOf(1, local, q(sigma)), {}};
      cairo_surface_t* mask = maskCache().find(key);
      if (!mask) {
        const int w = int(std::ceil(local.rect.right + margin)), h = int(std::ceil(local.rect.bottom + margin));
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, w), std::max(1, h));
        cairo_t* mc = cairo_create(mask);
        addRRectPath(mc, local);
        cairo_fill(mc);
        cairo_destroy(mc);
        blurSurface(mask, sigma, sigma);
        maskCache().put(key, mask);
      }
      if (!s.occluded.isEmpty()) {
        // Skip the part the box's opaque fill covers next (whole device pixels only).
        const Rect o = Rect::fromLTRB(std::ceil(s.occluded.left * kx + m.x0), std::ceil(s.occluded.top * ky + m.y0),
                                      std::floor(s.occluded.right * kx + m.x0), std::floor(s.occluded.bottom * ky + m.y0));
        if (!o.isEmpty()) {
          const double mx = std::floor(shapeDev.rect.left) - margin, my = std::floor(shapeDev.rect.top) - margin;
          cairo_new_path(cr);
          cairo_rectangle(cr, mx, my, cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask));
          cairo_rectangle(cr, o.right, o.top, -o.width(), o.height());
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
          cairo_clip(cr);
        }
      }
      cairo_mask_surface(cr, mask, std::floor(shapeDev.rect.left) - margin, std::floor(shapeDev.rect.top) - margin);
    } else {
      const RRect outer = dev(box);
      const RRect hole = dev(box.shift(s.offset).deflate(s.spread));
      const Rect area = outer.rect.roundOut();
      if (area.isEmpty()) {
        cairo_restore(cr);
        return;
      }
      const MaskKey key{platform::hashOf(2, outer.shift({-area.left, -area.top}), hole.shift({-area.left, -area.top}),
                                         q(sigma)),
                        {}};
      cairo_surface_t* mask = maskCache().find(key);
      if (!mask) {
        const int w = int(area.width()), h = int(area.height());
        const double margin = std::ceil(3 * sigma) + 1;
        cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_A8, w + 2 * int(margin), h + 2 * int(margin));
        cairo_t* mc = cairo_create(cut);
        addRRectPath(mc, hole.shift({-area.left + margin, -area.top + margin}));
        cairo_fill(mc);
        cairo_destroy(mc);
        blurSurface(cut, sigma, sigma);
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_surface_flush(mask);
        unsigned char* md = cairo_image_surface_get_data(mask);
        const int ms = cairo_image_surface_get_stride(mask);
        const unsigned char* cd = cairo_image_surface_get_data(cut);
        const int cs = cairo_image_surface_get_stride(cut);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) md[y * ms + x] = 255 - cd[(y + int(margin)) * cs + x + int(margin)];
        cairo_surface_mark_dirty(mask);
        cairo_surface_destroy(cut);
        maskCache().put(key, mask);
      }
      addRRectPath(cr, outer);
      cairo_clip(cr);
      cairo_mask_surface(cr, mask, area.left, area.top);
    }
    cairo_restore(cr);
  }

  void drawImageRect(const op::DrawImageRect& d) {
    cairo_save(cr);
    addRect(cr, d.dst);
    cairo_clip(cr);
    const double xx = d.src.width() / d.dst.width(), yy = d.src.height() / d.dst.height();
    cairo_surface_t* surface = imageSurface(d.image);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    cairo_matrix_init(&m, xx, 0, 0, yy, d.src.left - d.dst.left * xx, d.src.top - d.dst.top * yy);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    switch (d.paint.filterQuality) {
      case FilterQuality::none: cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST); break;
      case FilterQuality::low: cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR); break;
      case FilterQuality::medium: cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD); break;
      case FilterQuality::high: cairo_pattern_set_filter(p, CAIRO_FILTER_BEST); break;
    }
    cairo_set_operator(cr, toCairoOperator(d.paint.blendMode));
    if (d.paint.colorFilter) cairo_push_group(cr);
    cairo_set_source(cr, p);
    cairo_paint_with_alpha(cr, d.paint.colorFilter ? 1.0 : d.paint.color.opacity());
    if (d.paint.colorFilter) {
      cairo_pattern_t* group = cairo_pop_group(cr);
      cairo_surface_t* gs = nullptr;
      cairo_pattern_get_surface(group, &gs);
      applyColorFilter(gs, *d.paint.colorFilter);
      cairo_set_source(cr, group);
      cairo_paint_with_alpha(cr, d.paint.color.opacity());
      cairo_pattern_destroy(group);
    }
    cairo_pattern_destroy(p);
    cairo_restore(cr);
  }
};

Rasterizer::Rasterizer(RasterSurface& target, std::optional<Rect> clip, std::optional<Color> background)
    : impl_(std::make_unique<Impl>()) {
  impl_->cr = cairo_create(S(target.nativeSurface()));
  const Rect whole = Rect::fromLTWH(0, 0, target.width(), target.height());
  Rect area = whole;
  if (clip) {
    const Rect r = clip->roundOut();
    cairo_rectangle(impl_->cr, r.left, r.top, r.width(), r.height());
    cairo_clip(impl_->cr);
    area = r.intersect(whole);
  }
  if (background) {
    impl_->holdFills = true;
    if (!area.isEmpty()) impl_->held.push_back({{area}, *background, CAIRO_OPERATOR_SOURCE, true});
  }
}

Rasterizer::~Rasterizer() {
  restoreToCount(0);
  impl_->flushHeld();
  cairo_destroy(impl_->cr);
}

int Rasterizer::saveCount() const { return int(impl_->frames.size()); }

void Rasterizer::restoreToCount(int count) {
  while (int(impl_->frames.size()) > std::max(0, count)) restore();
}

void Rasterizer::save() {
  cairo_save(impl_->cr);
  impl_->frames.push_back({});
  impl_->matrices.push_back(impl_->matrices.back());
}

void Rasterizer::saveLayer(const op::SaveLayer& layer) {
  auto& I = *impl_;
  I.flushHeld();
  cairo_save(I.cr);
  if (layer.bounds) {
    addRect(I.cr, *layer.bounds);
    if (!layer.imageFilter) cairo_clip(I.cr);
    cairo_new_path(I.cr);
  }
  cairo_push_group(I.cr);
  Impl::Frame f;
  f.kind = Impl::Frame::Kind::layer;
  f.layer = layer;
  I.frames.push_back(f);
  I.matrices.push_back(I.matrices.back());
  if (layer.imageFilter && layer.imageFilter->hasBlur()) ++I.filterDepth;
}

void Rasterizer::restore() {
  auto& I = *impl_;
  if (I.frames.empty()) return;
  Impl::Frame f = I.frames.back();
  I.frames.pop_back();
  I.matrices.pop_back();
  switch (f.kind) {
    case Impl::Frame::Kind::save: cairo_restore(I.cr); break;
    case Impl::Frame::Kind::layer: {
      cairo_pattern_t* group = cairo_pop_group(I.cr);
      cairo_surface_t* gs = nullptr;
      cairo_pattern_get_surface(group, &gs);
      if (f.layer.imageFilter) {
        if (f.layer.imageFilter->hasBlur()) {
          blurSurface(gs, f.layer.imageFilter->sigmaX * 1.0, f.layer.imageFilter->sigmaY * 1.0);
          --I.filterDepth;
        }
        if (f.layer.imageFilter->colorMatrix) applyColorMatrix(gs, *f.layer.imageFilter->colorMatrix);
      }
      if (f.layer.colorFilter) applyColorFilter(gs, *f.layer.colorFilter);
      cairo_set_source(I.cr, group);
      cairo_set_operator(I.cr, toCairoOperator(f.layer.blendMode));
      cairo_paint_with_alpha(I.cr, std::clamp(f.layer.opacity, 0.0, 1.0));
      cairo_pattern_destroy(group);
      cairo_restore(I.cr);
      break;
    }
    case Impl::Frame::Kind::projective: {
      cairo_destroy(I.cr);
      I.cr = f.parent;
      I.filterDepth = f.filterDepth;
      cairo_surface_t* src = f.offscreen;
      cairo_surface_flush(src);
      // Offscreen pixel -> parent device: full * (scale back to the local plane).
      Matrix4 toLocal = Matrix4::translationValues(f.local.left, f.local.top);
      toLocal.scale(1 / f.scale, 1 / f.scale);
      const Matrix4 map = f.full * toLocal;
      const Rect dev = f.full.transformRect(f.local).intersect(I.clipDevice()).roundOut();
      auto inv = planeMapOf(map).inverted();
      if (!dev.isEmpty() && inv && dev.width() < 16384 && dev.height() < 16384) {
        const double k = f.warpScale;
        const int w = int(std::ceil(dev.width() * k)), h = int(std::ceil(dev.height() * k));
        cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // A pixel of `tmp` covers 1 / k device pixels from the corner of `dev`.
        Matrix4 destToSrc = *inv * Matrix4::translationValues(dev.left, dev.top);
        if (k != 1) destToSrc.scale(1 / k, 1 / k);
        cairo_surface_flush(tmp);
        detail::projectBilinear(src, tmp, destToSrc.toProjective3x3());
        cairo_surface_mark_dirty(tmp);
        cairo_save(I.cr);
        cairo_identity_matrix(I.cr);
        if (k != 1) {
          cairo_translate(I.cr, dev.left, dev.top);
          cairo_scale(I.cr, 1 / k, 1 / k);
          cairo_set_source_surface(I.cr, tmp, 0, 0);
          cairo_pattern_set_filter(cairo_get_source(I.cr), CAIRO_FILTER_BILINEAR);
        } else {
          cairo_set_source_surface(I.cr, tmp, dev.left, dev.top);
        }
        cairo_paint(I.cr);
        cairo_restore(I.cr);
        cairo_surface_destroy(tmp);
      }
      cairo_surface_destroy(src);
      cairo_restore(I.cr);
      break;
    }
  }
}

void Rasterizer::transform(const Matrix4& m, std::optional<Rect> localBounds, double resolution) {
  auto& I = *impl_;
  if (m.isIdentity()) return;
  if (m.isAffine2D()) {
    I.matrices.back() = I.matrices.back() * m;
    I.syncMatrix();
    return;
  }
  // Perspective: open a scope drawn offscreen until the matching restore. The scope
  // replaces the innermost save frame (a transform is always inside one), so that the
  // restore meant for that frame closes the scope and nothing stays open after it.
  I.flushHeld();
  const Matrix4 full = I.matrices.back() * m;
  Rect local = localBounds.value_or(Rect{});
  if (local.isEmpty()) {
    // Without bounds, use what of the plane maps into the clip.
    const Rect clip = I.clipDevice();
    auto inv = planeMapOf(full).inverted();
    if (!inv) return;
    local = inv->transformRect(clip);
  }
  local = local.intersect(Rect::fromLTRB(-8192, -8192, 8192, 8192));
  double scale = std::clamp(full.maxScaleFactor(), 0.05, 4.0);
  // Content capped below what the matrix magnifies to is also warped at that share of the
  // device's resolution and scaled up as it is drawn: it holds no finer detail.
  double warpScale = 1;
  if (resolution > 0 && resolution < scale) {
    warpScale = std::clamp(resolution / scale, 0.25, 1.0);
    scale = std::max(resolution, 0.05);
  }
  const int w = std::clamp(int(std::ceil(local.width() * scale)), 1, 8192);
  const int h = std::clamp(int(std::ceil(local.height() * scale)), 1, 8192);
  Impl::Frame f;
  f.kind = Impl::Frame::Kind::projective;
  f.parent = I.cr;
  f.offscreen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  f.full = full;
  f.local = local;
  f.scale = scale;
  f.warpScale = warpScale;
  f.filterDepth = I.filterDepth;
  if (!I.frames.empty() && I.frames.back().kind == Impl::Frame::Kind::save) {
    // The save's own cairo_save is the one the scope's restore undoes.
    I.frames.pop_back();
    I.matrices.pop_back();
  } else {
    cairo_save(I.cr);
  }
  I.cr = cairo_create(f.offscreen);
  I.frames.push_back(f);
  Matrix4 base = Matrix4::diagonal3Values(scale, scale);
  base.translate(-local.left, -local.top);
  I.matrices.push_back(base);
  I.syncMatrix();
  // Inside the scope no culling: device bounds no longer match.
  ++I.filterDepth;
}

void Rasterizer::clipRect(const Rect& r, ClipOp clipOp, bool aa) {
  auto* cr = impl_->cr;
  cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (clipOp == ClipOp::difference) {
    cairo_new_path(cr);
    cairo_rectangle(cr, -1e6, -1e6, 2e6, 2e6);
    cairo_rectangle(cr, r.right, r.top, -r.width(), r.height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  } else {
    addRect(cr, r);
  }
  cairo_clip(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void Rasterizer::clipRRect(const RRect& rr, bool aa) {
  auto* cr = impl_->cr;
  cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  addRRectPath(cr, rr);
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void Rasterizer::clipPath(const Path& p, bool aa) {
  auto* cr = impl_->cr;
  cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  addPath(cr, p);
  cairo_clip(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

struct BackdropCache::Entry {
  Rect clip;  // device pixels the image was made for
  Rect read;
  Offset at;  // where the image goes, in device pixels
  ImageFilter filter;
  double sx = 0, sy = 0;
  std::vector<std::uint8_t> input;  // the pixels read, rows packed
  cairo_surface_t* output = nullptr;
  ~Entry() {
    if (output) cairo_surface_destroy(output);
  }
};

BackdropCache::BackdropCache() = default;
BackdropCache::~BackdropCache() = default;

bool BackdropCache::holds(const Rect& clip, const ImageFilter& filter, double scale) const {
  return entry_ && entry_->clip == clip && entry_->filter == filter && entry_->sx == filter.sigmaX * scale &&
         entry_->sy == filter.sigmaY * scale;
}

namespace {

std::vector<std::uint8_t> packedPixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const std::size_t row = std::size_t(w) * 4;
  std::vector<std::uint8_t> out(row * std::size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(out.data() + row * std::size_t(y), data + std::ptrdiff_t(y) * stride, row);
  return out;
}

}  // namespace

void Rasterizer::backdropFilter(const ImageFilter& filter, BlendMode blendMode, BackdropCache* cache,
                                bool reuseImage) {
  auto& I = *impl_;
  I.flushHeld();
  const cairo_operator_t op = blendMode == BlendMode::srcOver ? CAIRO_OPERATOR_SOURCE : toCairoOperator(blendMode);
  if (reuseImage && cache && cache->entry_) {
    const auto& e = *cache->entry_;
    cairo_save(I.cr);
    cairo_identity_matrix(I.cr);
    cairo_set_source_surface(I.cr, e.output, e.at.dx, e.at.dy);
    cairo_set_operator(I.cr, op);
    cairo_paint(I.cr);
    cairo_restore(I.cr);
    return;
  }
  cairo_surface_t* target = cairo_get_group_target(I.cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
  cairo_surface_flush(target);
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  const Rect clip = I.clipDevice().roundOut();
  const double sigmaScale = std::max(1e-6, I.matrices.back().maxScaleFactor());
  const double sx = filter.sigmaX * sigmaScale, sy = filter.sigmaY * sigmaScale;
  const double margin = std::ceil(3 * std::max(sx, sy));
  // Read a margin around the clip so the blur sees the neighbourhood, in target pixels.
  const Rect read = clip.inflate(margin).shift({ox, oy}).intersect(Rect::fromLTWH(0, 0, tw, th));
  if (read.isEmpty() || clip.isEmpty()) return;
  const int w = int(read.width()), h = int(read.height());
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cc = cairo_create(copy);
  cairo_set_source_surface(cc, target, -read.left, -read.top);
  cairo_set_operator(cc, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cc);
  cairo_destroy(cc);
  // The same pixels under the same filter give the same image: reuse the last one.
  BackdropCache::Entry* entry = cache ? cache->entry_.get() : nullptr;
  std::vector<std::uint8_t> input;
  if (cache) input = packedPixels(copy);
  // The image is right only inside the clip it was made for.
  if (entry && entry->clip == clip && entry->read == read && entry->filter == filter && entry->sx == sx &&
      entry->sy == sy && entry->input == input) {
    cairo_surface_destroy(copy);
    copy = cairo_surface_reference(entry->output);
  } else {
    // Only the columns under the clip are drawn.
    if (filter.hasBlur()) {
      blurSurface(copy, sx, sy, true, int(clip.left + ox - read.left), int(clip.right + ox - read.left));
    }
    if (filter.colorMatrix) applyColorMatrix(copy, *filter.colorMatrix);
    if (cache) {
      ++cache->filterRuns_;
      auto fresh = std::make_unique<BackdropCache::Entry>();
      fresh->clip = clip;
      fresh->read = read;
      fresh->at = {read.left - ox, read.top - oy};
      fresh->filter = filter;
      fresh->sx = sx;
      fresh->sy = sy;
      fresh->input = std::move(input);
      fresh->output = cairo_surface_reference(copy);
      cache->entry_ = std::move(fresh);
    }
  }
  cairo_save(I.cr);
  cairo_identity_matrix(I.cr);
  cairo_set_source_surface(I.cr, copy, read.left - ox, read.top - oy);
  cairo_set_operator(I.cr, op);
  cairo_paint(I.cr);
  cairo_restore(I.cr);
  cairo_surface_destroy(copy);
}

std::uint64_t blurredShapeMaskRuns() { return blurredMaskRuns; }
std::uint64_t roundedRectMaskRunsSoFar() { return roundedRectMaskRuns; }
std::uint64_t keptPictureRasterRuns() { return pictureRasterRuns; }

Rect Rasterizer::deviceClipBounds() const { return impl_->clipDevice(); }
const Matrix4& Rasterizer::matrix() const { return impl_->matrices.back(); }

void Rasterizer::draw(const DrawOp& operation) {
  auto& I = *impl_;
  if (I.holdFills) {
    const bool drawsPixels = !std::holds_alternative<op::Save>(operation) &&
                             !std::holds_alternative<op::SaveLayer>(operation) &&
                             !std::holds_alternative<op::Restore>(operation) &&
                             !std::holds_alternative<op::Transform>(operation) &&
                             !std::holds_alternative<op::ClipRect>(operation) &&
                             !std::holds_alternative<op::ClipRRect>(operation) &&
                             !std::holds_alternative<op::ClipPath>(operation) &&
                             !std::holds_alternative<op::DrawPicture>(operation);
    if (drawsPixels && I.holdOrFlush(operation)) return;
  }
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, op::Save>) {
          save();
        } else if constexpr (std::is_same_v<T, op::SaveLayer>) {
          saveLayer(o);
        } else if constexpr (std::is_same_v<T, op::Restore>) {
          restore();
        } else if constexpr (std::is_same_v<T, op::Transform>) {
          transform(o.matrix);
        } else if constexpr (std::is_same_v<T, op::ClipRect>) {
          clipRect(o.rect, o.clipOp, o.antiAlias);
        } else if constexpr (std::is_same_v<T, op::ClipRRect>) {
          clipRRect(o.rrect, o.antiAlias);
        } else if constexpr (std::is_same_v<T, op::ClipPath>) {
          clipPath(o.path, o.antiAlias);
        } else if constexpr (std::is_same_v<T, op::DrawPaint>) {
          cairo_save(I.cr);
          I.applySource(o.paint, I.clipDevice());
          cairo_paint(I.cr);
          cairo_restore(I.cr);
        } else if constexpr (std::is_same_v<T, op::DrawRect>) {
          I.shape(o.paint, o.rect, [&](cairo_t* c) { addRect(c, o.rect); });
        } else if constexpr (std::is_same_v<T, op::DrawRRect>) {
          if (!I.fillSmallRRect(o.paint, o.rrect)) {
            I.shape(o.paint, o.rrect.rect, [&](cairo_t* c) { addRRectPath(c, o.rrect); });
          }
        } else if constexpr (std::is_same_v<T, op::DrawDRRect>) {
          I.shape(o.paint, o.outer.rect, [&](cairo_t* c) {
            addRRectPath(c, o.outer);
            Path inner;
            inner.addRRect(o.inner);
            cairo_path_t* keep = cairo_copy_path(c);
            addPath(c, inner);
            cairo_append_path(c, keep);
            cairo_path_destroy(keep);
            cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
          });
        } else if constexpr (std::is_same_v<T, op::DrawOval>) {
          Path p;
          p.addOval(o.rect);
          I.shape(o.paint, o.rect, [&](cairo_t* c) { addPath(c, p); });
        } else if constexpr (std::is_same_v<T, op::DrawPath>) {
          I.shape(o.paint, o.path.getBounds(), [&](cairo_t* c) { addPath(c, o.path); });
        } else if constexpr (std::is_same_v<T, op::DrawLine>) {
          Paint p = o.paint;
          p.style = PaintingStyle::stroke;
          I.shape(p, Rect::fromPoints(o.p1, o.p2), [&](cairo_t* c) {
            cairo_new_path(c);
            cairo_move_to(c, o.p1.dx, o.p1.dy);
            cairo_line_to(c, o.p2.dx, o.p2.dy);
          });
        } else if constexpr (std::is_same_v<T, op::DrawImageRect>) {
          I.drawImageRect(o);
        } else if constexpr (std::is_same_v<T, op::DrawText>) {
          paintTextLayout(*o.layout, I.cr, o.offset);
        } else if constexpr (std::is_same_v<T, op::DrawShadow>) {
          I.drawShadow(o.box, o.shadow);
        } else if constexpr (std::is_same_v<T, op::DrawSvg>) {
          paintSvg(o.svg, I.cr, o.dst, o.tint);
        } else if constexpr (std::is_same_v<T, op::DrawPicture>) {
          if (o.matrix) {
            save();
            transform(*o.matrix, o.picture.bounds(), o.resolution);
            drawPicture(o.picture);
            restore();
          } else {
            drawPicture(o.picture);
          }
        }
      },
      operation);
}

// Saves, clips and transforms are applied only when a draw inside them is drawn: a scope
// whose draws all fall outside the clip (the damage, mostly) costs nothing. A draw is
// culled by the clips applied so far, which hold the pending ones; one that passes is
// tested again once they are applied, so that exactly the draws outside the full clip
// are left out (a draw outside its bounds still changes pixels under some blend modes).
class Rasterizer::Impl::PictureReplay {
 public:
  PictureReplay(Rasterizer& rasterizer, Impl& impl, const Picture::Data& data)
      : rasterizer_(rasterizer),
        impl_(impl),
        data_(data),
        base_(rasterizer.saveCount()),
        m0_(impl.matrices.back()),
        clip_(impl.clipDevice()) {}

  void run() {
    for (std::size_t i = 0; i < data_.ops.size(); ++i) {
      const auto& operation = data_.ops[i];
      if (std::holds_alternative<op::Save>(operation)) {
        pending_.push_back(i);
        ++pendingSaves_;
        continue;
      }
      if (std::holds_alternative<op::Transform>(operation) || isClip(operation)) {
        pending_.push_back(i);
        clipsPending_ = clipsPending_ || isClip(operation);
        continue;
      }
      if (std::holds_alternative<op::Restore>(operation)) {
        restore(operation);
        continue;
      }
      if (culled(i)) continue;
      applyPending(pending_.size());
      rasterizer_.draw(operation);
      if (std::holds_alternative<op::SaveLayer>(operation)) clipValid_ = false;
    }
    finish();
  }

 private:
  static bool isClip(const DrawOp& o) {
    return std::holds_alternative<op::ClipRect>(o) || std::holds_alternative<op::ClipRRect>(o) ||
           std::holds_alternative<op::ClipPath>(o);
  }

  void recount() {
    pendingSaves_ = 0;
    clipsPending_ = false;
    for (std::size_t k : pending_) {
      pendingSaves_ += std::holds_alternative<op::Save>(data_.ops[k]);
      clipsPending_ = clipsPending_ || isClip(data_.ops[k]);
    }
  }

  void applyPending(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) rasterizer_.draw(data_.ops[pending_[k]]);
    if (count > 0) clipValid_ = false;
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
    recount();
  }

  bool outsideClip(const Rect& bounds) {
    if (!clipValid_) {
      clip_ = impl_.clipDevice();
      clipValid_ = true;
    }
    // Op bounds already include the picture's own transforms; the matrix at the
    // picture's start maps them to the device.
    return !m0_.transformRect(bounds).overlaps(clip_);
  }

  void restore(const DrawOp& operation) {
    if (pendingSaves_ > 0) {
      // The innermost open save was never applied: it goes with what followed it.
      while (!std::holds_alternative<op::Save>(data_.ops[pending_.back()])) pending_.pop_back();
      pending_.pop_back();
      recount();
      return;
    }
    if (rasterizer_.saveCount() > base_) {
      // What is pending lies inside the applied save this restore undoes.
      pending_.clear();
      recount();
    } else {
      applyPending(pending_.size());
    }
    rasterizer_.draw(operation);
    clipValid_ = false;
  }

  /// Whether draw `i` falls outside the clip, with the pending clips applied if need be.
  bool culled(std::size_t i) {
    if (std::holds_alternative<op::SaveLayer>(data_.ops[i]) || impl_.filterDepth != 0) return false;
    const Rect& b = data_.opBounds[i];
    if (b.isEmpty()) return false;
    if (outsideClip(b)) return true;
    if (clipsPending_) {
      applyPending(pending_.size());
      if (outsideClip(b)) return true;
    }
    return false;
  }

  // Clips and transforms the picture leaves open outside any save of its own stay, as
  // when they are applied as they come; those inside its saves end with them.
  void finish() {
    if (rasterizer_.saveCount() == base_) {
      std::size_t topLevel = 0;
      while (topLevel < pending_.size() && !std::holds_alternative<op::Save>(data_.ops[pending_[topLevel]])) {
        ++topLevel;
      }
      applyPending(topLevel);
    }
    rasterizer_.restoreToCount(base_);
  }

  Rasterizer& rasterizer_;
  Impl& impl_;
  const Picture::Data& data_;
  const int base_;
  const Matrix4 m0_;
  Rect clip_;
  bool clipValid_ = true;
  std::vector<std::size_t> pending_;
  int pendingSaves_ = 0;
  bool clipsPending_ = false;
};

void Rasterizer::drawPicture(const Picture& picture) {
  if (!picture) return;
  auto& I = *impl_;
  if (I.keepPictures && I.drawKeptIfSmall(picture)) return;
  Impl::PictureReplay(*this, I, *picture.data()).run();
}

}  // namespace tarvik::engine
