#include "app/design/components/display/mockup_foldable_style.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/display/mockup.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/color/core_color_token.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tarvik::kit {

namespace mockup_foldable_style_detail {

using engine::BorderRadius;
using engine::Rect;

constexpr std::uint32_t kShell = 0xFF575757;

std::optional<engine::Rect> scaledRect(const std::optional<MockupRect>& r, double f) {
  if (!r) return std::nullopt;
  return mockupScaledRect(*r, f);
}

/// Measured corners grown by `outset`, times the fit's scale.
BorderRadius scaledProfileRadius(const MockupCorners& c, double outset, double f) {
  return profileRadius(MockupCorners{(c.bottomLeft + outset) * f, (c.bottomRight + outset) * f,
                                     (c.topLeft + outset) * f, (c.topRight + outset) * f});
}

std::vector<Rect> buttonsOf(const ResolvedMockupDevice& d) {
  std::vector<Rect> out;
  for (const auto* b : {&d.powerButton, &d.volumeUpButton, &d.volumeDownButton}) {
    if (*b) out.push_back((*b)->rect);
  }
  return out;
}

/// How far buttons and shadows reach past the body, rounded up to whole pixels.
engine::EdgeInsets overflowOf(const Rect& body, const std::vector<Rect>& buttons,
                              const std::vector<engine::BoxShadow>& shadows) {
  Rect u = body;
  for (const Rect& b : buttons) u = u.expandToInclude(b);
  for (const auto& shadow : shadows) {
    const double extent =
        shadow.blurRadius > 0 ? shadow.spreadRadius + 3 * (shadow.blurRadius * 0.57735 + 0.5) : shadow.spreadRadius;
    u = u.expandToInclude(body.shift(shadow.offset).inflate(extent));
  }
  auto overhang = [](double v) { return std::ceil(std::max(0.0, v) - 1e-9); };
  return engine::EdgeInsets::fromLTRB(overhang(body.left - u.left), overhang(body.top - u.top),
                                      overhang(u.right - body.right), overhang(u.bottom - body.bottom));
}

struct ProfileGeometry {
  Rect body{};
  BorderRadius bodyRadius{};
  Rect screen{};
  BorderRadius screenRadius{};
};

ProfileGeometry profileGeometry(const MockupViewport& viewport, double width, double height) {
  const MockupFrameFit fit = viewport.fitFrame(width, height);
  const MockupRect body = viewport.rectInFoldPose(fit.body, width, height);
  const MockupRect screen = viewport.rectInFoldPose(fit.screen, width, height);
  const MockupCorners corners = viewport.cornersInFoldPose();
  double outset = 4;
  if (viewport.profile && viewport.profile->kind == MockupDeviceKind::foldable) {
    outset = viewport.profile->clamshell ? 8 : 12;
  }
  return {mockupScaledRect(body, 1), scaledProfileRadius(corners, outset, fit.scale), mockupScaledRect(screen, 1),
          scaledProfileRadius(corners, 0, fit.scale)};
}

std::string circlePath(double cx, double cy, double r) {
  // Four cubic quarter arcs.
  const double k = 0.5522847498 * r;
  const double p[] = {cx + r, cy,     cx + r, cy + k, cx + k, cy + r, cx,     cy + r, cx - k, cy + r, cx - r, cy + k,
                      cx - r, cy,     cx - r, cy - k, cx - k, cy - r, cx,     cy - r, cx + k, cy - r, cx + r, cy - k,
                      cx + r, cy};
  std::string out = "M " + std::to_string(p[0]) + " " + std::to_string(p[1]);
  for (int arc = 0; arc < 4; ++arc) {
    out += " C";
    for (int i = 0; i < 6; ++i) out += " " + std::to_string(p[2 + arc * 6 + i]);
  }
  return out + " Z ";
}

/// A ring broken at the bottom with a wedge in its middle, on a 42 × 42 box (even-odd).
const CoreVectorGlyph& ringGlyph() {
  static const CoreVectorGlyph glyph = [] {
    std::string p = circlePath(21, 21, 15) + circlePath(21, 21, 12);
    p += "M 18 33 L 24 33 L 24 37 L 18 37 Z ";  // the gap, punched out of the ring
    p += "M 21 13 L 27 25 L 15 25 Z";
    return CoreVectorGlyph{p, 42, 42, CoreVectorFillRule::evenOdd};
  }();
  return glyph;
}

/// Four small dots on a lower arc of a 42 × 42 box.
const CoreVectorGlyph& dotsGlyph() {
  static const CoreVectorGlyph glyph = [] {
    std::string p;
    for (int i = 0; i < 4; ++i) {
      const double a = (50 + i * 80.0 / 3) * std::numbers::pi / 180;  // below the centre, y downwards
      p += circlePath(21 + 18.5 * std::cos(a), 21 + 18.5 * std::sin(a), 1.6);
    }
    p.pop_back();
    return CoreVectorGlyph{p, 42, 42, CoreVectorFillRule::nonZero};
  }();
  return glyph;
}

}  // namespace mockup_foldable_style_detail

