#include "app/design/components/components/control/theme_controller.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <cstdint>

namespace tarvik::kit {

namespace theme_controller_detail {

class Swatch final : public engine::StatefulWidget {
 public:
  struct Props {
    std::function<void()> onPressed{};
    CoreThemeOption option;
    ResolvedThemeController resolved;
    ResolvedColorScheme scheme;
    bool selected = false;
  };
  explicit Swatch(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class SwatchState final : public engine::State<Swatch> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const ResolvedThemeController& r = p.resolved;
    const bool highlight = !p.selected && (hovered_ || pressed_);
    const CoreOutlinedContainerStyle& ring = p.selected ? r.selectedRing : highlight ? r.hoverRing : r.normalRing;

    // One colour fills the circle; two split it into halves.
    engine::WidgetList stripes;
    for (const CoreColor& c : colors()) {
      stripes.push_back(engine::Expanded(
          {.child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(p.scheme.resolve(c))})}));
    }
    const double side = pressed_ ? r.pressedPaletteSize : r.paletteSize;
    engine::WidgetRef palette = engine::ClipRRect(
        {.borderRadius = r.paletteRadius,
         .clipBehavior = engine::Clip::antiAlias,
         .child = engine::SizedBox({.width = side,
                                    .height = side,
                                    .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .children = std::move(stripes)})})});
    engine::WidgetRef swatch = OutlinedContainer(
        {.style = ring, .role = CoreSurfaceRole::content, .child = engine::Center({.child = palette})});
    swatch = engine::Semantics(
        {.properties = {.label = p.option.label, .enabled = true, .selected = p.selected, .button = true},
         .child = swatch});
    swatch = Clickable({.child = swatch,
                        .onPressed = p.onPressed,
                        .onHover = [this](bool v) {
                          if (v != hovered_) setState([&] { hovered_ = v; });
                        },
                        .onPressedChange = [this](bool v) {
                          if (v != pressed_) setState([&] { pressed_ = v; });
                        },
                        .enabled = true,
                        .isButton = true,
                        .enableFeedback = true,
                        .hoverLift = false,
                        .style = r.clickableStyle});
    return engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .children = {swatch, Gap({.style = r.captionGap}),
                      engine::Text({.text = p.option.label,
                                    .style = p.selected ? r.selectedCaptionStyle : r.captionStyle})}});
  }

 private:
  std::vector<CoreColor> colors() const {
    const auto& option = widget().props.option;
    std::vector<CoreColor> out{option.swatch};
    if (option.secondarySwatch) out.push_back(*option.secondarySwatch);
    return out;
  }

  bool hovered_ = false;
  bool pressed_ = false;
};

std::unique_ptr<engine::StateBase> Swatch::createState() const { return std::make_unique<SwatchState>(); }

}  // namespace theme_controller_detail

ResolvedThemeController resolveThemeController(engine::BuildContext& context,
                                                const std::optional<CoreThemeControllerStyle>& style,
                                                CoreThemeControllerSize size) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  // No kit theme carries a theme-controller entry.
  const CoreThemeControllerStyle s =
      resolveStyleChain(CoreThemeControllerStyle::defaultsBySize().at(size), {style});
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };

  ResolvedThemeController out;
  const double ring = s.swatchSize * k;
  out.paletteSize = s.innerSize * k;
  out.pressedPaletteSize = (s.innerSize - 2) * k;
  out.spacing = 12 * k;
  out.cellMinWidth = 48 * k;
  out.paletteRadius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(9999), theme.geometry());

  const auto ringStyle = [&](CoreColor border, double width) {
    return CoreOutlinedContainerStyle{.backgroundColor = CoreColor(std::uint32_t{0}),
                                      .clearBackgroundGradient = true,
                                      .borderColor = border,
                                      .borderRadius = s.borderRadius,
                                      .borderWidth = width,
                                      .shadows = std::vector<CoreShadowLayer>{},
                                      .backdropBlur = 0.0,
                                      .width = ring,
                                      .height = ring};
  };
  out.selectedRing = ringStyle(CoreColor(CoreColorToken::onSurface), 2);
  out.hoverRing = ringStyle(CoreColor(CoreColorToken::outlineVariant), 2);
  out.normalRing = ringStyle(CoreColor(CoreColorToken::outline, 1.0, {CoreColorToken::outlineVariant}), 0);

  const CoreTextStyle caption = CoreTextStyle{.token = CoreTextStyleToken::labelMedium}.merge(s.labelTextStyle);
  out.captionStyle =
      CoreTextStyleToToolkit::toValue(caption, theme, color(caption.color.value_or(CoreColor(CoreColorToken::onSurfaceVariant))));
  out.selectedCaptionStyle =
      CoreTextStyleToToolkit::toValue(caption, theme, color(caption.color.value_or(CoreColor(CoreColorToken::onSurface))));
  out.captionGap = CoreGapStyle{.gap = 6}.merge(s.labelGap);
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0};
  return out;
}

engine::WidgetRef ThemeController::build(engine::BuildContext& context) const {
  using namespace theme_controller_detail;
  const ResolvedThemeController r = resolveThemeController(context, std::nullopt, props.size);
  const ResolvedColorScheme& scheme = Theme::of(context).colorScheme();
  engine::WidgetList cells;
  for (const CoreThemeOption& option : props.options) {
    std::function<void()> onPressed;
    if (props.onChanged) onPressed = [onChanged = props.onChanged, key = option.label] { onChanged(key); };
    cells.push_back(engine::ConstrainedBox(
        {.constraints = {.minWidth = r.cellMinWidth},
         .child = Swatch({.onPressed = std::move(onPressed),
                          .option = option,
                          .resolved = r,
                          .scheme = scheme,
                          .selected = props.value && *props.value == option.label})}));
  }
  return engine::Wrap({.direction = engine::Axis::horizontal,
                       .alignment = engine::WrapAlignment::start,
                       .spacing = r.spacing,
                       .runSpacing = r.spacing,
                       .children = std::move(cells)});
}

}  // namespace tarvik::kit
