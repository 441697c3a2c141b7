#include "app/views/tarvik_theme.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/core/color/kuvo_semantic_mapping.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvik::views {

namespace {

CoreColorScheme productScheme() {
  const auto c = [](std::uint32_t argb) { return CoreColor(argb); };
  return KuvoSemanticMapping::dark().copyWith({
      .surface = c(0xFF14171B),
      .surfaceDim = c(0xFF0D1013),
      .surfaceBright = c(0xFF272B31),
      .surfaceContainerLowest = c(0xFF0D1013),
      .surfaceContainerLow = c(0xFF1D2025),
      .surfaceContainer = c(0xFF272B31),
      .surfaceContainerHigh = c(0xFF31353C),
      .surfaceContainerHighest = c(0xFF3C4249),
      .onSurface = c(0xFFF4F5F6),
      .onSurfaceVariant = c(0xFFB1B5BA),
      .placeholder = c(0xFF90959B),
      .link = c(0xFF7FB8FD),
      .onSurfaceSubtle = c(0xFF90959B),
      .surfaceRaised = c(0xFF3C4249),
      .primary = c(0xFFF4F5F6),
      .onPrimary = c(0xFF14171B),
      .primaryContainer = c(0xFF2B3E6F),
      .onPrimaryContainer = c(0xFFF1F5FE),
      .onSecondary = c(0xFF14171B),
      .secondaryContainer = c(0xFF3C4249),
      .onSecondaryContainer = c(0xFFF4F5F6),
      .onTertiary = c(0xFF14171B),
      .tertiaryContainer = c(0xFF2B3E6F),
      .onTertiaryContainer = c(0xFFF1F5FE),
      .error = c(0xFFFD9286),
      .onError = c(0xFF460203),
      .errorContainer = c(0xFF3A1D22),
      .onErrorContainer = c(0xFFFD9286),
      .errorStrong = c(0xFFFED9D4),
      .primaryPressed = c(0xFFCFD1D4),
      .secondaryHover = c(0xFFCFD1D4),
      .secondaryPressed = c(0xFFB1B5BA),
      .errorPressed = c(0xFFFEBAB2),
      .success = c(0xFF73CB88),
      .onSuccess = c(0xFF012A0F),
      .successContainer = c(0xFF173327),
      .onSuccessContainer = c(0xFF14C37E),
      .warning = c(0xFFE7A719),
      .onWarning = c(0xFF371801),
      .warningContainer = c(0xFF3A2A14),
      .onWarningContainer = c(0xFFE7A719),
      .info = c(0xFF7FB8FD),
      .onInfo = c(0xFF012145),
      .infoContainer = c(0xFF1B2A44),
      .onInfoContainer = c(0xFF4395F5),
      .errorIcon = c(0xFFFA574E),
      .successIcon = c(0xFF35A759),
      .warningIcon = c(0xFFE7A719),
      .infoIcon = c(0xFF4395F5),
      .outline = c(0xFF3C4249),
      .outlineVariant = c(0xFF3C4249),
      .outlineSubtle = c(0xFF3C4249),
      .inverseOnSurface = c(0xFF1D2025),
      .inversePrimary = c(0xFF1A2950),
      .surfaceHighlight = c(0xFFB1B5BA),
      .scrim = c(0xFF000000),
      .disabledContent = c(0xFF6F757C),
      .disabledContainer = c(0xFF272B31),
      .disabledOutline = c(0xFF3C4249),
      .syntaxFunction = c(0xFF7FB8FD),
  });
}

struct Scale {
  double size;
  double lineHeight;
  int weight;
  double tracking;
};

// The first nineteen roles in role order; the three code roles keep the kit's sizes.
constexpr std::array<Scale, 19> kScale{{
    {52, 1.4, 700, -0.02}, {48, 1.4, 700, -0.02}, {44, 1.4, 700, -0.02}, {32, 1.4, 700, -0.02},
    {28, 1.4, 700, -0.02}, {24, 1.4, 700, -0.02}, {20, 1.4, 600, -0.02}, {18, 1.4, 600, -0.01},
    {16, 1.4, 600, -0.01}, {15, 1.5, 400, -0.01}, {14, 1.5, 400, -0.01}, {13, 1.5, 400, -0.01},
    {12, 1.5, 400, -0.01}, {16, 1.4, 500, -0.01}, {15, 1.4, 500, -0.01}, {14, 1.4, 500, -0.01},
    {13, 1.4, 500, -0.01}, {12, 1.4, 500, -0.01}, {11, 1.4, 500, -0.01},
}};

CoreTypography productTypography() {
  std::size_t index = 0;  // map walks the roles in role order
  return defaultTypography().map([&index](const CoreTextStyle& kit) {
    CoreTextStyle role = kit;
    role.fontFamily = std::string(kTarvikPretendard);
    if (index < kScale.size()) {
      const Scale& s = kScale[index];
      role.fontSize = s.size;
      role.lineHeight = s.lineHeight;
      role.lineHeightPx.reset();
      role.fontWeight = s.weight;
      role.letterSpacing = s.tracking;
    }
    ++index;
    return role;
  });
}

}  // namespace

const CoreThemeData& TarvikTheme::darkCore() {
  static const CoreThemeData core{
      .colorScheme = productScheme(),
      .brightness = CoreBrightness::dark,
      .designSystem = DesignSystem::kuvo,
      .typography = productTypography(),
      .geometry = CoreSurfaceGeometryConstraint{},
      .textScaling = 1.0,
      .sizeScaling = 1.0,
      .radiusScaling = 1.0,
      .tapSoundEnabled = true,
  };
  return core;
}

const kit::ThemeData& TarvikTheme::dark() {
  static const kit::ThemeData theme = [] {
    ensureTarvikFontsRegistered();
    return kit::ThemeData::fromCore(darkCore());
  }();
  return theme;
}

}  // namespace tarvik::views