MockupRect ResolvedMockupFoldable::poseCoverBody() const {
  if (profileCoverRect) {
    return MockupRect::ltwh(profileCoverRect->left, profileCoverRect->top, profileCoverRect->width(),
                            profileCoverRect->height());
  }
  return MockupRect::ltwh(0, 0, poseCoverWidth(), quarterTurns % 2 == 1 ? innerWidth : innerHeight);
}

ResolvedMockupFoldable resolveMockupFoldable(engine::BuildContext& context, double width,
                                             const MockupFoldableResolveOptions& options) {
  namespace d = mockup_foldable_style_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreMockupFoldableStyle style = CoreMockupFoldableStyle{}.merge(options.mockupFoldableStyle);
  const MockupProfile* profile = options.profile ? options.profile->profile.get() : nullptr;

  std::optional<platform::Duration> duration;
  if (style.foldDuration) {
    duration = *style.foldDuration;
  } else if (profile && profile->displayCamera) {
    duration = profile->displayCamera->durationFor(options.angleTravel);
  }
  const CoreCubicBezier curve = profile && profile->displayCamera ? CoreCubicBezier{0.32, 0, 0.28, 1}
                                                                  : CoreCubicBezier{0.42, 0, 0.58, 1};

  const auto layout = CoreMockupFoldableLayout::compute(width);
  const auto inner = resolveMockupDevice(context, CoreMockupDevice::tablet, CoreMockupOrientation::landscape,
                                         layout.innerWidth, {.mockupDeviceStyle = layout.innerStyle});
  const auto cover = resolveMockupDevice(context, CoreMockupDevice::phone, CoreMockupOrientation::portrait,
                                         layout.coverWidth, {.mockupDeviceStyle = layout.coverStyle});
  const auto innerBody = resolveOutlinedContainer(context, inner.bodyStyle);
  const auto coverBody = resolveOutlinedContainer(context, cover.bodyStyle);

  ResolvedMockupFoldable r;
  r.innerDesignWidth = layout.innerWidth;
  r.coverDesignWidth = layout.coverWidth;
  r.innerStyle = layout.innerStyle;
  r.coverStyle = layout.coverStyle;
  r.innerWidth = inner.bodyWidth;

  std::optional<MockupViewport> open;
  std::optional<MockupViewport> closed;
  if (options.profile) {
    open = options.profile->resolve(180.0);
    closed = options.profile->resolve(0.0);
  }
  r.innerHeight = open ? open->bodyHeight() * r.innerWidth / open->bodyWidth() : inner.bodyHeight;
  r.quarterTurns = open ? open->foldPoseQuarterTurns() : 0;
  const bool horizontalHinge = r.quarterTurns % 2 == 1;
  const double unitScale = open ? width / open->bodyWidth() : 1;
  r.coverWidth = horizontalHinge ? r.innerWidth : cover.bodyWidth;

  if (open && closed) {
    const auto o = d::profileGeometry(*open, r.innerWidth, r.innerHeight);
    const auto c = d::profileGeometry(*closed, r.coverWidth, horizontalHinge ? r.innerHeight / 2 : r.innerHeight);
    r.innerRadius = o.bodyRadius;
    r.innerScreenRect = o.screen;
    r.innerScreenRadius = o.screenRadius;
    r.coverRadius = c.bodyRadius;
    r.coverScreenRect = c.screen;
    r.coverScreenRadius = c.screenRadius;
    r.profileCoverRect = c.body;
  } else {
    r.innerRadius = innerBody.borderRadius;
    r.innerScreenRect = inner.screenRect.shift(inner.bezelRect.topLeft());
    r.innerScreenRadius = inner.screenRadius;
    r.coverRadius = coverBody.borderRadius;
    r.coverScreenRect = cover.screenRect.shift(cover.bezelRect.topLeft());
    r.coverScreenRadius = cover.screenRadius;
    r.stageInsets = d::overflowOf(engine::Rect::fromLTWH(0, 0, r.innerWidth, r.innerHeight), d::buttonsOf(inner),
                                  innerBody.shadows);
  }

  const auto& scheme = theme.colorScheme();
  r.shellColor = core_to_toolkit_detail::colorToValue(CoreColor(d::kShell), scheme);
  r.dimColor = core_to_toolkit_detail::colorToValue(CoreColor(0xFF000000), scheme);
  r.shadeColor = r.dimColor;
  r.foldDuration = resolveMotionDuration(context, duration.value_or(std::chrono::milliseconds(500)));
  r.foldCurve = CoreCubicBezierToToolkit::toValue(curve);
  r.hingeOffset = horizontalHinge ? r.innerHeight / 2 : width * s / 2;
  r.slabThickness = CoreMockupFoldableLayout::kDepth * unitScale * s;
  return r;
}

