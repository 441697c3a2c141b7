#include "app/design/core/core_color_scheme.hpp"

#include "app/design/core/core_color_conversion.hpp"
#include "app/design/core/core_theme_data.hpp"
#include "app/design/core/kuvo_semantic_mapping.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using T = CoreColorToken;

// A scheme with only the six never-empty slots set, to literals.
CoreColorScheme sparseScheme() {
  CoreColorScheme::SlotArray slots;
  slots[T::primary.index()] = CoreColor(0xFF000001);
  slots[T::secondary.index()] = CoreColor(0xFF000002);
  slots[T::error.index()] = CoreColor(0xFF000003);
  slots[T::success.index()] = CoreColor(0xFF000004);
  slots[T::warning.index()] = CoreColor(0xFF000005);
  slots[T::info.index()] = CoreColor(0xFF000006);
  return CoreColorScheme::fromSlots(slots);
}

CoreColorScheme withSlot(const CoreColorScheme& scheme, CoreColorToken token,
                         std::optional<CoreColor> color) {
  auto slots = scheme.slots();
  slots[token.index()] = color;
  return CoreColorScheme::fromSlots(slots);
}

TEST(CoreColorScheme, TagsLiteralsWithTheirSlotAndKeepsTokenColours) {
  const CoreColorScheme literal = sparseScheme();
  EXPECT_EQ(literal.primary()->token(), T::primary);
  EXPECT_EQ(literal.primary()->value(), 0xFF000001u);
  EXPECT_EQ(literal.primary()->opacity(), 1.0);
  EXPECT_NE(*literal.primary(), CoreColor(0xFF000001));

  const CoreColor reference(T::secondary, 0.5, {T::tertiary});
  const auto referring = withSlot(literal, T::primary, reference);
  EXPECT_EQ(referring.primary()->token(), T::secondary);
  EXPECT_EQ(referring.primary()->fallbacks().size(), 1u);

  // Transparent black becomes a token colour without a value: unresolved.
  const auto transparent = withSlot(literal, T::outline, CoreColor(0x00000000));
  EXPECT_FALSE(transparent.outline()->isResolved());
}

TEST(CoreColorScheme, NeverEmptySlotsAreRequired) {
  auto slots = sparseScheme().slots();
  slots[T::warning.index()].reset();
  try {
    CoreColorScheme::fromSlots(slots);
    FAIL();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "warning");
  }
}

TEST(CoreColorScheme, CopyWithReplacesOnlyGivenReplaceableSlots) {
  const CoreColorScheme base = KuvoSemanticMapping::light();
  const CoreColorScheme copy = base.copyWith({.primary = CoreColor(0xFF123456)});
  EXPECT_EQ(copy.primary()->value(), 0xFF123456u);
  EXPECT_EQ(copy.primary()->token(), T::primary);
  for (const auto token : CoreColorToken::all()) {
    if (token != T::primary) {
      EXPECT_EQ(copy.slot(token), base.slot(token)) << token;
    }
  }
  EXPECT_EQ(base.copyWith({}), base);

  int fixed = 0;
  for (const auto token : CoreColorToken::all()) fixed += CoreColorScheme::isReplaceable(token) ? 0 : 1;
  EXPECT_EQ(fixed, 15);
  EXPECT_FALSE(CoreColorScheme::isReplaceable(T::surfaceTint));
  EXPECT_FALSE(CoreColorScheme::isReplaceable(T::onTertiaryFixedVariant));
  CoreColorScheme::Changes changes;
  EXPECT_THROW(changes.set(T::shadow, CoreColor(0xFF000000)), platform::ArgumentError);
}

