#include "engine/painting/image_loading.hpp"

#include "engine/painting/cairo_detail.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

namespace tarvik::engine {

class Image::Impl {
 public:
  explicit Impl(cairo_surface_t* s) : surface(s) {}
  ~Impl() { cairo_surface_destroy(surface); }
  cairo_surface_t* surface;
};

namespace detail {
cairo_surface_t* imageSurface(const Image& image) { return image.impl()->surface; }
Image imageFromSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  return Image(std::make_shared<const Image::Impl>(surface));
}
}  // namespace detail

Image Image::fromPixels(int width, int height, const std::uint32_t* argb, int stride) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    std::memcpy(dst + y * dstStride, reinterpret_cast<const unsigned char*>(argb) + y * stride, std::size_t(width) * 4);
  }
  cairo_surface_mark_dirty(s);
  return detail::imageFromSurface(s);
}

Image Image::filled(int width, int height, std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  detail::setSourceColor(cr, Color(argb));
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return detail::imageFromSurface(s);
}

int Image::width() const { return impl_ ? cairo_image_surface_get_width(impl_->surface) : 0; }
int Image::height() const { return impl_ ? cairo_image_surface_get_height(impl_->surface) : 0; }

std::uint32_t Image::pixel(int x, int y) const {
  if (!impl_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
}

const std::uint32_t* Image::premultipliedRow(int y) const {
  if (!impl_ || y < 0 || y >= height()) return nullptr;
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(impl_->surface));
}

std::vector<std::uint8_t> Image::encodePng() const {
  std::vector<std::uint8_t> out;
  if (!impl_) return out;
  cairo_surface_write_to_png_stream(
      impl_->surface,
      [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

namespace {

Image fromPixbuf(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const guchar* sp = src + y * srcStride;
    auto* dp = reinterpret_cast<std::uint32_t*>(dst + y * dstStride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t r = sp[0], g = sp[1], b = sp[2], a = channels == 4 ? sp[3] : 255;
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      dp[x] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
      sp += channels;
    }
  }
  cairo_surface_mark_dirty(s);
  return detail::imageFromSurface(s);
}

struct SizeRequest {
  int width = -1;
  int height = -1;
};

}  // namespace

Image decodeImageSync(const std::vector<std::uint8_t>& bytes, std::optional<Size> requested) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeRequest req;
  if (requested && requested->width > 0 && requested->height > 0) {
    req.width = int(std::lround(requested->width));
    req.height = int(std::lround(requested->height));
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                       auto* r = static_cast<SizeRequest*>(data);
                       if (w <= 0 || h <= 0) return;
                       const double scale = std::min(double(r->width) / w, double(r->height) / h);
                       if (scale < 1.0) {
                         gdk_pixbuf_loader_set_size(l, std::max(1, int(std::lround(w * scale))),
                                                    std::max(1, int(std::lround(h * scale))));
                       }
                     }),
                     &req);
  }
  const bool wrote = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, wrote ? &error : nullptr);
  if (!wrote || !closed) {
    std::string message = error ? error->message : "unknown image format";
    if (error) g_error_free(error);
    g_object_unref(loader);
    throw platform::FormatError("Cannot decode image: " + message);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // first frame of animations
  if (!pixbuf) {
    g_object_unref(loader);
    throw platform::FormatError("Cannot decode image: no pixels");
  }
  Image image = fromPixbuf(pixbuf);
  g_object_unref(loader);
  return image;
}

namespace {
std::atomic<int> gPendingDecodes{0};
struct PendingDecode {
  PendingDecode() { ++gPendingDecodes; }
  ~PendingDecode() { --gPendingDecodes; }
  PendingDecode(const PendingDecode&) = delete;
  PendingDecode& operator=(const PendingDecode&) = delete;
};
}  // namespace

int pendingImageDecodes() { return gPendingDecodes.load(); }

awaitable<Image> decodeImage(std::vector<std::uint8_t> bytes, std::optional<Size> requested) {
  PendingDecode pending;
  auto work = [bytes = std::move(bytes), requested] { return decodeImageSync(bytes, requested); };
  Image image = co_await platform::runOffLoop(std::move(work));
  co_return image;
}

