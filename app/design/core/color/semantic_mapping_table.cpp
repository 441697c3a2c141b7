#include "app/design/core/color/semantic_mapping_table.hpp"

namespace tarvik::detail {

namespace {

using T = CoreColorToken;

constexpr SemanticStop C(ChromaticScale PrimitiveColors::*family, CoreColor ChromaticScale::*tone) {
  return {.family = family, .tone = tone};
}
constexpr SemanticStop N(CoreColor NeutralScale::*tone) { return {.neutral = tone}; }
constexpr SemanticStop keep{};
constexpr SemanticStop chosen{.chosen = true};

constexpr auto primary = &PrimitiveColors::primary;
constexpr auto secondary = &PrimitiveColors::secondary;
constexpr auto tertiary = &PrimitiveColors::tertiary;
constexpr auto success = &PrimitiveColors::success;
constexpr auto info = &PrimitiveColors::info;
constexpr auto warning = &PrimitiveColors::warning;
constexpr auto error = &PrimitiveColors::error;
constexpr auto tint95 = &ChromaticScale::tint95;
constexpr auto tint85 = &ChromaticScale::tint85;
constexpr auto tint55 = &ChromaticScale::tint55;
constexpr auto base = &ChromaticScale::base;
constexpr auto shade55 = &ChromaticScale::shade55;
constexpr auto shade85 = &ChromaticScale::shade85;
constexpr auto shade95 = &ChromaticScale::shade95;
constexpr auto white = &NeutralScale::white;
constexpr auto tone99 = &NeutralScale::tone99;
constexpr auto tone95 = &NeutralScale::tone95;
constexpr auto tone90 = &NeutralScale::tone90;
constexpr auto tone84 = &NeutralScale::tone84;
constexpr auto tone77 = &NeutralScale::tone77;
constexpr auto tone69 = &NeutralScale::tone69;
constexpr auto tone50 = &NeutralScale::tone50;
constexpr auto tone40 = &NeutralScale::tone40;
constexpr auto tone31 = &NeutralScale::tone31;
constexpr auto tone23 = &NeutralScale::tone23;
constexpr auto tone16 = &NeutralScale::tone16;
constexpr auto tone10 = &NeutralScale::tone10;
constexpr auto black = &NeutralScale::black;

}  // namespace

const std::array<SemanticRow, 80>& semanticRows() {
  static constexpr std::array<SemanticRow, 80> rows{{
      // slot                       light                  dark                   high-contrast light    high-contrast dark
      {T::surface,                 N(tone99),             N(tone10),             keep,                  keep},
      {T::surfaceDim,              N(tone95),             N(black),              keep,                  keep},
      {T::surfaceBright,           N(tone99),             N(tone23),             keep,                  keep},
      {T::surfaceContainerLowest,  N(tone99),             N(black),              keep,                  keep},
      {T::surfaceContainerLow,     N(tone95),             N(tone10),             keep,                  keep},
      {T::surfaceContainer,        N(tone90),             N(tone16),             keep,                  keep},
      {T::surfaceContainerHigh,    N(tone84),             N(tone23),             keep,                  keep},
      {T::surfaceContainerHighest, N(tone77),             N(tone31),             keep,                  keep},
      {T::onSurface,               N(tone10),             N(tone99),             N(black),              N(white)},
      {T::onSurfaceVariant,        N(tone31),             N(tone77),             N(tone16),             N(tone95)},
      {T::placeholder,             N(tone40),             N(tone69),             N(tone23),             N(tone90)},
      {T::link,                    C(info, shade85),      C(info, tint85),       C(info, shade95),      C(info, tint95)},
      {T::onSurfaceSubtle,         N(tone40),             N(tone69),             N(tone23),             N(tone90)},
      {T::surfaceRaised,           N(tone99),             N(tone31),             keep,                  keep},
      {T::surfaceTint,             C(primary, base),      C(primary, tint55),    keep,                  keep},
      {T::primary,                 C(primary, base),      C(primary, tint55),    C(primary, shade95),   C(primary, tint95)},
      {T::onPrimary,               N(tone99),             C(primary, shade95),   N(white),              N(black)},
      {T::primaryContainer,        chosen,                chosen,                keep,                  keep},
      {T::onPrimaryContainer,      C(primary, shade95),   C(primary, tint95),    keep,                  keep},
      {T::primaryFixed,            C(primary, tint95),    C(primary, tint95),    keep,                  keep},
      {T::primaryFixedDim,         C(primary, tint85),    C(primary, tint85),    keep,                  keep},
      {T::onPrimaryFixed,          C(primary, shade95),   C(primary, shade95),   keep,                  keep},
      {T::onPrimaryFixedVariant,   C(primary, shade55),   C(primary, shade55),   keep,                  keep},
      {T::primaryText,             C(primary, shade85),   C(primary, tint85),    C(primary, shade95),   C(primary, tint95)},
      {T::primaryTextLarge,        C(primary, shade85),   C(primary, tint55),    C(primary, shade95),   C(primary, tint95)},
      {T::secondary,               C(secondary, base),    C(secondary, tint55),  C(secondary, shade95), C(secondary, tint95)},
      {T::onSecondary,             N(tone99),             C(secondary, shade95), N(white),              N(black)},
      {T::secondaryContainer,      C(secondary, tint95),  C(secondary, shade85), keep,                  keep},
      {T::onSecondaryContainer,    C(secondary, shade95), C(secondary, tint95),  keep,                  keep},
      {T::secondaryFixed,          C(secondary, tint95),  C(secondary, tint95),  keep,                  keep},
      {T::secondaryFixedDim,       C(secondary, tint85),  C(secondary, tint85),  keep,                  keep},
      {T::onSecondaryFixed,        C(secondary, shade95), C(secondary, shade95), keep,                  keep},
      {T::onSecondaryFixedVariant, C(secondary, shade55), C(secondary, shade55), keep,                  keep},
      {T::tertiary,                C(tertiary, base),     C(tertiary, tint55),   C(tertiary, shade95),  C(tertiary, tint95)},
      {T::onTertiary,              N(tone99),             C(tertiary, shade95),  N(white),              N(black)},
      {T::tertiaryContainer,       C(tertiary, tint95),   C(tertiary, shade85),  keep,                  keep},
      {T::onTertiaryContainer,     C(tertiary, shade95),  C(tertiary, tint95),   keep,                  keep},
      {T::tertiaryFixed,           C(tertiary, tint95),   C(tertiary, tint95),   keep,                  keep},
      {T::tertiaryFixedDim,        C(tertiary, tint85),   C(tertiary, tint85),   keep,                  keep},
      {T::onTertiaryFixed,         C(tertiary, shade95),  C(tertiary, shade95),  keep,                  keep},
      {T::onTertiaryFixedVariant,  C(tertiary, shade55),  C(tertiary, shade55),  keep,                  keep},
      {T::error,                   C(error, base),        C(error, tint55),      C(error, shade95),     C(error, tint95)},
      {T::onError,                 N(tone99),             C(error, shade95),     N(white),              N(black)},
      {T::errorContainer,          C(error, tint95),      C(error, shade85),     keep,                  keep},
      {T::onErrorContainer,        C(error, shade95),     C(error, tint95),      keep,                  keep},
      {T::errorStrong,             C(error, shade85),     C(error, tint95),      C(error, shade95),     C(error, tint55)},
      {T::primaryHover,            C(primary, shade55),   C(primary, tint85),    C(primary, shade85),   C(primary, tint85)},
      {T::primaryPressed,          C(primary, shade85),   C(primary, tint95),    C(primary, shade55),   C(primary, tint55)},
      {T::secondaryHover,          C(secondary, shade55), C(secondary, tint85),  C(secondary, shade85), C(secondary, tint85)},
      {T::secondaryPressed,        C(secondary, shade85), C(secondary, tint95),  C(secondary, shade55), C(secondary, tint55)},
      {T::errorPressed,            C(error, shade55),     C(error, tint85),      C(error, shade55),     C(error, tint55)},
      {T::focusRing,               C(primary, base),      C(primary, tint55),    C(primary, shade95),   C(primary, tint95)},
      {T::success,                 C(success, base),      C(success, tint55),    C(success, shade95),   C(success, tint95)},
      {T::onSuccess,               N(tone99),             C(success, shade95),   N(white),              N(black)},
      {T::successContainer,        C(success, tint95),    C(success, shade85),   keep,                  keep},
      {T::onSuccessContainer,      C(success, shade95),   C(success, tint95),    keep,                  keep},
      {T::warning,                 C(warning, base),      C(warning, tint55),    C(warning, shade95),   C(warning, tint95)},
      {T::onWarning,               N(tone10),             C(warning, shade95),   N(white),              N(black)},
      {T::warningContainer,        C(warning, tint95),    C(warning, shade85),   keep,                  keep},
      {T::onWarningContainer,      C(warning, shade95),   C(warning, tint95),    keep,                  keep},
      {T::info,                    C(info, base),         C(info, tint55),       C(info, shade95),      C(info, tint95)},
      {T::onInfo,                  N(tone99),             C(info, shade95),      N(white),              N(black)},
      {T::infoContainer,           C(info, tint95),       C(info, shade85),      keep,                  keep},
      {T::onInfoContainer,         C(info, shade95),      C(info, tint95),       keep,                  keep},
      {T::errorIcon,               C(error, base),        C(error, tint55),      C(error, shade95),     C(error, tint95)},
      {T::successIcon,             C(success, base),      C(success, tint55),    C(success, shade95),   C(success, tint95)},
      {T::warningIcon,             C(warning, shade55),   C(warning, tint55),    C(warning, shade95),   C(warning, tint95)},
      {T::infoIcon,                C(info, base),         C(info, tint55),       C(info, shade95),      C(info, tint95)},
      {T::outline,                 N(tone40),             N(tone69),             N(tone31),             N(tone84)},
      {T::outlineVariant,          N(tone77),             N(tone40),             N(tone50),             N(tone69)},
      {T::outlineSubtle,           N(tone77),             N(tone40),             N(tone50),             N(tone69)},
      {T::inverseSurface,          N(tone10),             N(tone99),             keep,                  keep},
      {T::inverseOnSurface,        N(tone99),             N(tone10),             keep,                  keep},
      {T::inversePrimary,          C(primary, tint55),    C(primary, shade55),   keep,                  keep},
      {T::shadow,                  N(black),              N(black),              keep,                  keep},
      {T::surfaceHighlight,        N(white),              N(tone69),             keep,                  keep},
      {T::scrim,                   N(black),              N(black),              keep,                  keep},
      {T::disabledContent,         N(tone50),             N(tone50),             N(tone31),             N(tone84)},
      {T::disabledContainer,       N(tone90),             N(tone16),             keep,                  keep},
      {T::disabledOutline,         N(tone77),             N(tone31),             N(tone50),             N(tone69)},
  }};
  return rows;
}

}  // namespace tarvik::detail
