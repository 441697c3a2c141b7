#include "app/design/core/color/core_color_scheme.hpp"

#include "app/design/core/color/core_color_conversion.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/theme/core_theme_data.hpp"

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

TEST(CoreColorScheme, ConstructorTakesEverySlotByName) {
  // Slot i gets the literal i + 1, so every argument must land in its own slot.
  const auto literal = [](std::uint32_t index) { return CoreColor(0xFF000000u + index + 1); };
  const CoreColorScheme scheme({
      .surface = literal(0),
      .surfaceDim = literal(1),
      .surfaceBright = literal(2),
      .surfaceContainerLowest = literal(3),
      .surfaceContainerLow = literal(4),
      .surfaceContainer = literal(5),
      .surfaceContainerHigh = literal(6),
      .surfaceContainerHighest = literal(7),
      .onSurface = literal(8),
      .onSurfaceVariant = literal(9),
      .placeholder = literal(10),
      .link = literal(11),
      .onSurfaceSubtle = literal(12),
      .surfaceRaised = literal(13),
      .surfaceTint = literal(14),
      .primary = literal(15),
      .onPrimary = literal(16),
      .primaryContainer = literal(17),
      .onPrimaryContainer = literal(18),
      .primaryFixed = literal(19),
      .primaryFixedDim = literal(20),
      .onPrimaryFixed = literal(21),
      .onPrimaryFixedVariant = literal(22),
      .primaryText = literal(23),
      .primaryTextLarge = literal(24),
      .secondary = literal(25),
      .onSecondary = literal(26),
      .secondaryContainer = literal(27),
      .onSecondaryContainer = literal(28),
      .secondaryFixed = literal(29),
      .secondaryFixedDim = literal(30),
      .onSecondaryFixed = literal(31),
      .onSecondaryFixedVariant = literal(32),
      .tertiary = literal(33),
      .onTertiary = literal(34),
      .tertiaryContainer = literal(35),
      .onTertiaryContainer = literal(36),
      .tertiaryFixed = literal(37),
      .tertiaryFixedDim = literal(38),
      .onTertiaryFixed = literal(39),
      .onTertiaryFixedVariant = literal(40),
      .error = literal(41),
      .onError = literal(42),
      .errorContainer = literal(43),
      .onErrorContainer = literal(44),
      .errorStrong = literal(45),
      .primaryHover = literal(46),
      .primaryPressed = literal(47),
      .secondaryHover = literal(48),
      .secondaryPressed = literal(49),
      .errorPressed = literal(50),
      .focusRing = literal(51),
      .success = literal(52),
      .onSuccess = literal(53),
      .successContainer = literal(54),
      .onSuccessContainer = literal(55),
      .warning = literal(56),
      .onWarning = literal(57),
      .warningContainer = literal(58),
      .onWarningContainer = literal(59),
      .info = literal(60),
      .onInfo = literal(61),
      .infoContainer = literal(62),
      .onInfoContainer = literal(63),
      .errorIcon = literal(64),
      .successIcon = literal(65),
      .warningIcon = literal(66),
      .infoIcon = literal(67),
      .outline = literal(68),
      .outlineVariant = literal(69),
      .outlineSubtle = literal(70),
      .inverseSurface = literal(71),
      .inverseOnSurface = literal(72),
      .inversePrimary = literal(73),
      .shadow = literal(74),
      .surfaceHighlight = literal(75),
      .scrim = literal(76),
      .disabledContent = literal(77),
      .disabledContainer = literal(78),
      .disabledOutline = literal(79),
      .syntaxKeyword = literal(80),
      .syntaxType = literal(81),
      .syntaxFunction = literal(82),
      .syntaxString = literal(83),
      .categoryRed = literal(84),
      .onCategoryRed = literal(85),
      .categoryRedContainer = literal(86),
      .onCategoryRedContainer = literal(87),
      .categoryRedOutline = literal(88),
      .categoryOrange = literal(89),
      .onCategoryOrange = literal(90),
      .categoryOrangeContainer = literal(91),
      .onCategoryOrangeContainer = literal(92),
      .categoryOrangeOutline = literal(93),
      .categoryYellow = literal(94),
      .onCategoryYellow = literal(95),
      .categoryYellowContainer = literal(96),
      .onCategoryYellowContainer = literal(97),
      .categoryYellowOutline = literal(98),
      .categoryGreen = literal(99),
      .onCategoryGreen = literal(100),
      .categoryGreenContainer = literal(101),
      .onCategoryGreenContainer = literal(102),
      .categoryGreenOutline = literal(103),
      .categoryBlue = literal(104),
      .onCategoryBlue = literal(105),
      .categoryBlueContainer = literal(106),
      .onCategoryBlueContainer = literal(107),
      .categoryBlueOutline = literal(108),
      .categoryPurple = literal(109),
      .onCategoryPurple = literal(110),
      .categoryPurpleContainer = literal(111),
      .onCategoryPurpleContainer = literal(112),
      .categoryPurpleOutline = literal(113),
      .categoryPink = literal(114),
      .onCategoryPink = literal(115),
      .categoryPinkContainer = literal(116),
      .onCategoryPinkContainer = literal(117),
      .categoryPinkOutline = literal(118),
      .categoryBrown = literal(119),
      .onCategoryBrown = literal(120),
      .categoryBrownContainer = literal(121),
      .onCategoryBrownContainer = literal(122),
      .categoryBrownOutline = literal(123),
      .categoryGray = literal(124),
      .onCategoryGray = literal(125),
      .categoryGrayContainer = literal(126),
      .onCategoryGrayContainer = literal(127),
      .categoryGrayOutline = literal(128),
  });
  for (const auto token : CoreColorToken::all()) {
    ASSERT_TRUE(scheme.slot(token)) << token;
    EXPECT_EQ(scheme.slot(token)->value(), 0xFF000000u + token.index() + 1) << token;
  }

  // Every replaceable slot's copy argument lands in its own slot too.
  CoreColorScheme::Changes changes;
  for (const auto token : CoreColorToken::all()) {
    if (CoreColorScheme::isReplaceable(token)) changes.set(token, literal(1000 + token.index()));
  }
  const CoreColorScheme::SlotArray copied = scheme.copyWith(changes).slots();
  for (std::size_t i = 0; i < copied.size(); ++i) {
    const auto token = CoreColorToken::fromIndex(i);
    const std::uint32_t expected = CoreColorScheme::isReplaceable(token) ? 1000 + i : i;
    const std::optional<CoreColor> tagged = CoreColor(token).withValue(0xFF000000u + expected + 1);
    EXPECT_EQ(copied[i], tagged) << token;
  }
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
  for (const auto token : CoreColorToken::all())
    fixed += CoreColorScheme::isReplaceable(token) ? 0 : 1;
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
  const auto resolved =
      unresolved.resolveTokensAgainst(KuvoSemanticMapping::light().resolved(CoreBrightness::light));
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
