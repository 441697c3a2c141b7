#include "app/design/components/menu/tooltip.hpp"

#include "app/design/components/components/control/hover.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_fieldless_styles.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>

namespace tarvik::kit {

namespace tooltip_detail {

CoreTooltipPosition opposite(CoreTooltipPosition p) {
  switch (p) {
    case CoreTooltipPosition::top: return CoreTooltipPosition::bottom;
    case CoreTooltipPosition::bottom: return CoreTooltipPosition::top;
    case CoreTooltipPosition::left: return CoreTooltipPosition::right;
    case CoreTooltipPosition::right: return CoreTooltipPosition::left;
  }
  return p;
}

engine::Alignment alignmentFor(CoreTooltipPosition p) {
  switch (p) {
    case CoreTooltipPosition::top: return engine::Alignment::bottomCenter();
    case CoreTooltipPosition::bottom: return engine::Alignment::topCenter();
    case CoreTooltipPosition::left: return engine::Alignment::centerRight();
    case CoreTooltipPosition::right: return engine::Alignment::centerLeft();
  }
  return engine::Alignment::bottomCenter();
}

/// One shown bubble: the side it ended up on, kept until its exit fade is over.
struct Bubble {
  CoreTooltipPosition position;
  bool closed = false;
};

engine::WidgetRef buildBubble(engine::BuildContext& context, engine::WidgetRef content) {
  const ResolvedTooltip r = resolveTooltip(context);
  const engine::Color color = r.opacity ? r.fill.withOpacity(*r.opacity) : r.fill;
  const engine::BorderRadius radius = engine::BorderRadius::circular(r.radius);
  engine::WidgetRef bubble = engine::DecoratedBox(
      {.decoration = {.color = color, .borderRadius = radius},
       .child = engine::Padding(
           {.padding = r.padding, .child = engine::DefaultTextStyle({.style = r.textStyle, .child = content})})});
  const bool material = (r.blurRadius && *r.blurRadius > 0) || r.sheen;
  const auto refraction = Theme::of(context).surfaceRefraction();
  const auto drawBubble = [=](std::optional<double> fade) -> engine::WidgetRef {
    if (!material) return bubble;
    return SurfaceBlur({.blur = r.blurRadius,
                        .saturation = r.saturation,
                        .backdropBrightness = r.backdropBrightness,
                        .sheen = r.sheen,
                        .refraction = refraction,
                        .fadeOpacity = fade,
                        .borderRadius = radius,
                        .child = bubble});
  };
  engine::WidgetRef out;
  if (const SurfaceFadeScope* scope = SurfaceFadeScope::maybeOf(context)) {
    out = SurfaceFadeAdopter(
        {.scope = scope,
         .claim = material && ((r.blurRadius && *r.blurRadius > 0) || refraction.has_value()),
         .builder = [drawBubble](engine::BuildContext&, std::optional<double> fade) { return drawBubble(fade); }});
  } else {
    out = drawBubble(std::nullopt);
  }
  return engine::Padding({.padding = r.margin, .child = out});
}

class TooltipState final : public engine::State<Tooltip> {
 public:
  void dispose() override {
    closing_ = {};
    gone_ = {};
    if (handle_) handle_.close();
    handle_ = {};
  }

  void didUpdateWidget(const Tooltip&) override {
    if (handle_ && !hasBubble()) handle_.close();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const Tooltip::Props& p = widget().props;
    engine::WidgetRef target = Hover({.onHoverChange = [this](bool hovered) { handleHover(hovered); },
                                      .showDelay = p.showDelay,
                                      .hideDelay = p.hideDelay,
                                      .child = p.child});
    std::optional<std::string> tooltip;
    if (!p.content && !p.message.empty()) tooltip = p.message;
    return engine::Semantics({.properties = {.tooltip = tooltip}, .container = true, .child = target});
  }

 private:
  void handleHover(bool hovered) {
    if (!hovered) {
      if (handle_) handle_.close();
      return;
    }
    if (handle_ || !mounted() || !hasBubble()) return;
    const Tooltip::Props& p = widget().props;
    auto bubble = std::make_shared<Bubble>(Bubble{.position = p.position});
    engine::WidgetRef content = p.content ? p.content : engine::WidgetRef(engine::Text({.text = p.message}));
    const CoreTooltipPosition requested = p.position;
    const PopoverEntryHandle handle = PopoverOverlayHandler::show(
        alignmentFor(requested),
        [content](engine::BuildContext& context) { return buildBubble(context, content); },
        context(),
        {.consumeOutsideTaps = false,
         .dismissBackdropFocus = false,
         .follow = false,
         .modal = false,
         .onFlipResolved =
             [bubble, requested](bool invertedHorizontally, bool invertedVertically) {
               if (bubble->closed) return;
               const bool vertical =
                   requested == CoreTooltipPosition::top || requested == CoreTooltipPosition::bottom;
               const bool flipped = vertical ? invertedVertically : invertedHorizontally;
               bubble->position = flipped ? opposite(requested) : requested;
             }});
    handle_ = handle;
    closing_ = handle.future().whenComplete(platform::bindWeak(weak_.weak(), [handle](TooltipState& self) {
      if (self.handle_ == handle) self.handle_ = {};
    }));
    gone_ = handle.animationFuture().whenComplete([bubble] { bubble->closed = true; });
  }

  bool hasBubble() const { return widget().props.content || !widget().props.message.empty(); }

  PopoverEntryHandle handle_;
  platform::Subscription closing_;
  platform::Subscription gone_;
  platform::WeakPtrFactory<TooltipState> weak_{this};
};

}  // namespace tooltip_detail

ResolvedTooltip resolveTooltip(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  // No kit theme carries a tooltip entry: every value below is fixed.
  (void)resolveStyleChain(CoreTooltipStyle{}, {std::optional<CoreTooltipStyle>{}});
  const auto color = [&](CoreColorToken t) {
    return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(t)));
  };
  ResolvedTooltip r;
  r.fill = color(CoreColorToken::onSurface);
  r.radius = 8 * s;
  r.padding = engine::EdgeInsets::symmetric(10 * s, 6 * s);
  r.margin = engine::EdgeInsets::all(8 * s);
  r.textStyle = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::labelSmall}, theme,
                                                color(CoreColorToken::surface));
  const ThemeData& surfaceTheme = resolveSurfaceTheme(context);
  if (const auto token = surfaceTheme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context))) {
    r.blurRadius = token->blurRadius;
    r.saturation = token->saturation;
    r.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    r.opacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);
  }
  r.sheen = resolveSurfaceSheen(surfaceTheme, CoreSurfaceRole::functional);
  return r;
}

std::unique_ptr<engine::StateBase> Tooltip::createState() const {
  return std::make_unique<tooltip_detail::TooltipState>();
}

}  // namespace tarvik::kit
