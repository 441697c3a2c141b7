#include "app/design/components/display/mockup.hpp"

#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace mockup_detail {

engine::MainAxisAlignment toToolkit(CoreMainAxisAlignment a) {
  switch (a) {
    case CoreMainAxisAlignment::start: return engine::MainAxisAlignment::start;
    case CoreMainAxisAlignment::end: return engine::MainAxisAlignment::end;
    case CoreMainAxisAlignment::center: return engine::MainAxisAlignment::center;
    case CoreMainAxisAlignment::spaceBetween: return engine::MainAxisAlignment::spaceBetween;
    case CoreMainAxisAlignment::spaceAround: return engine::MainAxisAlignment::spaceAround;
    case CoreMainAxisAlignment::spaceEvenly: return engine::MainAxisAlignment::spaceEvenly;
  }
  return engine::MainAxisAlignment::start;
}

engine::Alignment rowAlignment(CoreMainAxisAlignment a) {
  if (a == CoreMainAxisAlignment::start) return engine::Alignment::centerLeft();
  if (a == CoreMainAxisAlignment::end) return engine::Alignment::centerRight();
  return engine::Alignment::center();
}

std::shared_ptr<const engine::Path> glyphPath(const CoreVectorGlyph& glyph, engine::Size size) {
  return std::make_shared<const engine::Path>(CoreVectorGlyphToToolkit::toPath(glyph, size));
}

struct ItemResolver {
  engine::Color outline;
  engine::Color cap;
  engine::Color icon;
  const engine::TextStyle& text;
  double s;

  ResolvedMockupStatusBarItem operator()(const CoreMockupStatusBarText& t) const {
    return ResolvedMockupStatusBarText{.text = t.text, .style = text, .gap = t.gap * s};
  }
  ResolvedMockupStatusBarItem operator()(const CoreMockupStatusBarGlyph& g) const {
    const engine::Size size{g.width * s, g.height * s};
    return ResolvedMockupStatusBarGlyph{.size = size, .path = glyphPath(g.glyph, size), .color = icon, .gap = g.gap * s};
  }
  ResolvedMockupStatusBarItem operator()(const CoreMockupStatusBarBattery& b) const {
    const engine::Rect capRect = mockupScaledRect(b.cap, s);
    return ResolvedMockupStatusBarBattery{
        .size = {b.width * s, b.height * s},
        .outlineStroke = {.rect = mockupScaledRect(b.body, s),
                          .radius = engine::BorderRadius::circular(b.bodyRadius * s),
                          .width = b.strokeWidth * s,
                          .color = outline},
        .levelRect = mockupScaledRect(b.level, s),
        .levelRadius = engine::BorderRadius::circular(b.levelRadius * s),
        .levelColor = icon,
        .capRect = capRect,
        .capPath = glyphPath(b.capGlyph, capRect.size()),
        .capColor = cap,
        .gap = b.gap * s};
  }
};

engine::WidgetRef statusBarItem(const ResolvedMockupStatusBarItem& item) {
  return std::visit(
      [](const auto& i) -> engine::WidgetRef {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, ResolvedMockupStatusBarText>) {
          return engine::Text({.text = i.text, .style = i.style, .softWrap = false, .maxLines = 1, .textScaleFactor = 1.0});
        } else if constexpr (std::is_same_v<T, ResolvedMockupStatusBarGlyph>) {
          return engine::CustomPaint({.painter = std::make_shared<MockupGlyphPainter>(i.path, i.color), .size = i.size});
        } else {
          return engine::SizedBox(
              {.width = i.size.width,
               .height = i.size.height,
               .child = Stacks({.clip = CoreClipBehavior::none,
                                .children = {mockupRim(i.outlineStroke),
                                             mockupPart(i.levelRect, i.levelRadius, i.levelColor),
                                             mockupPositioned(i.capRect, engine::CustomPaint(
                                                                             {.painter = std::make_shared<MockupGlyphPainter>(
                                                                                  i.capPath, i.capColor)}))}})});
        }
      },
      item);
}

double gapOf(const ResolvedMockupStatusBarItem& item) {
  return std::visit([](const auto& i) { return i.gap; }, item);
}

engine::WidgetRef statusBarGroup(const ResolvedMockupStatusBarGroup& group) {
  engine::WidgetList row;
  row.reserve(group.items.size());
  for (const auto& item : group.items) {
    row.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, 0, gapOf(item), 0),
                                   .child = statusBarItem(item)}));
  }
  return mockupPositioned(group.rect, engine::ExcludeSemantics(
                       {.child = engine::OverflowBox(
                            {.alignment = group.alignment,
                             .minWidth = 0,
                             .maxWidth = std::numeric_limits<double>::infinity(),
                             .child = engine::Row({.mainAxisAlignment = group.mainAxisAlignment,
                                                   .mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                   .textDirection = engine::TextDirection::ltr,
                                                   .children = std::move(row)})})}));
}

}  // namespace mockup_detail

engine::Rect mockupScaledRect(const MockupRect& r, double f) {
  return engine::Rect::fromLTWH(r.left * f, r.top * f, r.width * f, r.height * f);
}

engine::BorderRadius mockupPillRadius(const engine::Rect& rect) {
  return engine::BorderRadius::circular(std::min(rect.width(), rect.height()) / 2);
}