TEST(CoreColorScheme, ResolvedAndPlainSchemesCompareBySlots) {
  const CoreColorScheme plain = KuvoSemanticMapping::dark();
  const ResolvedColorScheme resolved = plain.resolved(CoreBrightness::dark);
  EXPECT_EQ(plain, resolved);
  EXPECT_EQ(std::hash<CoreColorScheme>{}(plain), std::hash<CoreColorScheme>{}(resolved));
  const CoreColorScheme copy = resolved.copyWith({});
  EXPECT_EQ(copy, resolved);

  // Fallbacks take no part in equality.
  const auto a = withSlot(plain, T::outline, CoreColor(T::outlineVariant, 1.0, {T::surface}));
  const auto b = withSlot(plain, T::outline, CoreColor(T::outlineVariant));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, plain);
}

TEST(CoreColorScheme, TextFormShowsFiveSlots) {
  EXPECT_EQ(KuvoSemanticMapping::light().toString(),
            "CoreColorScheme(primary: primary, secondary: secondary, surface: surface, "
            "onSurface: on-surface, error: error)");
  EXPECT_EQ(withSlot(sparseScheme(), T::primary, CoreColor(T::secondary, 0.5)).toString(),
            "CoreColorScheme(primary: secondary/50, secondary: secondary, surface: null, "
            "onSurface: null, error: error)");
}

TEST(CoreColorScheme, ResolvedFillsEmptySlotsFromTheHouseScheme) {
  const CoreColorScheme sparse = sparseScheme();
  const ResolvedColorScheme light = sparse.resolved(CoreBrightness::light);
  const ResolvedColorScheme dark = sparse.resolved(CoreBrightness::dark);
  EXPECT_EQ(light.outline(), *KuvoSemanticMapping::light().outline());
  EXPECT_EQ(dark.outline(), *KuvoSemanticMapping::dark().outline());
  EXPECT_EQ(light.primary().value(), 0xFF000001u);
  for (const auto token : CoreColorToken::all()) EXPECT_TRUE(light.slot(token)) << token;
  EXPECT_EQ(light.resolved(CoreBrightness::light), light);

  // The highlight is derived from the chosen surface, never taken from the house scheme.
  const auto grey = withSlot(sparse, T::surface, CoreColor(0xFF808080));
  const double greyLightness = CoreColorConversion::colorToHSL(CoreColor(0xFF808080)).lightness;
  const auto highlight = grey.resolved(CoreBrightness::dark).surfaceHighlight();
  EXPECT_EQ(highlight.token(), T::surfaceHighlight);
  EXPECT_NEAR(CoreColorConversion::colorToHSL(highlight).lightness, greyLightness + 0.12,
              1.0 / 255);
  const auto white = withSlot(sparse, T::surface, CoreColor(0xFFFFFFFF));
  EXPECT_EQ(white.resolved(CoreBrightness::dark).surfaceHighlight().value(), 0xFFFFFFFFu);
  // With an empty surface the house surface is used: #161718 is lighter by 0.12.
  EXPECT_NEAR(CoreColorConversion::colorToHSL(dark.surfaceHighlight()).lightness,
              CoreColorConversion::colorToHSL(dark.surface()).lightness + 0.12, 1.0 / 255);

  const auto tokenSurface = withSlot(sparse, T::surface, CoreColor(T::surfaceDim));
  EXPECT_THROW(tokenSurface.resolved(CoreBrightness::light), platform::StateError);
}

TEST(CoreColorScheme, ResolveReadsOneStepAndKeepsTheInputsTokenAndOpacity) {
  const CoreColorScheme house = KuvoSemanticMapping::light();
  const CoreColor literal(0xFF010203);
  EXPECT_EQ(house.resolve(literal), literal);

  const CoreColor half(T::outline, 0.5);
  const CoreColor resolved = house.resolve(half);
  EXPECT_EQ(resolved.token(), T::outline);
  EXPECT_EQ(resolved.value(), house.outline()->value());
  EXPECT_EQ(resolved.opacity(), 0.5);

  // Empty slot: the first fallback with a colour gives the value.
  auto sparse = sparseScheme();
  sparse = withSlot(sparse, T::link, CoreColor(0xFF0000AA));
  const CoreColor withFallbacks(T::outline, 1.0, {T::placeholder, T::link});
  const CoreColor fromFallback = sparse.resolve(withFallbacks);
  EXPECT_EQ(fromFallback.token(), T::outline);
  EXPECT_EQ(fromFallback.value(), 0xFF0000AAu);
  EXPECT_EQ(sparse.resolve(CoreColor(T::outline, 1.0, {T::placeholder})).value(), 0u);

  // A slot that names another token without a value resolves to nothing.
  const auto chained = withSlot(sparse, T::outline, CoreColor(T::outlineVariant));
  EXPECT_FALSE(chained.resolve(CoreColor(T::outline)).isResolved());
}

