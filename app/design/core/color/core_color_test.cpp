#include "app/design/core/color/core_color.hpp"

#include "app/design/core/color/core_color_conversion.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tarvik {
namespace {

using platform::FormatError;
using platform::StateError;

std::string stateMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const StateError& e) {
    return e.message();
  }
  return "no error";
}

TEST(CoreColorToken, CatalogueNamesEverySlotInKebabCase) {
  ASSERT_EQ(CoreColorToken::all().size(), 129u);
  EXPECT_EQ(CoreColorToken::all().front().name(), "surface");
  EXPECT_EQ(CoreColorToken::onSurfaceVariant.name(), "on-surface-variant");
  EXPECT_EQ(CoreColorToken::onPrimaryFixedVariant.name(), "on-primary-fixed-variant");
  EXPECT_EQ(CoreColorToken::categoryRedContainer.name(), "category-red-container");
  EXPECT_EQ(CoreColorToken::onCategoryRed.name(), "on-category-red");
  EXPECT_EQ(CoreColorToken::all().back().name(), "category-gray-outline");
  EXPECT_EQ(CoreColorToken::outline.toString(), "CoreColorToken(outline)");
  for (std::size_t i = 0; i < CoreColorToken::count; ++i) {
    EXPECT_EQ(CoreColorToken::all()[i].index(), i);
  }
}

TEST(CoreColor, FromHexAcceptsShortLongAndAlphaForms) {
  struct Case {
    const char* text;
    std::uint32_t argb;
  };
  for (const Case& c : {Case{"#abc", 0xFFAABBCC}, Case{"123456", 0xFF123456},
                        Case{"##80FF0000", 0x80FF0000}, Case{"#0369a1", 0xFF0369A1}}) {
    EXPECT_EQ(CoreColor::fromHex(c.text), CoreColor(c.argb)) << c.text;
  }
  try {
    CoreColor::fromHex("#ABCD");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Invalid hex color format: #ABCD");
  }
  EXPECT_THROW(CoreColor::fromHex("#12345G"), FormatError);
  EXPECT_THROW(CoreColor::fromHex("-1234567"), FormatError);
}

TEST(CoreColor, ToHexWritesSixDigitsWhenOpaqueElseEight) {
  EXPECT_EQ(CoreColor(0xFF0369A1).toHex(), "#0369A1");
  EXPECT_EQ(CoreColor(0x800369A1).toHex(), "#800369A1");
  EXPECT_EQ(CoreColor(0x00000000).toHex(), "#00000000");
  // Only the value counts, not an opacity held beside it.
  EXPECT_EQ(CoreColor(CoreColorToken::outline, 0.5).withValue(0xFF112233).toHex(), "#112233");
}

TEST(CoreColor, ScaleAlphaChangesLiteralAlphaAndTokenOpacity) {
  const CoreColor red(0x80FF0000);
  EXPECT_EQ(red.scaleAlpha(0.5).alpha(), 64);
  EXPECT_EQ(red.scaleAlpha(3.0).alpha(), 255);
  EXPECT_EQ(red.scaleAlpha(0.5).red(), 255);

  const CoreColor outline(CoreColorToken::outline, 0.5);
  EXPECT_EQ(outline.scaleAlpha(0.5).toString(), "outline/25");

  // A resolved token colour loses its value and must be resolved again.
  const CoreColor resolved = outline.withValue(0xFF737476);
  ASSERT_TRUE(resolved.isResolved());
  const CoreColor scaled = resolved.scaleAlpha(0.5);
  EXPECT_FALSE(scaled.isResolved());
  EXPECT_EQ(scaled.value(), 0u);
}

TEST(CoreColor, WithOpacityClampsAndReplaces) {
  EXPECT_EQ(CoreColor(0x10FF0000).withOpacity(1.7), CoreColor(0xFFFF0000));
  EXPECT_EQ(CoreColor(0xFFFF0000).withOpacity(0.0), CoreColor(0x00FF0000));
  const CoreColor outline(CoreColorToken::outline, 0.3);
  EXPECT_EQ(outline.withOpacity(1.7).opacity(), 1.0);
  EXPECT_EQ(outline.withOpacity(1.7).toString(), "outline");
  EXPECT_EQ(outline.withOpacity(0.5).opacity(), 0.5);  // replaced, not multiplied
}

