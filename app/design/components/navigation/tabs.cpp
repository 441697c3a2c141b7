#include "app/design/components/navigation/tabs.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

namespace tabs_detail {

using namespace std::chrono_literals;
using engine::WidgetRef;
using T = CoreColorToken;

constexpr CoreCubicBezier kTabCurve{0.42, 0, 0.58, 1};

class TabButton final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    bool selected = false;
    std::shared_ptr<const ResolvedTabs> resolved{};
    std::function<void()> onPressed{};
  };
  explicit TabButton(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class TabButtonState final : public engine::State<TabButton> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const ResolvedTabs& r = *p.resolved;
    engine::TextStyle style = p.selected ? r.selectedLabelStyle : r.labelStyle;
    style.color = p.selected ? r.selectedLabelColor : r.labelColor;
    const WidgetRef content = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                           .children = {engine::Text({.text = p.label, .style = style, .maxLines = 1})}});
    std::optional<engine::Color> layer;
    if (pressed_) {
      layer = r.pressedLayer;
    } else if (hovered_) {
      layer = r.hoverLayer;
    }
    // Over the clear tab the layer is the whole background.
    const engine::Color background = layer.value_or(engine::Color::transparent());
    const engine::Border indicator{
        .bottom = engine::BorderSide{.color = p.selected ? r.indicatorColor : r.hiddenIndicatorColor,
                                     .width = r.indicatorThickness}};
    WidgetRef box = engine::AnimatedContainer(
        {.alignment = engine::Alignment::center(),
         .padding = r.tabPadding,
         .decoration = engine::BoxDecoration{.color = background, .border = indicator},
         .duration = r.duration,
         .curve = CoreCubicBezierToToolkit::toValue(kTabCurve),
         .child = engine::Semantics(
             {.properties = {.enabled = true, .selected = p.selected, .button = true}, .child = content})});
    box = engine::ConstrainedBox({.constraints = {.minWidth = 0,
                                                  .maxWidth = engine::kInfinity,
                                                  .minHeight = r.minTabHeight,
                                                  .maxHeight = engine::kInfinity},
                                  .child = box});
    return Clickable({.child = box,
                      .onPressed = p.onPressed,
                      .onHover = [this](bool v) { setState([&] { hovered_ = v; }); },
                      .onPressedChange = [this](bool v) { setState([&] { pressed_ = v; }); },
                      .enabled = true,
                      .focusOutline = true,
                      .isButton = true,
                      .enableFeedback = true,
                      .hoverLift = false,
                      .style = r.clickableStyle});
  }

 private:
  bool hovered_ = false;
  bool pressed_ = false;
};

std::unique_ptr<engine::StateBase> TabButton::createState() const { return std::make_unique<TabButtonState>(); }

}  // namespace tabs_detail