awaitable<Image> loadImageFile(std::string path, std::optional<Size> requested) {
  struct Cache {
    std::map<std::pair<std::string, std::pair<double, double>>, Image> images;
  };
  static Cache cache;
  const auto key = std::make_pair(path, requested ? std::make_pair(requested->width, requested->height)
                                                  : std::make_pair(-1.0, -1.0));
  if (auto it = cache.images.find(key); it != cache.images.end()) co_return it->second;
  PendingDecode pending;
  auto work = [path, requested] {
    const std::string data = platform::readFileBytes(path, std::size_t(256) << 20);
    return decodeImageSync(std::vector<std::uint8_t>(data.begin(), data.end()), requested);
  };
  Image image = co_await platform::runOffLoop(std::move(work));
  if (cache.images.size() > 512) cache.images.clear();
  cache.images[key] = image;
  co_return image;
}

// --- SVG ---

class Svg::Impl {
 public:
  explicit Impl(RsvgHandle* h) : handle(h) {}
  ~Impl() { g_object_unref(handle); }
  RsvgHandle* handle;
  Size size;
  /// Names this document in the raster cache. Its address would not do: a document made
  /// after this one is freed may take the same address, and would show this one's pixels.
  std::uint64_t serial = nextSerial();

 private:
  // Documents are parsed on the loop and off it.
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
  }
};

Svg Svg::fromString(const std::string& text) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
  if (!handle) {
    std::string message = error ? error->message : "not an SVG document";
    if (error) g_error_free(error);
    throw platform::FormatError("Cannot parse SVG: " + message);
  }
  auto impl = std::make_shared<Impl>(handle);
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasW, hasH, hasViewBox;
    RsvgLength lw, lh;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (hasViewBox) {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  impl->size = {w, h};
  return Svg(impl);
}

Svg Svg::fromFile(const std::string& path) {
  return fromString(platform::readFileBytes(path, std::size_t(16) << 20));
}

Size Svg::intrinsicSize() const { return impl_ ? impl_->size : Size{}; }

namespace {
struct SvgRasterKey {
  std::uint64_t svg;
  int w, h;
  std::uint32_t tint;
  bool tinted;
  /// 0: as drawn; otherwise which quarter turn (or turned mirror) the pixels hold.
  int turn;
  auto operator<=>(const SvgRasterKey&) const = default;
};
struct SvgRasterCache {
  std::map<SvgRasterKey, std::pair<cairo_surface_t*, std::list<SvgRasterKey>::iterator>> map;
  std::list<SvgRasterKey> order;
  std::size_t bytes = 0;
  ~SvgRasterCache() {
    for (auto& [k, v] : map) cairo_surface_destroy(v.first);
  }
};
SvgRasterCache& svgCache() {
  static SvgRasterCache c;
  return c;
}

void renderSvgInto(cairo_t* cr, const Svg& svg, const Rect& dst, std::optional<Color> tint) {
  RsvgRectangle viewport{dst.left, dst.top, dst.width(), dst.height()};
  if (tint) cairo_push_group(cr);
  rsvg_handle_render_document(svg.impl()->handle, cr, &viewport, nullptr);
  if (tint) {
    cairo_set_operator(cr, CAIRO_OPERATOR_IN);
    detail::setSourceColor(cr, *tint);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
  }
}
}  // namespace

