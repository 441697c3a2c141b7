#include "app/design/core/color/core_color_scheme_slots.hpp"

#include <cstddef>

namespace tarvik::detail {
namespace {

// Every slot once, in slot order: how `Slots` holds it (`required`: a `CoreRequiredSlot`;
// `color`: a colour or an optional one, taken as it is) and whether `copyWith` may replace
// it (`fixed`: no `Changes` member, a copy keeps the receiver's colour).
#define TARVIK_COLOR_SLOTS(X)                       \
  X(surface, required, replaceable)                 \
  X(surfaceDim, required, replaceable)              \
  X(surfaceBright, required, replaceable)           \
  X(surfaceContainerLowest, required, replaceable)  \
  X(surfaceContainerLow, required, replaceable)     \
  X(surfaceContainer, required, replaceable)        \
  X(surfaceContainerHigh, required, replaceable)    \
  X(surfaceContainerHighest, required, replaceable) \
  X(onSurface, required, replaceable)               \
  X(onSurfaceVariant, required, replaceable)        \
  X(placeholder, required, replaceable)             \
  X(link, required, replaceable)                    \
  X(onSurfaceSubtle, required, replaceable)         \
  X(surfaceRaised, required, replaceable)           \
  X(surfaceTint, required, fixed)                   \
  X(primary, color, replaceable)                    \
  X(onPrimary, required, replaceable)               \
  X(primaryContainer, required, replaceable)        \
  X(onPrimaryContainer, required, replaceable)      \
  X(primaryFixed, required, fixed)                  \
  X(primaryFixedDim, required, fixed)               \
  X(onPrimaryFixed, required, fixed)                \
  X(onPrimaryFixedVariant, required, fixed)         \
  X(primaryText, required, replaceable)             \
  X(primaryTextLarge, required, replaceable)        \
  X(secondary, color, replaceable)                  \
  X(onSecondary, required, replaceable)             \
  X(secondaryContainer, required, replaceable)      \
  X(onSecondaryContainer, required, replaceable)    \
  X(secondaryFixed, required, fixed)                \
  X(secondaryFixedDim, required, fixed)             \
  X(onSecondaryFixed, required, fixed)              \
  X(onSecondaryFixedVariant, required, fixed)       \
  X(tertiary, required, replaceable)                \
  X(onTertiary, required, replaceable)              \
  X(tertiaryContainer, required, replaceable)       \
  X(onTertiaryContainer, required, replaceable)     \
  X(tertiaryFixed, required, fixed)                 \
  X(tertiaryFixedDim, required, fixed)              \
  X(onTertiaryFixed, required, fixed)               \
  X(onTertiaryFixedVariant, required, fixed)        \
  X(error, color, replaceable)                      \
  X(onError, required, replaceable)                 \
  X(errorContainer, required, replaceable)          \
  X(onErrorContainer, required, replaceable)        \
  X(errorStrong, required, replaceable)             \
  X(primaryHover, required, replaceable)            \
  X(primaryPressed, required, replaceable)          \
  X(secondaryHover, required, replaceable)          \
  X(secondaryPressed, required, replaceable)        \
  X(errorPressed, required, replaceable)            \
  X(focusRing, required, replaceable)               \
  X(success, color, replaceable)                    \
  X(onSuccess, required, replaceable)               \
  X(successContainer, required, replaceable)        \
  X(onSuccessContainer, required, replaceable)      \
  X(warning, color, replaceable)                    \
  X(onWarning, required, replaceable)               \
  X(warningContainer, required, replaceable)        \
  X(onWarningContainer, required, replaceable)      \
  X(info, color, replaceable)                       \
  X(onInfo, required, replaceable)                  \
  X(infoContainer, required, replaceable)           \
  X(onInfoContainer, required, replaceable)         \
  X(errorIcon, required, replaceable)               \
  X(successIcon, required, replaceable)             \
  X(warningIcon, required, replaceable)             \
  X(infoIcon, required, replaceable)                \
  X(outline, required, replaceable)                 \
  X(outlineVariant, required, replaceable)          \
  X(outlineSubtle, required, replaceable)           \
  X(inverseSurface, required, fixed)                \
  X(inverseOnSurface, required, replaceable)        \
  X(inversePrimary, required, replaceable)          \
  X(shadow, required, fixed)                        \
  X(surfaceHighlight, required, replaceable)        \
  X(scrim, required, replaceable)                   \
  X(disabledContent, required, replaceable)         \
  X(disabledContainer, required, replaceable)       \
  X(disabledOutline, required, replaceable)         \
  X(syntaxKeyword, color, replaceable)              \
  X(syntaxType, color, replaceable)                 \
  X(syntaxFunction, color, replaceable)             \
  X(syntaxString, color, replaceable)               \
  X(categoryRed, color, replaceable)                \
  X(onCategoryRed, color, replaceable)              \
  X(categoryRedContainer, color, replaceable)       \
  X(onCategoryRedContainer, color, replaceable)     \
  X(categoryRedOutline, color, replaceable)         \
  X(categoryOrange, color, replaceable)             \
  X(onCategoryOrange, color, replaceable)           \
  X(categoryOrangeContainer, color, replaceable)    \
  X(onCategoryOrangeContainer, color, replaceable)  \
  X(categoryOrangeOutline, color, replaceable)      \
  X(categoryYellow, color, replaceable)             \
  X(onCategoryYellow, color, replaceable)           \
  X(categoryYellowContainer, color, replaceable)    \
  X(onCategoryYellowContainer, color, replaceable)  \
  X(categoryYellowOutline, color, replaceable)      \
  X(categoryGreen, color, replaceable)              \
  X(onCategoryGreen, color, replaceable)            \
  X(categoryGreenContainer, color, replaceable)     \
  X(onCategoryGreenContainer, color, replaceable)   \
  X(categoryGreenOutline, color, replaceable)       \
  X(categoryBlue, color, replaceable)               \
  X(onCategoryBlue, color, replaceable)             \
  X(categoryBlueContainer, color, replaceable)      \
  X(onCategoryBlueContainer, color, replaceable)    \
  X(categoryBlueOutline, color, replaceable)        \
  X(categoryPurple, color, replaceable)             \
  X(onCategoryPurple, color, replaceable)           \
  X(categoryPurpleContainer, color, replaceable)    \
  X(onCategoryPurpleContainer, color, replaceable)  \
  X(categoryPurpleOutline, color, replaceable)      \
  X(categoryPink, color, replaceable)               \
  X(onCategoryPink, color, replaceable)             \
  X(categoryPinkContainer, color, replaceable)      \
  X(onCategoryPinkContainer, color, replaceable)    \
  X(categoryPinkOutline, color, replaceable)        \
  X(categoryBrown, color, replaceable)              \
  X(onCategoryBrown, color, replaceable)            \
  X(categoryBrownContainer, color, replaceable)     \
  X(onCategoryBrownContainer, color, replaceable)   \
  X(categoryBrownOutline, color, replaceable)       \
  X(categoryGray, color, replaceable)               \
  X(onCategoryGray, color, replaceable)             \
  X(categoryGrayContainer, color, replaceable)      \
  X(onCategoryGrayContainer, color, replaceable)    \
  X(categoryGrayOutline, color, replaceable)

#define TARVIK_SLOT_TOKEN(name, holder, copy) CoreColorToken::name,
constexpr std::array<CoreColorToken, CoreColorScheme::slotCount> kListedOrder{TARVIK_COLOR_SLOTS(TARVIK_SLOT_TOKEN)};
#undef TARVIK_SLOT_TOKEN

constexpr bool listedInSlotOrder() {
  for (std::size_t i = 0; i < kListedOrder.size(); ++i) {
    if (kListedOrder[i].index() != i) return false;
  }
  return true;
}
static_assert(listedInSlotOrder(), "TARVIK_COLOR_SLOTS must list every slot in slot order");

}  // namespace

CoreColorScheme::SlotArray slotArrayOf(const CoreColorScheme::Slots& slots) {
#define TARVIK_SLOT_HOLDER_required(name) slots.name.color()
#define TARVIK_SLOT_HOLDER_color(name) slots.name
#define TARVIK_SLOT_VALUE(name, holder, copy) TARVIK_SLOT_HOLDER_##holder(name),
  return {TARVIK_COLOR_SLOTS(TARVIK_SLOT_VALUE)};
#undef TARVIK_SLOT_VALUE
#undef TARVIK_SLOT_HOLDER_color
#undef TARVIK_SLOT_HOLDER_required
}

const std::array<std::optional<CoreColor> CoreColorScheme::Changes::*, CoreColorScheme::slotCount>&
changeMembers() {
#define TARVIK_CHANGE_replaceable(name) &CoreColorScheme::Changes::name
#define TARVIK_CHANGE_fixed(name) nullptr
#define TARVIK_CHANGE_MEMBER(name, holder, copy) TARVIK_CHANGE_##copy(name),
  static constexpr std::array<std::optional<CoreColor> CoreColorScheme::Changes::*, CoreColorScheme::slotCount>
      members{TARVIK_COLOR_SLOTS(TARVIK_CHANGE_MEMBER)};
#undef TARVIK_CHANGE_MEMBER
#undef TARVIK_CHANGE_fixed
#undef TARVIK_CHANGE_replaceable
  return members;
}

#undef TARVIK_COLOR_SLOTS

const std::array<CoreColorToken, 70>& namedMapTokens() {
  static constexpr std::array<CoreColorToken, 70> tokens{
    CoreColorToken::primary,
    CoreColorToken::onPrimary,
    CoreColorToken::primaryContainer,
    CoreColorToken::onPrimaryContainer,
    CoreColorToken::secondary,
    CoreColorToken::onSecondary,
    CoreColorToken::secondaryContainer,
    CoreColorToken::onSecondaryContainer,
    CoreColorToken::tertiary,
    CoreColorToken::onTertiary,
    CoreColorToken::tertiaryContainer,
    CoreColorToken::onTertiaryContainer,
    CoreColorToken::error,
    CoreColorToken::onError,
    CoreColorToken::errorContainer,
    CoreColorToken::onErrorContainer,
    CoreColorToken::errorStrong,
    CoreColorToken::focusRing,
    CoreColorToken::primaryHover,
    CoreColorToken::primaryPressed,
    CoreColorToken::secondaryHover,
    CoreColorToken::secondaryPressed,
    CoreColorToken::errorPressed,
    CoreColorToken::success,
    CoreColorToken::onSuccess,
    CoreColorToken::successContainer,
    CoreColorToken::onSuccessContainer,
    CoreColorToken::warning,
    CoreColorToken::onWarning,
    CoreColorToken::warningContainer,
    CoreColorToken::onWarningContainer,
    CoreColorToken::info,
    CoreColorToken::onInfo,
    CoreColorToken::infoContainer,
    CoreColorToken::onInfoContainer,
    CoreColorToken::errorIcon,
    CoreColorToken::successIcon,
    CoreColorToken::warningIcon,
    CoreColorToken::infoIcon,
    CoreColorToken::surface,
    CoreColorToken::onSurface,
    CoreColorToken::onSurfaceVariant,
    CoreColorToken::placeholder,
    CoreColorToken::link,
    CoreColorToken::onSurfaceSubtle,
    CoreColorToken::surfaceRaised,
    CoreColorToken::surfaceTint,
    CoreColorToken::surfaceDim,
    CoreColorToken::surfaceBright,
    CoreColorToken::surfaceContainerLowest,
    CoreColorToken::surfaceContainerLow,
    CoreColorToken::surfaceContainer,
    CoreColorToken::surfaceContainerHigh,
    CoreColorToken::surfaceContainerHighest,
    CoreColorToken::outline,
    CoreColorToken::outlineVariant,
    CoreColorToken::outlineSubtle,
    CoreColorToken::inverseSurface,
    CoreColorToken::inverseOnSurface,
    CoreColorToken::inversePrimary,
    CoreColorToken::shadow,
    CoreColorToken::surfaceHighlight,
    CoreColorToken::scrim,
    CoreColorToken::disabledContent,
    CoreColorToken::disabledContainer,
    CoreColorToken::disabledOutline,
    CoreColorToken::syntaxKeyword,
    CoreColorToken::syntaxType,
    CoreColorToken::syntaxFunction,
    CoreColorToken::syntaxString,
  };
  return tokens;
}

}  // namespace tarvik::detail
