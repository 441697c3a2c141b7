#include "app/views/preview/tarvik_preview_measurements.hpp"

#include "app/views/preview/tarvik_preview_geometry.hpp"

#include "app/design/core/component/contracts/mockup/mockup_measurement_geometry.hpp"

#include "engine/painting/picture.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/rendering/proxy_box.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvik::views {

namespace {

bool previewFullDisplay(const MockupViewport& v) {
  const MockupRect w = v.window();
  return w.left == 0 && w.top == 0 && w.width == v.width() && w.height == v.height();
}

/// The viewport whose capture carries the measurements for `v`.
MockupViewport previewReference(const MockupViewport& v) {
  if (v.capture) return v;
  if (v.measuredFold) return *v.measuredFold;
  if (v.profile->kind != MockupDeviceKind::foldable || !previewFullDisplay(v)) return v;
  const MockupCondition& want = v.condition;
  std::optional<MockupViewport> best;
  double bestCost = std::numeric_limits<double>::infinity();
  for (const auto& capture : v.profile->captures) {
    const MockupCondition& c = capture.condition;
    if (!c.foldAngle && want.foldAngle) continue;
    const MockupCondition aligned = c.copyWith({.foldAngle = want.foldAngle, .rotation = want.rotation});
    if (!(aligned == want)) continue;
    const MockupViewport candidate = MockupProfileSelection{v.profile, c, false}.resolve();
    if (!candidate.safeRect()) continue;
    if (candidate.displaySpec.width != v.displaySpec.width || candidate.displaySpec.height != v.displaySpec.height ||
        candidate.displaySpec.pixelRatio != v.displaySpec.pixelRatio) {
      continue;
    }
    const bool landscape = c.rotation == MockupRotation::landscapeLeft || c.rotation == MockupRotation::landscapeRight;
    const double fullW = landscape ? candidate.displaySpec.height : candidate.displaySpec.width;
    const double fullH = landscape ? candidate.displaySpec.width : candidate.displaySpec.height;
    const MockupRect win = capture.window;
    if (win.left != 0 || win.top != 0 || win.width != fullW || win.height != fullH) continue;
    const double cost = std::fabs(c.foldAngle.value_or(0) - want.foldAngle.value_or(0));
    if (cost < bestCost) {
      bestCost = cost;
      best = candidate;
    }
  }
  return best ? *best : v;
}

int previewTurnsBetween(const MockupViewport& v, const MockupViewport& reference) {
  return ((preview_detail::clockwiseTurns(v.condition.rotation) - preview_detail::clockwiseTurns(reference.condition.rotation)) % 4 + 4) % 4;
}

engine::Color previewInk(MockupMeasurement kind) {
  switch (kind) {
    case MockupMeasurement::safeArea:
      return engine::Color(0xFF237746u);
    case MockupMeasurement::insets:
      return engine::Color(0xFFAD4908u);
    case MockupMeasurement::displayCutout:
      return engine::Color(0xFF7442ACu);
    case MockupMeasurement::cornerRadius:
      return engine::Color(0xFFA72C72u);
  }
  return engine::Color(0xFF000000u);
}

std::string previewHex(engine::Color c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", c.value & 0xFFFFFFu);
  return buffer;
}

std::string previewEscapeXml(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

class PreviewGuidesPainter final : public engine::CustomPainter {
 public:
  explicit PreviewGuidesPainter(TarvikPreviewMeasurements m) : m_(std::move(m)) {}

  void paint(engine::Canvas& canvas, engine::Size size) const override {
    const MockupRect& w = m_.window;
    if (w.width <= 0 || w.height <= 0) return;
    canvas.save();
    canvas.scale(size.width / w.width, size.height / w.height);
    canvas.translate(-w.left, -w.top);
    for (const auto& g : m_.guides) {
      const engine::Rect r = engine::Rect::fromLTWH(g.rect.left, g.rect.top, g.rect.width, g.rect.height);
      if (g.rect.width == 0 || g.rect.height == 0) {
        canvas.drawLine({r.left, r.top}, {r.right, r.bottom}, engine::Paint::stroke(g.ink, 1.5));
        continue;
      }
      canvas.drawRect(r, engine::Paint::fill(g.ink.withOpacity(0.13)));
      canvas.drawRect(r, engine::Paint::stroke(g.ink, 1.5));
    }
    for (const auto& g : m_.guides) {
      const engine::Rect b = engine::Rect::fromLTWH(g.badge.left, g.badge.top, g.badge.width, g.badge.height);
      canvas.drawRRect(engine::RRect::fromRectAndRadius(b, engine::Radius::circular(3)), engine::Paint::fill(g.ink));
      auto layout = engine::TextLayout::layout(
          engine::TextSpan{.text = g.label,
                           .style = engine::TextStyle{.color = engine::Color(0xFFFFFFFFu),
                                                      .fontFamily = "monospace",
                                                      .fontSize = 14,
                                                      .fontWeight = engine::FontWeight::w700}},
          engine::ParagraphStyle{}, 0, std::numeric_limits<double>::infinity());
      const engine::Size ts{layout->longestLine(), layout->height()};
      canvas.drawTextLayout(layout, {b.left + (b.width() - ts.width) / 2, b.top + (b.height() - ts.height) / 2});
    }
    canvas.restore();
  }

  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const PreviewGuidesPainter*>(&old);
    return !o || o->m_.svg != m_.svg;
  }

 private:
  TarvikPreviewMeasurements m_;
};

}  // namespace

