#include "app/design/components/components/control/toggle_group.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>

namespace tarvik::kit {

namespace toggle_group_detail {

using namespace std::chrono_literals;

constexpr CoreCubicBezier kSegmentCurve{0.42, 0, 0.58, 1};

class SegmentView final : public engine::StatefulWidget {
 public:
  struct Props {
    Segment segment;
    ResolvedToggleGroup resolved;
  };
  explicit SegmentView(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class SegmentState final : public engine::State<SegmentView> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const Segment& s = widget().props.segment;
    const ResolvedToggleGroup& r = widget().props.resolved;
    const bool enabled = static_cast<bool>(s.onPressed);

    engine::WidgetList content;
    if (s.icon) {
      content.push_back(engine::IconTheme::merge(context, s.selected ? r.selectedIconTheme : r.iconTheme, s.icon));
    }
    if (s.showLabel) {
      // An invisible bold copy reserves the selected width, so selecting never resizes.
      engine::WidgetRef label = engine::Stack(
          {.alignment = engine::Alignment::center(),
           .clipBehavior = engine::Clip::hardEdge,
           .children = {engine::Opacity({.opacity = 0, .child = engine::Text({.text = s.label, .style = r.selectedLabelStyle, .maxLines = 1})}),
                        engine::Text({.text = s.label,
                                      .style = s.selected ? r.selectedLabelStyle : r.labelStyle,
                                      .maxLines = 1})}});
      content.push_back(engine::Padding({.padding = r.labelPadding, .child = label}));
    }

    engine::WidgetRef body = engine::AnimatedContainer(
        {.alignment = engine::Alignment::center(),
         .padding = r.segmentPadding,
         .decoration = engine::BoxDecoration{.color = s.selected ? r.thumbColor : r.thumbColorClear,
                                             .borderRadius = r.thumbRadius,
                                             .boxShadow = s.selected ? r.thumbShadows : std::vector<engine::BoxShadow>{}},
         .height = r.height,
         .duration = r.duration,
         .curve = r.curve,
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(content)})});
    body = engine::Stack(
        {.children = {body, engine::Positioned::fill(engine::IgnorePointer(
                                {.child = engine::AnimatedContainer(
                                     {.decoration = engine::BoxDecoration{
                                          .color = enabled && hovered_ ? r.hoverWash : r.hoverWashClear,
                                          .borderRadius = r.thumbRadius},
                                      .duration = r.duration,
                                      .curve = r.curve})}))}});
    body = engine::ConstrainedBox({.constraints = {.minWidth = r.minWidth}, .child = body});
    body = engine::Semantics({.properties = {.label = s.label,
                                             .enabled = enabled,
                                             .checked = s.selected,
                                             .inMutuallyExclusiveGroup = true},
                              // Said by the focusable node of the clickable around it.
                              .mergeOnly = true,
                              .child = body});
    return Clickable({.child = body,
                      .onPressed = s.onPressed,
                      .onHover = [this](bool v) {
                        if (v != hovered_) setState([&] { hovered_ = v; });
                      },
                      .enabled = enabled,
                      .isButton = false,
                      .enableFeedback = true,
                      .hoverLift = false,
                      .style = r.clickableStyle});
  }

 private:
  bool hovered_ = false;
};

std::unique_ptr<engine::StateBase> SegmentView::createState() const { return std::make_unique<SegmentState>(); }

engine::WidgetRef buildGroup(engine::BuildContext& context, std::vector<Segment> segments, bool enabled,
                             CoreComponentSize size, bool expand, const std::optional<CoreToggleGroupStyle>& style) {
  const ResolvedToggleGroup r = resolveToggleGroup(context, enabled, size, style);
  engine::WidgetList children;
  for (Segment& segment : segments) {
    engine::WidgetRef view = SegmentView({.segment = std::move(segment), .resolved = r});
    if (expand) view = engine::Expanded({.child = view});
    children.push_back(view);
  }
  return OutlinedContainer(
      {.style = r.containerStyle,
       .role = CoreSurfaceRole::content,
       .child = engine::Row({.mainAxisSize = expand ? engine::MainAxisSize::max : engine::MainAxisSize::min,
                             .spacing = r.spacing,
                             .children = std::move(children)})});
}

}  // namespace toggle_group_detail