std::optional<ResolvedMockupFoldableIsland> resolveMockupFoldableIsland(
    engine::BuildContext& context, const std::optional<CoreMockupFoldableStyle>& style, CoreMockupFoldScreen screen,
    double width) {
  namespace d = mockup_foldable_style_detail;
  (void)style;  // no field of the foldable style shapes the island
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const auto layout = CoreMockupFoldableLayout::compute(width);
  const CoreMockupFoldIsland island = layout.islandOf(screen);
  if (island.column.width <= 0 || island.column.height <= 0) return std::nullopt;

  const auto& scheme = theme.colorScheme();
  const engine::Color onSurface = core_to_toolkit_detail::colorToValue(CoreColor(CoreColorToken::onSurface), scheme);
  ResolvedMockupFoldableIsland r;
  r.insets = engine::EdgeInsets::fromLTRB(0, 0, island.column.width * s, 0);
  r.cameraRect = d::scaledRect(island.camera, s);
  r.cameraColor = core_to_toolkit_detail::colorToValue(CoreColor(0xFF000000), scheme);
  r.clockRect = mockupScaledRect(island.clock, s);
  r.clockStyle = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::titleSmall}, theme, onSurface);
  if (r.clockStyle.fontSize) r.clockStyle.fontSize = *r.clockStyle.fontSize * island.scale;
  if (r.clockStyle.letterSpacing) r.clockStyle.letterSpacing = *r.clockStyle.letterSpacing * island.scale;
  r.indicatorRect = mockupScaledRect(island.indicator, s);
  const engine::Size box = r.indicatorRect.size();
  r.indicatorPath = CoreVectorGlyphToToolkit::toPath(d::ringGlyph(), box);
  r.indicatorColor = onSurface;
  r.indicatorDotsPath = CoreVectorGlyphToToolkit::toPath(d::dotsGlyph(), box);
  r.indicatorDotsColor = onSurface.withOpacity(onSurface.opacity() * 0.3);
  return r;
}

}  // namespace tarvik::kit
