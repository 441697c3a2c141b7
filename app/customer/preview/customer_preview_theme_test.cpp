#include "app/customer/preview/customer_preview_theme.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using Slot = std::function<const CoreColor&(const ResolvedColorScheme&)>;

struct SlotCase {
  std::string name;
  Slot slot;
  std::uint32_t argb;
};

std::vector<SlotCase> replacedSlots() {
  using S = ResolvedColorScheme;
  return {
      {"surface", [](const S& s) -> const CoreColor& { return s.surface(); }, 0xFFFFFFFF},
      {"surfaceContainerLow", [](const S& s) -> const CoreColor& { return s.surfaceContainerLow(); }, 0xFFF9FAFA},
      {"surfaceContainer", [](const S& s) -> const CoreColor& { return s.surfaceContainer(); }, 0xFFF4F5F6},
      {"surfaceContainerHighest", [](const S& s) -> const CoreColor& { return s.surfaceContainerHighest(); }, 0xFFE4E6E7},
      {"outlineVariant", [](const S& s) -> const CoreColor& { return s.outlineVariant(); }, 0xFFCFD1D4},
      {"onSurface", [](const S& s) -> const CoreColor& { return s.onSurface(); }, 0xFF1D2025},
      {"onSurfaceVariant", [](const S& s) -> const CoreColor& { return s.onSurfaceVariant(); }, 0xFF545961},
      {"disabledContent", [](const S& s) -> const CoreColor& { return s.disabledContent(); }, 0xFFB1B5BA},
      {"error", [](const S& s) -> const CoreColor& { return s.error(); }, 0xFFD81F23},
      {"warning", [](const S& s) -> const CoreColor& { return s.warning(); }, 0xFFA3660C},
      {"success", [](const S& s) -> const CoreColor& { return s.success(); }, 0xFF0E863E},
      {"link", [](const S& s) -> const CoreColor& { return s.link(); }, 0xFF0860B3},
      {"onErrorContainer", [](const S& s) -> const CoreColor& { return s.onErrorContainer(); }, 0xFFB50D16},
      {"onSuccessContainer", [](const S& s) -> const CoreColor& { return s.onSuccessContainer(); }, 0xFF096D31},
      {"onWarningContainer", [](const S& s) -> const CoreColor& { return s.onWarningContainer(); }, 0xFF8A5108},
  };
}

TEST(CustomerPreviewTheme, IsOneLightThemeWithTheFifteenFixedSlots) {
  const kit::ThemeData& theme = CustomerPreviewTheme::light();
  EXPECT_EQ(&theme, &CustomerPreviewTheme::light());
  EXPECT_EQ(theme.coreBrightness(), CoreBrightness::light);
  const ResolvedColorScheme& scheme = theme.colorScheme();
  for (const SlotCase& c : replacedSlots()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.slot(scheme).value(), c.argb);
  }
  // Everything else is the house light scheme's.
  const ResolvedColorScheme& house = CoreThemePresets::lightColorScheme();
  EXPECT_EQ(scheme.primary().value(), house.primary().value());
  EXPECT_EQ(scheme.outline().value(), house.outline().value());
  EXPECT_EQ(scheme.errorContainer().value(), house.errorContainer().value());

  const CoreThemeData& core = CustomerPreviewTheme::lightCore();
  EXPECT_EQ(core.textScaling, 1.0);
  EXPECT_EQ(core.sizeScaling, 1.0);
  EXPECT_EQ(core.radiusScaling, 1.0);
  EXPECT_TRUE(core.tapSoundEnabled);
  EXPECT_FALSE(core.defaultSurface.has_value());
}

TEST(CustomerPreviewTheme, EveryTextRoleIsPretendardAndKeepsItsMeasures) {
  const CoreTypography& type = CustomerPreviewTheme::light().typography();
  const CoreTypography standard = defaultTypography();
  for (const CoreTextStyleToken token : CoreTextStyleToken::all()) {
    SCOPED_TRACE(std::string(token.name()));
    const CoreTextStyle& role = token.select(type);
    EXPECT_EQ(role.fontFamily, std::optional<std::string>("packages/ui/Pretendard"));
    EXPECT_EQ(role.fontSize, token.select(standard).fontSize);
    EXPECT_EQ(role.fontWeight, token.select(standard).fontWeight);
  }
}

TEST(BasePreviewPalette, SharesFourColoursWithThePreviewTheme) {
  const BasePreviewPalette palette;
  const ResolvedColorScheme& scheme = CustomerPreviewTheme::light().colorScheme();
  EXPECT_EQ(palette.ink().value, scheme.onSurface().value());
  EXPECT_EQ(palette.muted().value, scheme.onSurfaceVariant().value());
  EXPECT_EQ(palette.container().value, scheme.surfaceContainer().value());
  EXPECT_EQ(palette.outline().value, scheme.surfaceContainerHighest().value());
}

}  // namespace
}  // namespace tarvik
