#include "app/design/core/typography/typography_tables.hpp"

#include <optional>
#include <string>

namespace tarvik {

namespace {

constexpr std::nullopt_t none = std::nullopt;

CoreTextStyle role(double fontSize, std::optional<double> lineHeight,
                   std::optional<double> lineHeightPx, int fontWeight, double letterSpacing,
                   std::optional<std::string> fontFamily) {
  return {
      .fontSize = fontSize,
      .lineHeight = lineHeight,
      .lineHeightPx = lineHeightPx,
      .fontWeight = fontWeight,
      .letterSpacing = letterSpacing,
      .fontFamily = std::move(fontFamily),
  };
}

}  // namespace

const CoreTypography& defaultTypography() {
  static const CoreTypography typography{
      // role               size, lineHeight, lineHeightPx, weight, tracking, family
      .displayLarge =   role(52.0, 1.4, none, 700, -0.02, none),
      .displayMedium =  role(48.0, 1.4, none, 700, -0.02, none),
      .displaySmall =   role(44.0, 1.4, none, 700, -0.02, none),
      .headlineLarge =  role(32.0, 1.4, none, 700, -0.02, none),
      .headlineMedium = role(28.0, 1.4, none, 700, -0.02, none),
      .headlineSmall =  role(24.0, 1.4, none, 700, -0.02, none),
      .titleLarge =     role(20.0, 1.4, none, 600, -0.02, none),
      .titleMedium =    role(18.0, 1.4, none, 600, -0.01, none),
      .titleSmall =     role(16.0, 1.4, none, 600, -0.01, none),
      .bodyLarge =      role(15.0, 1.5, none, 400, -0.01, none),
      .bodyMedium =     role(14.0, 1.5, none, 400, -0.01, none),
      .bodySmall =      role(13.0, 1.5, none, 400, -0.01, none),
      .bodyXs =         role(12.0, 1.5, none, 400, -0.01, none),
      .labelXl2 =       role(16.0, 1.4, none, 500, -0.01, none),
      .labelXl =        role(15.0, 1.4, none, 500, -0.01, none),
      .labelLarge =     role(14.0, 1.4, none, 500, -0.01, none),
      .labelMedium =    role(13.0, 1.4, none, 500, -0.01, none),
      .labelSmall =     role(12.0, 1.4, none, 500, -0.01, none),
      .labelXs =        role(11.0, 1.4, none, 500, -0.01, none),
      .codeXs =         role(11.0, none, 21.0, 400, 0.0, "Geist Mono"),
      .codeSm =         role(12.0, none, 21.0, 400, 0.0, "Geist Mono"),
      .codeMd =         role(13.0, none, 21.0, 400, 0.0, "Geist Mono"),
  };
  return typography;
}

namespace detail {

const std::array<CoreHeadingSizes, 2>& headingSizesByTier() {
  static constexpr std::array<CoreHeadingSizes, 2> rows{{
      //           display-large, -medium, -small, headline-large, -medium, -small
      /* mobile */ {36.0, 32.0, 28.0, 24.0, 20.0, 16.0},
      /* tablet */ {44.0, 40.0, 36.0, 28.0, 24.0, 20.0},
  }};
  return rows;
}

}  // namespace detail

}  // namespace tarvik