namespace {

/// How a quarter turn maps the unturned raster (u, v) of `w` × `h` pixels onto device
/// pixels: x follows ±v, y follows ±u, in a box of `h` × `w`.
struct QuarterTurn {
  int sx = 0, sy = 0;
  int code() const { return sx == 0 ? 0 : 1 + (sx > 0 ? 1 : 0) + (sy > 0 ? 2 : 0); }
};

/// The SVG's pixels at `w` × `h` device pixels (before any turn), tinted and turned, from
/// the cache or drawn now.
cairo_surface_t* cachedRaster(const Svg& svg, int w, int h, std::optional<Color> tint, QuarterTurn turn = {}) {
  auto& cache = svgCache();
  SvgRasterKey key{svg.impl()->serial, w, h, tint ? tint->value : 0, bool(tint), turn.code()};
  if (auto it = cache.map.find(key); it != cache.map.end()) {
    cache.order.splice(cache.order.begin(), cache.order, it->second.second);
    return it->second.first;
  }
  const bool turned = turn.code() != 0;
  cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, turned ? h : w, turned ? w : h);
  cairo_t* rc = cairo_create(raster);
  if (turned) {
    cairo_matrix_t t;
    cairo_matrix_init(&t, 0, turn.sy, turn.sx, 0, turn.sx < 0 ? h : 0, turn.sy < 0 ? w : 0);
    cairo_set_matrix(rc, &t);
  }
  renderSvgInto(rc, svg, Rect::fromLTWH(0, 0, w, h), tint);
  cairo_destroy(rc);
  cairo_surface_flush(raster);
  cache.order.push_front(key);
  cache.map.emplace(key, std::make_pair(raster, cache.order.begin()));
  cache.bytes += std::size_t(w) * h * 4;
  while (cache.bytes > (std::size_t(64) << 20) && cache.order.size() > 1) {
    auto last = cache.order.back();
    auto it = cache.map.find(last);
    cache.bytes -= std::size_t(cairo_image_surface_get_width(it->second.first)) *
                   cairo_image_surface_get_height(it->second.first) * 4;
    cairo_surface_destroy(it->second.first);
    cache.map.erase(it);
    cache.order.pop_back();
  }
  return raster;
}

/// Copies a cached raster to device pixels at (`x`, `y`), unscaled.
void blit(cairo_t* cr, cairo_surface_t* raster, double x, double y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, raster, x, y);
  cairo_rectangle(cr, x, y, cairo_image_surface_get_width(raster), cairo_image_surface_get_height(raster));
  cairo_fill(cr);
  cairo_restore(cr);
}

bool fits(int w, int h) { return w > 0 && h > 0 && w <= 4096 && h <= 4096; }

}  // namespace

void detail::paintSvg(const Svg& svg, cairo_t* cr, const Rect& dst, std::optional<Color> tint) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool axisAligned = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
  // A quarter turn (a chevron at rest, turned open) keeps the pixel grid: it is drawn
  // turned once and copied like an unturned one. Sines and cosines of right angles are
  // not exact.
  constexpr double kOffGrid = 1e-9;
  const bool quarterTurn = std::abs(m.xx) < kOffGrid && std::abs(m.yy) < kOffGrid && m.xy != 0 && m.yx != 0;
  if (quarterTurn) {
    // User x runs along device y (scale |yx|), user y along device x (scale |xy|).
    const int w = int(std::lround(dst.width() * std::abs(m.yx))), h = int(std::lround(dst.height() * std::abs(m.xy)));
    if (fits(w, h)) {
      const QuarterTurn turn{m.xy > 0 ? 1 : -1, m.yx > 0 ? 1 : -1};
      // The box's device corner nearest the origin.
      const double x = m.xy * dst.top + m.x0 - (turn.sx < 0 ? h : 0);
      const double y = m.yx * dst.left + m.y0 - (turn.sy < 0 ? w : 0);
      blit(cr, cachedRaster(svg, w, h, tint, turn), x, y);
      return;
    }
  }
  if (!axisAligned) {
    // Drawn as it is each time. A tint goes through a group as large as the clip (the
    // whole window, when nothing clips): bound it to `dst`'s device box in whole pixels,
    // so that a turned icon costs its own size.
    double xs[4] = {dst.left, dst.right, dst.left, dst.right};
    double ys[4] = {dst.top, dst.top, dst.bottom, dst.bottom};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    const double left = std::floor(*std::min_element(xs, xs + 4)), top = std::floor(*std::min_element(ys, ys + 4));
    const double right = std::ceil(*std::max_element(xs, xs + 4)), bottom = std::ceil(*std::max_element(ys, ys + 4));
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    renderSvgInto(cr, svg, dst, tint);
    cairo_restore(cr);
    return;
  }
  // Rasterize once at device size and reuse the pixels.
  const double dx = m.xx * dst.left + m.x0, dy = m.yy * dst.top + m.y0;
  const int w = int(std::lround(dst.width() * m.xx)), h = int(std::lround(dst.height() * m.yy));
  if (!fits(w, h)) {
    renderSvgInto(cr, svg, dst, tint);
    return;
  }
  blit(cr, cachedRaster(svg, w, h, tint), dx, dy);
}

}  // namespace tarvik::engine