TEST(CoreColorScheme, LerpKeepsOneSidedSlotsAndInterpolatesTheRest) {
  const CoreColorScheme a = withSlot(sparseScheme(), T::outline, CoreColor(0xFF000000));
  const CoreColorScheme b = withSlot(withSlot(sparseScheme(), T::outline, CoreColor(0xFFFFFFFF)),
                                     T::link, CoreColor(0xFF00FF00));
  for (const double t : {0.0, 0.5, 3.0}) {
    const CoreColorScheme mixed = CoreColorScheme::lerp(a, b, t);
    EXPECT_EQ(mixed.link()->value(), 0xFF00FF00u);
    EXPECT_FALSE(mixed.placeholder());
  }
  const CoreColorScheme start = CoreColorScheme::lerp(a, b, 0);
  EXPECT_EQ(start.outline()->value(), 0xFF000000u);
  EXPECT_EQ(start.outline()->token(), T::outline);
  EXPECT_EQ(CoreColorScheme::lerp(a, b, 0.5).outline()->value(), 0xFF808080u);

  const auto unresolved = withSlot(a, T::outline, CoreColor(T::surface));
  EXPECT_THROW(CoreColorScheme::lerp(unresolved, b, 0.5), platform::StateError);
  const auto resolved = unresolved.resolveTokensAgainst(KuvoSemanticMapping::light().resolved(
      CoreBrightness::light));
  EXPECT_EQ(resolved.outline()->value(), 0xFFFFFFFFu);
  EXPECT_EQ(resolved.outline()->token(), T::surface);
}

TEST(CoreColorScheme, ResolveTokensAgainstKeepsLiteralSchemes) {
  const CoreColorScheme house = KuvoSemanticMapping::dark();
  EXPECT_EQ(house.resolveTokensAgainst(house.resolved(CoreBrightness::dark)), house);
}

TEST(CoreColorScheme, RaiseByDeltaTakesOnlyWhatTheRaisedSchemeChanges) {
  const CoreColorScheme base = sparseScheme();
  const CoreColorScheme standard = KuvoSemanticMapping::light();
  EXPECT_EQ(CoreColorScheme::raiseByDelta(base, standard, standard), base);

  const auto raised = standard.copyWith({.outline = CoreColor(0xFF111111)});
  const auto result = CoreColorScheme::raiseByDelta(base, standard, raised);
  EXPECT_EQ(result, withSlot(base, T::outline, CoreColor(0xFF111111)));

  // A slot that the raised scheme empties is emptied.
  const auto emptied = withSlot(standard, T::link, std::nullopt);
  EXPECT_FALSE(CoreColorScheme::raiseByDelta(standard, standard, emptied).link());
}

TEST(CoreColorScheme, MapOfASparseSchemeHoldsTheSixRequiredSlots) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : sparseScheme().toMap()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"primary", "secondary", "error", "success", "warning",
                                            "info"}));
  const auto withCategory = withSlot(sparseScheme(), T::categoryBlueOutline, CoreColor(0xFF0000FF));
  EXPECT_EQ(withCategory.toMap().back(),
            (std::pair<std::string, std::string>{"category-blue-outline", "#0000FF"}));
  EXPECT_THROW(withSlot(sparseScheme(), T::link, CoreColor(T::outline)).toMap(),
               platform::StateError);
}

}  // namespace
}  // namespace tarvik