ResolvedToggleGroup resolveToggleGroup(engine::BuildContext& context, bool enabled, CoreComponentSize size,
                                       const std::optional<CoreToggleGroupStyle>& style) {
  using namespace toggle_group_detail;
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  // No kit theme carries a toggle-group entry.
  const CoreToggleGroupStyle s = resolveStyleChain(CoreToggleGroupStyle{}, {style});
  const CoreToggleGroupStyle& row = CoreToggleGroupStyle::sizeDefaults(size);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };
  const auto pick = [](const auto& a, const auto& b, auto fallback) { return a ? *a : b ? *b : fallback; };

  ResolvedToggleGroup out;
  const CoreColor track = enabled ? s.backgroundColor.value_or(token(CoreColorToken::surfaceContainer))
                                  : token(CoreColorToken::disabledContainer);
  out.thumbColor = color(enabled ? s.selectedItemColor.value_or(token(CoreColorToken::surfaceRaised))
                                 : token(CoreColorToken::surfaceContainerHigh));
  out.thumbColorClear = out.thumbColor.withAlpha(0);
  if (enabled) {
    out.thumbShadows = CoreShadowLayersToToolkit::toValue(
        {CoreShadowLayer{.blurRadius = 2, .offsetY = 1, .opacity = 0.04},
         CoreShadowLayer{.blurRadius = 1, .offsetY = 1, .opacity = 0.03}},
        color(token(CoreColorToken::shadow)), geometry, k);
    out.hoverWash = color(token(CoreColorToken::onSurface).scaleAlpha(0.03));
  }
  out.hoverWashClear = out.hoverWash.withAlpha(0);

  out.thumbRadius = CoreBorderRadiusToToolkit::toValue(pick(s.itemRadius, row.itemRadius, CoreBorderRadius::circular(6)),
                                                       geometry);
  // The container scales its own radius and padding.
  out.containerStyle = CoreOutlinedContainerStyle{
      .backgroundColor = track,
      .clearBackgroundGradient = true,
      .borderRadius = pick(s.borderRadius, row.borderRadius, CoreBorderRadius::circular(10)),
      .borderWidth = 0.0,
      .padding = pick(s.padding, row.padding, CoreEdgeInsets::all(4))};
  const auto insets = [&](const CoreEdgeInsets& e) { return CoreEdgeInsetsToToolkit::toGeometry(e, geometry) * k; };
  out.segmentPadding = insets(pick(s.itemPadding, row.itemPadding, CoreEdgeInsets::symmetric(2, 0)));
  out.labelPadding = insets(s.labelPadding.value_or(CoreEdgeInsets::symmetric(8, 0)));
  out.height = out.minWidth = pick(s.itemHeight, row.itemHeight, 32.0) * k;
  out.spacing = s.itemSpacing.value_or(2) * k;
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0};
  out.duration = resolveMotionDuration(context, 150ms);
  out.curve = CoreCubicBezierToToolkit::toValue(kSegmentCurve);

  const CoreColor plainIcon = token(enabled ? CoreColorToken::onSurfaceVariant : CoreColorToken::disabledContent);
  const CoreColor selectedIcon = token(enabled ? CoreColorToken::onSurface : CoreColorToken::disabledContent);
  out.iconTheme = {.size = 16, .color = color(plainIcon)};
  out.selectedIconTheme = {.size = 16, .color = color(selectedIcon)};

  const CoreTextStyle base{.token = CoreTextStyleToken::labelLarge};
  const auto text = [&](const CoreTextStyle& t) {
    return CoreTextStyleToToolkit::toValue(t, theme, t.color ? std::optional(color(*t.color)) : std::nullopt);
  };
  if (enabled) {
    CoreTextStyle plain = base;
    plain.color = token(CoreColorToken::onSurfaceVariant);
    out.labelStyle = text(plain.merge(row.labelTextStyle).merge(s.labelTextStyle));
    CoreTextStyle selected = base;
    selected.color = token(CoreColorToken::onSurface);
    out.selectedLabelStyle =
        text(selected.merge(row.selectedLabelTextStyle).copyWith({.fontWeight = 600}).merge(s.selectedLabelTextStyle));
  } else {
    CoreTextStyle plain = base;
    plain.color = token(CoreColorToken::disabledContent);
    plain = plain.merge(row.disabledLabelTextStyle).merge(s.disabledLabelTextStyle);
    out.labelStyle = text(plain);
    out.selectedLabelStyle = text(plain.copyWith({.fontWeight = 600}));
  }
  return out;
}

}  // namespace tarvik::kit