std::string tarvikPreviewSvgNumber(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, ec == std::errc() ? end : buffer);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

TarvikPreviewMeasurements TarvikPreviewMeasurements::fromViewport(const MockupViewport& viewport) {
  const MockupViewport reference = previewReference(viewport);
  const int d = previewTurnsBetween(viewport, reference);
  const std::string unit = viewport.profile->platform == MockupPlatform::ios ? "pt" : "dp";
  const double rw = reference.width();
  const double rh = reference.height();

  TarvikPreviewMeasurements out;
  out.window = viewport.window();
  const auto marks = MockupMeasurementGeometry::measureMarks(
      reference, {MockupMeasurement::safeArea, MockupMeasurement::insets, MockupMeasurement::displayCutout,
                  MockupMeasurement::cornerRadius});
  for (const auto& mark : marks) {
    const MockupRect g = preview_detail::turnClockwise(mark.bounds, rw, rh, d);
    const MockupRect anchor = preview_detail::turnClockwise(MockupRect::ltwh(mark.x, mark.y, 0, 0), rw, rh, d);
    std::string label = mark.label;
    if (mark.kind == MockupMeasurement::safeArea || mark.kind == MockupMeasurement::displayCutout) {
      label = MockupMeasurementGeometry::number(g.width) + " × " + MockupMeasurementGeometry::number(g.height) + " " +
              unit;
    }
    const MockupMeasurementMark turned{g, mark.kind, label, anchor.left, anchor.top};
    out.guides.push_back({.rect = g,
                          .badge = MockupMeasurementGeometry::measurementBadge(viewport, turned),
                          .label = std::move(label),
                          .ink = previewInk(mark.kind)});
  }

  const auto n = tarvikPreviewSvgNumber;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(out.window.left) + " " +
                    n(out.window.top) + " " + n(out.window.width) + " " + n(out.window.height) +
                    "\" preserveAspectRatio=\"none\">";
  for (const auto& g : out.guides) {
    const std::string ink = previewHex(g.ink);
    if (g.rect.width != 0 && g.rect.height != 0) {
      svg += "<rect x=\"" + n(g.rect.left) + "\" y=\"" + n(g.rect.top) + "\" width=\"" + n(g.rect.width) +
             "\" height=\"" + n(g.rect.height) + "\" fill=\"" + ink + "\" fill-opacity=\".13\" stroke=\"" + ink +
             "\" stroke-width=\"1.5\"/>";
    } else {
      svg += "<line x1=\"" + n(g.rect.left) + "\" y1=\"" + n(g.rect.top) + "\" x2=\"" + n(g.rect.right()) +
             "\" y2=\"" + n(g.rect.bottom()) + "\" stroke=\"" + ink + "\" stroke-width=\"2\"/>";
    }
  }
  for (const auto& g : out.guides) {
    const std::string ink = previewHex(g.ink);
    svg += "<rect x=\"" + n(g.badge.left) + "\" y=\"" + n(g.badge.top) + "\" width=\"" + n(g.badge.width) +
           "\" height=\"" + n(g.badge.height) + "\" rx=\"3\" fill=\"" + ink + "\"/> <text x=\"" +
           n(g.badge.left + g.badge.width / 2) + "\" y=\"" + n(g.badge.top + g.badge.height / 2 + 4.5) +
           "\" text-anchor=\"middle\" font-family=\"monospace\" font-weight=\"bold\" font-size=\"14\" "
           "fill=\"white\">" +
           previewEscapeXml(g.label) + "</text>";
  }
  svg += "</svg>";
  out.svg = std::move(svg);
  return out;
}

std::optional<engine::EdgeInsets> TarvikPreviewMeasurements::safeInsetsFor(const MockupViewport& viewport) {
  const MockupViewport reference = previewReference(viewport);
  const auto insets = reference.safeInsets();
  if (!insets) return std::nullopt;
  double left = insets->left, top = insets->top, right = insets->right, bottom = insets->bottom;
  for (int i = previewTurnsBetween(viewport, reference); i > 0; --i) {
    const double l = left, t = top, r = right, b = bottom;
    left = b;
    top = l;
    right = t;
    bottom = r;
  }
  return engine::EdgeInsets::only(left, top, right, bottom);
}

std::shared_ptr<const engine::CustomPainter> TarvikPreviewMeasurements::painter() const {
  return std::make_shared<PreviewGuidesPainter>(*this);
}

}  // namespace tarvik::views