TEST(CoreColor, LerpRoundsHalvesUpAndClamps) {
  EXPECT_EQ(CoreColor::lerp(CoreColor(0x00000000), CoreColor(0xFFFFFFFF), 0.5),
            CoreColor(0x80808080));
  // 127.4999999999 lies within 1e-9 of the half and so rounds up too.
  const double t = 127.4999999999 / 255;
  EXPECT_EQ(CoreColor::lerp(CoreColor(0xFF000000), CoreColor(0xFF0000FF), t).blue(), 128);
  EXPECT_EQ(CoreColor::lerp(CoreColor(0xFF000000), CoreColor(0xFF0000FF), 2.0).blue(), 255);
  EXPECT_EQ(CoreColor::lerp(CoreColor(0xFF000000), CoreColor(0xFF0000FF), -1.0).blue(), 0);
  // Opacities take no part; the result is a literal.
  const CoreColor a = CoreColor(CoreColorToken::primary, 0.2).withValue(0xFF000000);
  const CoreColor mixed = CoreColor::lerp(a, CoreColor(0xFF0000FF), 0);
  EXPECT_FALSE(mixed.hasToken());
  EXPECT_EQ(mixed.opacity(), 1.0);
}

TEST(CoreColor, ChannelReadsOfUnresolvedTokensFailWithTheirOperation) {
  const CoreColor primary(CoreColorToken::primary);
  EXPECT_EQ(stateMessage([&] { (void)primary.red(); }),
            "CoreColor.red called on unresolved token \"primary\". Resolve the token through "
            "CoreColorScheme.resolve(color) or pass the colour through a * component before "
            "reading ARGB.");
  const CoreColor literal(0xFF000000);
  EXPECT_NE(stateMessage([&] { (void)CoreColor::lerp(primary, literal, 0.5); }).find("lerp.a"),
            std::string::npos);
  EXPECT_NE(stateMessage([&] { (void)CoreColor::lerp(literal, primary, 0.5); }).find("lerp.b"),
            std::string::npos);
  EXPECT_NE(stateMessage([&] { (void)primary.toHex(); }).find("CoreColor.toHex"),
            std::string::npos);
  // A token colour whose value is transparent black still counts as unresolved.
  EXPECT_THROW((void)primary.withValue(0).alpha(), StateError);
}

TEST(CoreColor, EqualityIgnoresFallbacks) {
  const CoreColor a(CoreColorToken::primary, 0.5, {CoreColorToken::secondary});
  const CoreColor b(CoreColorToken::primary, 0.5,
                    {CoreColorToken::tertiary, CoreColorToken::error});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CoreColor>{}(a), std::hash<CoreColor>{}(b));
  EXPECT_NE(a, CoreColor(CoreColorToken::primary, 0.6));
  EXPECT_NE(CoreColor(CoreColorToken::primary).withValue(0xFF000001), CoreColor(0xFF000001));
}

TEST(CoreColor, TextForms) {
  EXPECT_EQ(CoreColor(0xFF0369A1).toString(), "#0369A1");
  EXPECT_EQ(CoreColor(CoreColorToken::outline, 0.16).toString(), "outline/16");
  EXPECT_EQ(CoreColor(CoreColorToken::outline, 1.0).toString(), "outline");
  EXPECT_EQ(CoreColor(CoreColorToken::outline, std::nan("")).toString(), "outline");
  EXPECT_EQ(CoreColor(CoreColorToken::outline, 0.004).toString(), "outline/0");
}

TEST(CoreColorToken, SurfaceHighlightIsDerivedWhenItsSlotIsEmpty) {
  const CoreColor grey(0xFF808080);
  auto slots = KuvoSemanticMapping::light().slots();
  slots[CoreColorToken::surfaceHighlight.index()].reset();
  slots[CoreColorToken::surface.index()] = grey;
  const auto scheme = CoreColorScheme::fromSlots(slots);
  const auto highlight = CoreColorToken::surfaceHighlight.select(scheme);
  ASSERT_TRUE(highlight);
  EXPECT_NEAR(CoreColorConversion::colorToHSL(*highlight).lightness,
              CoreColorConversion::colorToHSL(grey).lightness + 0.12, 1.0 / 255);

  slots[CoreColorToken::surface.index()].reset();
  EXPECT_FALSE(CoreColorToken::surfaceHighlight.select(CoreColorScheme::fromSlots(slots)));
  slots[CoreColorToken::surface.index()] = CoreColor(CoreColorToken::surfaceDim);
  EXPECT_FALSE(CoreColorToken::surfaceHighlight.select(CoreColorScheme::fromSlots(slots)));
}

}  // namespace
}  // namespace tarvik