engine::BorderRadius profileRadius(const MockupCorners& c, double outset) {
  return {engine::Radius::circular(c.topLeft + outset), engine::Radius::circular(c.topRight + outset),
          engine::Radius::circular(c.bottomLeft + outset), engine::Radius::circular(c.bottomRight + outset)};
}

ResolvedMockupStatusBar resolveMockupStatusBar(const CoreMockupStatusBarLayout& layout, engine::Color outlineColor,
                                               engine::Color capColor, engine::Color iconColor,
                                               const CoreTextStyle& textStyle, const ThemeData& theme, double s) {
  engine::TextStyle text = CoreTextStyleToToolkit::toValue(textStyle, theme);
  // Points to design units, then to logical pixels like every other length of the bar.
  if (text.fontSize) *text.fontSize *= layout.scale * s;
  if (text.letterSpacing) *text.letterSpacing *= layout.scale * s;
  const mockup_detail::ItemResolver item{outlineColor, capColor, iconColor, text, s};
  const auto group = [&](const CoreMockupStatusBarGroup& g) {
    ResolvedMockupStatusBarGroup out{.rect = mockupScaledRect(g.rect, s),
                                     .mainAxisAlignment = mockup_detail::toToolkit(g.alignment),
                                     .alignment = mockup_detail::rowAlignment(g.alignment)};
    out.items.reserve(g.items.size());
    for (const auto& i : g.items) out.items.push_back(std::visit(item, i));
    return out;
  };
  return {.rect = mockupScaledRect(layout.rect, s), .leading = group(layout.leading), .trailing = group(layout.trailing)};
}

engine::MediaQueryData mockupFramedMediaData(const engine::MediaQueryData* surrounding, engine::Size size,
                                             engine::EdgeInsets safeArea, std::optional<double> devicePixelRatio,
                                             std::vector<engine::DisplayFeature> displayFeatures) {
  engine::MediaQueryData data = surrounding ? *surrounding : engine::MediaQueryData{};
  data.size = size;
  if (devicePixelRatio) data.devicePixelRatio = *devicePixelRatio;
  data.padding = safeArea;
  data.viewPadding = safeArea;
  data.viewInsets = {};
  data.systemGestureInsets = {};
  data.displayFeatures = std::move(displayFeatures);
  return data;
}

void MockupStrokePainter::paint(engine::Canvas& canvas, engine::Size) const {
  const double half = stroke_.width / 2;
  const engine::RRect rrect = stroke_.radius.toRRect(stroke_.rect);
  const engine::RRect path = outside_ ? rrect.inflate(half) : rrect.deflate(half);
  engine::Paint paint = engine::Paint::stroke(stroke_.color.value_or(engine::Color::black()), stroke_.width);
  if (stroke_.gradient) paint.shader = engine::createShader(*stroke_.gradient, stroke_.rect);
  canvas.drawRRect(path, paint);
}

bool MockupStrokePainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const MockupStrokePainter*>(&oldDelegate);
  return old == nullptr || !(old->stroke_ == stroke_) || old->outside_ != outside_;
}

void MockupGlyphPainter::paint(engine::Canvas& canvas, engine::Size) const {
  if (path_) canvas.drawPath(*path_, engine::Paint::fill(color_));
}

bool MockupGlyphPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const MockupGlyphPainter*>(&oldDelegate);
  return old == nullptr || old->path_ != path_ || !(old->color_ == color_);
}

engine::RRect MockupScreenMask::getClip(engine::Size size) const {
  return radius_.toRRect(engine::Rect::fromLTWH(0, 0, size.width, size.height));
}

bool MockupScreenMask::shouldReclip(const engine::CustomClipper<engine::RRect>& oldClipper) const {
  const auto* old = dynamic_cast<const MockupScreenMask*>(&oldClipper);
  return old == nullptr || !(old->radius_ == radius_);
}

engine::WidgetRef mockupPart(const engine::Rect& rect, const engine::BorderRadius& radius, engine::Color color,
                             std::optional<engine::Gradient> gradient, engine::Key key) {
  engine::BoxDecoration decoration{.borderRadius = radius};
  if (gradient) {
    decoration.gradient = std::move(gradient);
  } else {
    decoration.color = color;
  }
  return mockupPositioned(rect, engine::DecoratedBox({.decoration = std::move(decoration)}), key);
}

engine::WidgetRef mockupPositioned(const engine::Rect& rect, engine::WidgetRef child, engine::Key key) {
  return Position({.key = key, .top = rect.top, .left = rect.left, .width = rect.width(), .height = rect.height(),
                   .child = std::move(child)});
}

engine::WidgetRef mockupRim(const ResolvedMockupStroke& stroke, bool outside) {
  return Position({.top = 0,
                   .right = 0,
                   .bottom = 0,
                   .left = 0,
                   .child = engine::CustomPaint({.painter = std::make_shared<MockupStrokePainter>(stroke, outside)})});
}

engine::WidgetList mockupStatusBarParts(const ResolvedMockupStatusBar& bar, engine::Color screenColor) {
  return {mockupPart(bar.rect, engine::BorderRadius::zero(), screenColor),
          mockup_detail::statusBarGroup(bar.leading), mockup_detail::statusBarGroup(bar.trailing)};
}

}  // namespace tarvik::kit
