#include "app/design/core/typography/core_typography.hpp"

#include "app/design/core/typography/core_number_text.hpp"
#include "app/design/core/typography/typography_tables.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

constexpr std::array<CoreTextStyle CoreTypography::*, CoreTextStyleToken::count> kRoles{
    &CoreTypography::displayLarge,  &CoreTypography::displayMedium,  &CoreTypography::displaySmall,
    &CoreTypography::headlineLarge, &CoreTypography::headlineMedium, &CoreTypography::headlineSmall,
    &CoreTypography::titleLarge,    &CoreTypography::titleMedium,    &CoreTypography::titleSmall,
    &CoreTypography::bodyLarge,     &CoreTypography::bodyMedium,     &CoreTypography::bodySmall,
    &CoreTypography::bodyXs,        &CoreTypography::labelXl2,       &CoreTypography::labelXl,
    &CoreTypography::labelLarge,    &CoreTypography::labelMedium,    &CoreTypography::labelSmall,
    &CoreTypography::labelXs,       &CoreTypography::codeXs,         &CoreTypography::codeSm,
    &CoreTypography::codeMd,
};

constexpr std::array kHeadingRoles{
    CoreTextStyleToken::displayLarge,   CoreTextStyleToken::displayMedium,
    CoreTextStyleToken::displaySmall,   CoreTextStyleToken::headlineLarge,
    CoreTextStyleToken::headlineMedium, CoreTextStyleToken::headlineSmall,
};

constexpr std::string_view kMonospaceFamily = "Geist Mono";

bool isMonospace(const CoreTextStyle& style) {
  return style.fontFamily && *style.fontFamily == kMonospaceFamily;
}

}  // namespace

const CoreTextStyle& CoreTextStyleToken::select(const CoreTypography& typography) const {
  return typography.*kRoles[index_];
}

const CoreTextStyle& CoreTypography::role(CoreTextStyleToken token) const {
  return this->*kRoles[token.index()];
}

CoreTypography CoreTypography::map(
    const std::function<CoreTextStyle(const CoreTextStyle&)>& f) const {
  CoreTypography out;
  for (const auto member : kRoles) out.*member = f(this->*member);
  return out;
}

CoreTypography CoreTypography::scale(double factor) const {
  return map([factor](const CoreTextStyle& style) { return style.scale(factor); });
}

CoreTextStyle CoreTypography::resolve(const CoreTextStyle& style) const {
  if (!style.token) return style;
  const CoreTextStyle& role = style.token->select(*this);
  if (!style.color) return role;
  return role.copyWith({.color = style.color});
}

CoreTypography CoreTypography::atTier(CoreBreakpointTier tier, CoreBreakpointTier from) const {
  if (tier == from) return *this;
  const CoreTrackingRule& rule = CoreTrackingRule::kuvo();
  CoreTypography out = *this;
  for (const auto token : kHeadingRoles) {
    CoreTextStyle& style = out.*kRoles[token.index()];
    if (!style.fontSize) continue;
    const double source = kuvoSizeAt(from, token);
    const double target = kuvoSizeAt(tier, token);
    style.fontSize = *style.fontSize / source * target;
    if (style.lineHeightPx) style.lineHeightPx = *style.lineHeightPx / source * target;
    if (!isMonospace(style) && style.letterSpacing &&
        *style.letterSpacing == rule.trackingAt(source)) {
      style.letterSpacing = rule.trackingAt(target);
    }
  }
  return out;
}

double CoreHeadingSizes::sizeOf(CoreTextStyleToken token) const {
  const std::array sizes{displayLarge,  displayMedium,  displaySmall,
                         headlineLarge, headlineMedium, headlineSmall};
  for (std::size_t i = 0; i < kHeadingRoles.size(); ++i) {
    if (kHeadingRoles[i] == token) return sizes[i];
  }
  throw platform::ArgumentError(
      "token", "not a heading role — a viewport tier sizes display and headline only",
      token.toString());
}

double kuvoSizeAt(CoreBreakpointTier tier, CoreTextStyleToken token) {
  if (tier == CoreBreakpointTier::desktop) return *defaultTypography().role(token).fontSize;
  return detail::headingSizesByTier()[static_cast<std::size_t>(tier)].sizeOf(token);
}

CoreTrackingRule CoreTrackingRule::read(std::span<const CoreTextStyle> styles) {
  // Tracking values in first-seen order with the sizes tracked at each.
  std::vector<std::pair<double, std::vector<double>>> steps;
  for (const auto& style : styles) {
    if (isMonospace(style)) continue;
    if (!style.fontSize || !style.letterSpacing) {
      throw platform::FormatError("a sans role states no font size or no tracking");
    }
    auto step = std::find_if(steps.begin(), steps.end(),
                             [&](const auto& s) { return s.first == *style.letterSpacing; });
    if (step == steps.end()) {
      steps.push_back({*style.letterSpacing, {}});
      step = steps.end() - 1;
    }
    step->second.push_back(*style.fontSize);
  }
  if (steps.size() != 2) {
    std::string values;
    for (const auto& [tracking, sizes] : steps) {
      if (!values.empty()) values += ", ";
      values += coreDoubleText(tracking);
    }
    throw platform::FormatError("the sans roles track at " + values +
                                " em — not two steps, so there is no rule to extend to the "
                                "sizes no role sits at");
  }
  if (steps[1].first < steps[0].first) std::swap(steps[0], steps[1]);
  const auto& [tight, tightSizes] = steps[0];
  const auto& [loose, looseSizes] = steps[1];
  const double smallestTight = *std::min_element(tightSizes.begin(), tightSizes.end());
  const double largestLoose = *std::max_element(looseSizes.begin(), looseSizes.end());
  if (!(smallestTight > largestLoose)) {
    throw platform::FormatError(
        "a " + coreDoubleText(largestLoose) + "px sans role tracks looser than a " +
        coreDoubleText(smallestTight) + "px one — the two steps are not split by size");
  }
  return {smallestTight, tight, loose};
}

const CoreTrackingRule& CoreTrackingRule::kuvo() {
  static const CoreTrackingRule rule = [] {
    const CoreTypography& typography = defaultTypography();
    std::vector<CoreTextStyle> roles;
    for (const auto token : CoreTextStyleToken::all()) roles.push_back(typography.role(token));
    return read(roles);
  }();
  return rule;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreTypography>::operator()(
    const tarvik::CoreTypography& typography) const {
  std::size_t seed = tarvik::CoreTextStyleToken::count;
  for (const auto token : tarvik::CoreTextStyleToken::all()) {
    seed = tarvik::platform::hashOf(seed, typography.role(token));
  }
  return seed;
}

std::size_t std::hash<tarvik::CoreHeadingSizes>::operator()(
    const tarvik::CoreHeadingSizes& s) const {
  return tarvik::platform::hashOf(s.displayLarge, s.displayMedium, s.displaySmall, s.headlineLarge,
                                  s.headlineMedium, s.headlineSmall);
}

std::size_t std::hash<tarvik::CoreTrackingRule>::operator()(
    const tarvik::CoreTrackingRule& r) const {
  return tarvik::platform::hashOf(r.splitSize, r.atOrAboveSplit, r.belowSplit);
}
