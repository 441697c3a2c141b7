#include "app/design/components/display/avatar.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/typography_tier_scope.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

#include <utf8proc.h>

namespace tarvik::kit {

ResolvedAvatar resolveAvatar(engine::BuildContext& context, const std::optional<CoreAvatarStyle>& style,
                             CoreAvatarShape shape, CoreComponentSize size) {
  const ThemeData& theme = Theme::of(context);
  const CoreAvatarStyle s = resolveStyleChain(CoreAvatarStyle{}, {style});
  const CoreAvatarStyle row =
      resolveSizeRow(CoreAvatarStyle::defaultsBySize(), size).merge(CoreAvatarStyle::defaultsByShape().at(shape));

  ResolvedAvatar out;
  out.diameter = s.diameter.value_or(row.diameter.value_or(CoreAvatarStyle::diameterFor(size))) * theme.scaling();
  out.containerStyle = CoreOutlinedContainerStyle{
      .backgroundColor = s.backgroundColor.value_or(CoreColor(CoreColorToken::primaryContainer)),
      .borderColor = CoreColor(std::uint32_t{0}),
      .borderRadius = s.borderRadius ? s.borderRadius : row.borderRadius,
      .borderWidth = 0.0,
      .width = out.diameter,
      .height = out.diameter};
  const CoreIconStyle icon = CoreAvatarStyle::childIconStyleFor(size);
  const std::optional<double> styleIconSize = s.iconStyle ? s.iconStyle->size : std::nullopt;
  out.iconTheme = {.size = styleIconSize ? styleIconSize : icon.size};
  out.textStyle = CoreTextStyleToToolkit::toValue(
      CoreTextStyle{.fontWeight = 600, .color = CoreColor(CoreColorToken::onPrimaryContainer)}
          .merge(CoreAvatarStyle::fallbackRoleFor(size))
          .merge(s.initialsStyle),
      theme);
  return out;
}

std::string Avatar::shownInitials(const std::optional<std::string>& initials) {
  if (!initials) return "?";
  const std::string& text = *initials;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t at = 0;
  int clusters = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (at < size) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &cp);
    const bool valid = length > 0;
    if (!valid) length = 1;
    // A cluster starts at the first character, after a malformed byte, at a malformed
    // byte, and wherever the extended grapheme rules allow a break.
    const bool starts = previous < 0 || !valid || utf8proc_grapheme_break_stateful(previous, cp, &state);
    if (starts && ++clusters > 2) break;
    previous = valid ? cp : -1;
    if (!valid) state = 0;
    at += length;
  }
  return text.substr(0, static_cast<std::size_t>(at));
}

engine::WidgetRef Avatar::build(engine::BuildContext&) const {
  return TypographyTierScope(
      {.tier = CoreBreakpointTier::desktop,
       .child = engine::Builder({.builder = [props = props](engine::BuildContext& context) -> engine::WidgetRef {
         const ResolvedAvatar r = resolveAvatar(context, props.style, props.shape, props.size);
         engine::WidgetRef content;
         if (props.child) {
           content = engine::IconTheme::merge(context, r.iconTheme, props.child);
         } else {
           content = engine::Text({.text = shownInitials(props.initials),
                                   .style = r.textStyle,
                                   .maxLines = 1,
                                   .textScaleFactor = 1.0});
         }
         return OutlinedContainer({.style = r.containerStyle,
                                   .role = CoreSurfaceRole::content,
                                   .child = engine::Center({.child = std::move(content)})});
       }})});
}

}  // namespace tarvik::kit
