#pragma once

#include "app/design/components/components/icon/builtin_icons.hpp"

#include "engine/widgets/framework.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

inline constexpr std::size_t kBasePreviewGlyphCount = 13;

/// The Lucide line glyphs the base app mock's icons are drawn from, generated at build time
/// from the pinned set (see CMakeLists.txt): ids "lucide:" and the name, 24 by 24.
extern const std::array<kit::BuiltinGlyph, kBasePreviewGlyphCount> kBasePreviewGlyphs;

/// The SVG document of a mock icon by its asset name ("bell", "tablet-home",
/// "desktop-logo", …), in the icon's own fixed colour; none for a name the mock does not
/// ship.
std::optional<std::string> basePreviewIconSvg(std::string_view name);
/// Every icon asset name the mock ships.
std::span<const std::string_view> basePreviewIconNames();

/// The icon `name` contained in a square of `size`, hidden from accessibility. Throws
/// `ArgumentError` for a name the mock does not ship.
engine::WidgetRef basePreviewIcon(std::string_view name, double size);

/// The picture `name` ("shop", "service-premium", "wide-family", …) covering
/// `width` × `height`, its corners rounded by `radius`; announced with `semanticsLabel`
/// when one is given, else hidden from accessibility. The pictures are drawn for the mock
/// (no photographs). Throws `ArgumentError` for a name the mock does not ship.
engine::WidgetRef basePreviewPhoto(std::string_view name, std::optional<double> width, std::optional<double> height,
                                   double radius, std::optional<std::string> semanticsLabel = std::nullopt);
/// Every picture name the mock ships.
std::span<const std::string_view> basePreviewPhotoNames();

}  // namespace tarvik
