#include "app/design/components/theme/wrapped_text.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace wrapped_text_detail {

WrappedText::StyleFn colorPiece(SlotOf slot) {
  return [slot](engine::BuildContext&, const ThemeData& theme) -> std::optional<engine::TextStyle> {
    const ResolvedColorScheme& scheme = theme.colorScheme();
    return engine::TextStyle{.color = CoreColorToToolkit::toValue(scheme.resolve((scheme.*slot)()))};
  };
}

WrappedText::StyleFn colorPiece(CoreColor color) {
  return [color](engine::BuildContext&, const ThemeData& theme) -> std::optional<engine::TextStyle> {
    return engine::TextStyle{.color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(color))};
  };
}

WrappedText::StyleFn weightPiece(int weight) {
  return [weight](engine::BuildContext&, const ThemeData&) -> std::optional<engine::TextStyle> {
    return engine::TextStyle{.fontWeight = CoreFontWeightExt::weight(weight)};
  };
}

WrappedText::StyleFn monoPiece() {
  return [](engine::BuildContext&, const ThemeData&) -> std::optional<engine::TextStyle> {
    return engine::TextStyle{.fontFamily = kGeistMonoFamily,
                             .fontFamilyFallback = std::vector<std::string>{kGeistMonoAsset, kPretendardFamily}};
  };
}

}  // namespace wrapped_text_detail

WrappedText wrapTextRole(engine::WidgetRef view, CoreTextStyleToken role) {
  return WrappedText({
      .child = std::move(view),
      .style = [role](engine::BuildContext&, const ThemeData& theme) -> std::optional<engine::TextStyle> {
        return CoreTextStyleToToolkit::toValue(role.select(theme.typography()), theme);
      },
      .hasRole = true,
      .lineHeightPx = [role](engine::BuildContext&, const ThemeData& theme) -> std::optional<double> {
        return role.select(theme.typography()).lineHeightPx;
      },
  });
}

WrappedText wrapTextChain(engine::WidgetRef view, WrappedText::StyleFn piece) {
  if (const auto* wrapped = view.as<WrappedText>()) return wrapped->copyWithStyle(std::move(piece));
  return WrappedText({.child = std::move(view), .style = std::move(piece)});
}

WrappedText WrappedText::copyWithStyle(StyleFn piece) const {
  StyleFn old = props.style;
  return WrappedText({
      .child = props.child,
      .style = [old = std::move(old), piece = std::move(piece)](
                   engine::BuildContext& context, const ThemeData& theme) -> std::optional<engine::TextStyle> {
        engine::TextStyle base;
        if (old) {
          if (auto s = old(context, theme)) base = *s;
        }
        if (auto p = piece(context, theme)) return base.merge(*p);
        return base;
      },
      .hasRole = props.hasRole,
      .lineHeightPx = props.lineHeightPx,
  });
}

WrappedText WrappedText::copyWithLineHeightPx() const {
  return WrappedText({.child = props.child, .style = props.style, .hasRole = props.hasRole});
}

WrappedText WrappedText::operator()(engine::TextStyle style) const {
  return copyWithStyle([style = std::move(style)](engine::BuildContext&, const ThemeData&)
                           -> std::optional<engine::TextStyle> { return style; })
      .copyWithLineHeightPx();
}

engine::WidgetRef WrappedText::build(engine::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  std::optional<engine::TextStyle> chain = props.style ? props.style(context, theme) : std::nullopt;
  const engine::TextStyle& ambient = engine::DefaultTextStyle::of(context).props.style;

  engine::TextStyle style;
  if (props.hasRole) {
    const ResolvedColorScheme& scheme = theme.colorScheme();
    const engine::TextStyle base = CoreTextStyleToToolkit::toValue(
        theme.typography().bodyMedium, theme, CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface())));
    style = chain ? base.merge(*chain) : base;
  } else if (chain) {
    style = *chain;
  }

  if (style.decoration && !(*style.decoration == engine::TextDecoration::none()) && !style.decorationColor) {
    if (auto known = style.color ? style.color : ambient.color) style.decorationColor = known;
  }

  const double fontSize = style.fontSize ? *style.fontSize : ambient.fontSize.value_or(14);
  if (props.lineHeightPx) {
    if (const auto px = props.lineHeightPx(context, theme); px && fontSize > 0) style.height = *px / fontSize;
  }
  return engine::DefaultTextStyle::merge(context, std::move(style), props.child);
}

}  // namespace tarvik::kit
