#include "app/design/components/components/control/command_search.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace command_search_detail {

class CommandSearchState final : public engine::State<CommandSearch> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const ResolvedCommandSearch r = resolveCommandSearch(context, p.style, p.size);

    engine::WidgetList row;
    if (p.icon) row.push_back(engine::IconTheme::merge(context, r.iconTheme, p.icon));
    row.push_back(Gap({.style = r.gap}));
    row.push_back(engine::Expanded({.child = engine::Text({.text = p.placeholder,
                                                           .style = r.textStyle,
                                                           .softWrap = false,
                                                           .overflow = engine::TextOverflow::ellipsis,
                                                           .maxLines = 1})}));
    row.push_back(Gap({.style = r.gap}));
    if (p.shortcut) row.push_back(p.shortcut);

    std::optional<engine::Color> wash;
    if (pressed_) {
      wash = r.pressedWash;
    } else if (focused_) {
      wash = r.focusWash;
    } else if (hovered_) {
      wash = r.hoverWash;
    }
    engine::WidgetList layers;
    if (wash) {
      layers.push_back(engine::Positioned::fill(engine::DecoratedBox(
          {.decoration = engine::BoxDecoration{.color = *wash, .borderRadius = r.borderRadius}})));
    }
    layers.push_back(engine::Padding({.padding = r.padding, .child = engine::Row({.children = std::move(row)})}));
    engine::WidgetRef body = engine::Stack({.alignment = engine::Alignment::centerStart(),
                                            .clipBehavior = engine::Clip::hardEdge,
                                            .children = std::move(layers)});
    body = engine::AnimatedContainer(
        {.decoration = engine::BoxDecoration{.color = r.fillColor, .borderRadius = r.borderRadius},
         .height = r.height,
         .duration = r.duration,
         .curve = r.curve,
         .child = body});
    return Clickable({.child = body,
                      .onPressed = p.onPressed,
                      .onHover = [this](bool v) { update(hovered_, v); },
                      .onFocus = [this](bool v) { update(focused_, v); },
                      .onPressedChange = [this](bool v) { update(pressed_, v); },
                      .enabled = true,
                      .isButton = true,
                      .enableFeedback = true,
                      .hoverLift = false,
                      .style = r.clickableStyle});
  }

 private:
  void update(bool& flag, bool value) {
    if (flag != value) setState([&] { flag = value; });
  }

  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

}  // namespace command_search_detail

ResolvedCommandSearch resolveCommandSearch(engine::BuildContext& context,
                                           const std::optional<CoreCommandSearchStyle>& style, CoreCommandSize size) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const auto& geometry = theme.geometry();
  // No kit theme carries a command-search entry.
  const CoreCommandSearchStyle s = resolveStyleChain(CoreCommandSearchStyle{}, {style});
  const CoreCommandSearchStyle& row = CoreCommandSearchStyle::defaultsBySize().at(size);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const CoreColor variantContent(CoreColorToken::onSurfaceVariant);

  ResolvedCommandSearch out;
  out.height = s.height.value_or(*row.height) * k;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(*row.padding), geometry) * k;
  const CoreBorderRadius radius = s.borderRadius.value_or(*row.borderRadius);
  const engine::BorderRadius converted = CoreBorderRadiusToToolkit::toValue(radius, geometry);
  out.borderRadius = {converted.topLeft * k, converted.topRight * k, converted.bottomLeft * k,
                      converted.bottomRight * k};
  out.gap = row.gap->merge(s.gap);

  const CoreIconStyle icon = row.iconStyle->merge(s.iconStyle);
  out.iconTheme = {.size = icon.size, .color = color(icon.color.value_or(variantContent))};
  const CoreTextStyle text = row.textStyle->merge(s.textStyle);
  out.textStyle = CoreTextStyleToToolkit::toValue(text, theme, color(text.color.value_or(variantContent)));

  out.fillColor = color(CoreColor(CoreColorToken::surfaceContainer));
  out.hoverWash = color(CoreColor(CoreColorToken::onSurface, 0.08));
  out.focusWash = out.hoverWash;
  out.pressedWash = color(CoreColor(CoreColorToken::onSurface, 0.12));

  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0}.merge(CoreClickableStyle{.borderRadius = radius});
  const ResolvedClickable clickable = resolveClickable(context, out.clickableStyle);
  out.duration = clickable.stateDuration;
  out.curve = clickable.pressCurve;
  return out;
}

std::unique_ptr<engine::StateBase> CommandSearch::createState() const {
  return std::make_unique<command_search_detail::CommandSearchState>();
}

}  // namespace tarvik::kit
