#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::views {

/// Pictures of the editor page's bars, each with its asset name and square size.
enum class TarvikEditorGlyph {
  columns2 = 0,
  listChecks = 1,
  play = 2,
  globe = 3,
  projectChevron = 4,
  gitBranch = 5,
  branchChevron = 6,
  successDot = 7,
  neutralDot = 8,
};

/// Pictures of the workspace pages, each with its asset name and square size.
enum class TarvikWorkspaceGlyph {
  back = 6,
  newChat = 7,
  conversationSearch = 8,
  folderOpen = 9,
  folderClosed = 10,
  file = 11,
  busy = 12,
};

/// "TarvikEditorGlyph." or "TarvikWorkspaceGlyph." and the value name, for logs.
std::ostream& operator<<(std::ostream& out, TarvikEditorGlyph glyph);
std::ostream& operator<<(std::ostream& out, TarvikWorkspaceGlyph glyph);

std::string_view assetNameOf(TarvikEditorGlyph glyph);
double sizeOf(TarvikEditorGlyph glyph);
std::string_view assetNameOf(TarvikWorkspaceGlyph glyph);
double sizeOf(TarvikWorkspaceGlyph glyph);

/// Every glyph, for sheets and tests.
std::span<const TarvikEditorGlyph> allEditorGlyphs();
std::span<const TarvikWorkspaceGlyph> allWorkspaceGlyphs();

/// The SVG text of an artwork file of the "ui" package by its path in the package
/// ("assets/alerts/check.svg"); none for a path the program does not ship.
std::optional<std::string_view> tarvikArtwork(std::string_view path);
/// Every shipped artwork path.
std::span<const std::string_view> tarvikArtworkPaths();

/// The artwork at `path` drawn to fit `width` × `height` (its own size when not given),
/// tinted with `tint` when given, hidden from accessibility. Throws `ArgumentError` for a
/// path that is not shipped.
engine::WidgetRef tarvikArtworkPicture(std::string_view path, std::optional<double> width = std::nullopt,
                                       std::optional<double> height = std::nullopt, engine::Key key = {},
                                       std::optional<engine::Color> tint = std::nullopt);

/// "assets/editor/" + the glyph's asset name in a square of its size, centred without
/// growing, keyed "tarvik.editor.artwork." + the asset name.
class TarvikEditorIcon final : public engine::StatelessWidget {
 public:
  explicit TarvikEditorIcon(TarvikEditorGlyph glyph) : glyph(glyph) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  TarvikEditorGlyph glyph;
};

/// The same from "assets/workspace/", keyed "tarvik.workspace.artwork." + the asset name.
class TarvikWorkspaceIcon final : public engine::StatelessWidget {
 public:
  explicit TarvikWorkspaceIcon(TarvikWorkspaceGlyph glyph) : glyph(glyph) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  TarvikWorkspaceGlyph glyph;
};

/// The product's logo, a 100 by 100 drawing scaled down into 16 by 16.
class TarvikBrandLogo final : public engine::StatelessWidget {
 public:
  TarvikBrandLogo() = default;
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

/// The Google provider's mark at its own size, for the sign-in screen.
class TarvikGoogleLogo final : public engine::StatelessWidget {
 public:
  TarvikGoogleLogo() = default;
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

}  // namespace tarvik::views