ResolvedTabs resolveTabs(engine::BuildContext& context, const std::optional<CoreTabsStyle>& style,
                         CoreTabVariant variant, CoreTabsSize size) {
  using namespace tabs_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const auto& geometry = theme.geometry();
  const auto& scheme = theme.colorScheme();
  const auto resolve = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);
  const auto insets = [&](const CoreEdgeInsets& e) {
    return CoreEdgeInsetsToToolkit::toGeometry(e, geometry).resolve(direction) * s;
  };
  const auto radius = [&](double r) {
    const engine::BorderRadius m = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(r), geometry);
    const auto corner = [s](engine::Radius c) { return engine::Radius::elliptical(c.x * s, c.y * s); };
    return engine::BorderRadius{corner(m.topLeft), corner(m.topRight), corner(m.bottomLeft), corner(m.bottomRight)};
  };
  const CoreTabVariantStyle& v = CoreTabVariantStyle::defaultsByVariant().at(variant);
  const CoreTabsStyle& row = CoreTabsStyle::defaultsBySize().at(size);
  const CoreTabsStyle chain = resolveStyleChain(CoreTabsStyle{}, {style});

  ResolvedTabs out;
  if (v.trackColor) out.trackColor = resolve(*v.trackColor);
  out.indicatorColor = resolve(v.indicatorColor);
  out.disabledColor = resolve(v.disabledIndicatorColor);
  out.hiddenIndicatorColor = out.indicatorColor.withAlpha(0);
  out.clickableStyle = CoreClickableStyle{
      .focusOutline = CoreFocusOutlineStyle{.borderRadius = CoreBorderRadius::circular(0)}};
  out.tabRadius = radius(6);
  out.indicatorThickness = 2 * s;
  if (geometry.minStrokeWidth) out.indicatorThickness = std::max(out.indicatorThickness, *geometry.minStrokeWidth);
  if (v.dividerColor) out.dividerColor = resolveSurfaceStroke(theme, resolve(*v.dividerColor));
  out.dividerWidth = resolveSurfaceStrokeWidth(theme, chain.dividerWidth.value_or(1));
  out.selectedLabelColor = resolve(CoreColor(T::onSurface));
  out.labelColor = resolve(CoreColor(T::onSurfaceSubtle));
  out.outerPadding = insets(chain.padding.value_or(v.padding));
  out.tabPadding = insets(chain.tabPadding.value_or(v.tabPadding));
  out.trackRadius = radius(8);
  out.gap = chain.tabSpacing.value_or(v.tabSpacing) * s;
  out.duration = resolveMotionDuration(context, 100ms);
  double height = chain.height.value_or(row.height.value_or(40)) * s * engine::MediaQuery::textScaleFactorOf(context);
  if (v.filledIndicator) height = std::max(0.0, height - out.outerPadding.vertical());
  out.minTabHeight = height;
  const CoreTextStyle label = row.labelTextStyle.value_or(CoreTextStyle{});
  out.selectedLabelStyle =
      CoreTextStyleToToolkit::toValue(label.merge(CoreTextStyle{.fontWeight = v.selectedFontWeight}).merge(chain.labelTextStyle), theme);
  out.labelStyle =
      CoreTextStyleToToolkit::toValue(label.merge(CoreTextStyle{.fontWeight = v.fontWeight}).merge(chain.labelTextStyle), theme);
  out.hoverLayer = resolve(CoreColor(T::onSurface)).withOpacity(0.08);
  out.pressedLayer = resolve(CoreColor(T::onSurface)).withOpacity(0.16);
  out.castShadows = resolveInjectedCast(theme);
  return out;
}

engine::WidgetRef Tabs::build(engine::BuildContext& context) const {
  using namespace tabs_detail;
  const auto r = std::make_shared<const ResolvedTabs>(resolveTabs(context, props.style, props.variant, props.size));
  engine::WidgetList tabs;
  for (std::size_t i = 0; i < props.items.size(); ++i) {
    const int index = static_cast<int>(i);
    tabs.push_back(TabButton({.key = engine::ValueKey(index),
                              .label = props.items[i].label,
                              .selected = index == props.selectedIndex,
                              .resolved = r,
                              .onPressed = [cb = props.onChanged, index] {
                                if (cb) cb(index);
                              }}));
  }
  WidgetRef strip = engine::Align(
      {.alignment = engine::Alignment::centerStart(),
       .heightFactor = 1.0,
       .child = engine::IntrinsicHeight({.child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .spacing = r->gap,
                                                               .children = std::move(tabs)})})});
  strip = engine::DecoratedBox(
      {.decoration = {.border = engine::Border{
                          .bottom = r->dividerWidth > 0
                                        ? engine::BorderSide{.color = r->dividerColor.value_or(engine::Color::transparent()),
                                                             .width = r->dividerWidth}
                                        : engine::BorderSide::none()}},
       .child = strip});
  strip = InjectedCast({.shadows = r->castShadows, .visible = true, .child = strip});
  return engine::Semantics({.container = true, .child = strip});
}

}  // namespace tarvik::kit
