#include "app/views/tarvik_artwork.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace tarvik::views {

namespace {

struct Artwork {
  std::string_view path;
  std::string_view svg;
};

// Drawn for the program in the manner of the line icons: 24-unit strokes, round ends,
// scaled to each picture's size. Colours are the theme's: #B1B5BA for neutral marks,
// #0D1013 on the alert discs.
#define TARVIK_LINE(size, colour)                                                                       \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" size "\" height=\"" size "\" viewBox=\"0 0 24 24\" " \
  "fill=\"none\" stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"

constexpr std::array<Artwork, 26> kArtwork{{
    {"assets/editor/columns-2.svg",
     TARVIK_LINE("16", "#B1B5BA") "<rect width=\"18\" height=\"18\" x=\"3\" y=\"3\" rx=\"2\"/><path d=\"M12 3v18\"/></svg>"},
    {"assets/editor/list-checks.svg",
     TARVIK_LINE("14", "#B1B5BA") "<path d=\"M13 5h8m-8 7h8m-8 7h8M3 17l2 2l4-4M3 7l2 2l4-4\"/></svg>"},
    {"assets/editor/play.svg",
     TARVIK_LINE("14", "#73CB88")
     "<path fill=\"#73CB88\" d=\"M6 5a2 2 0 0 1 3-1.7l10 6a2 2 0 0 1 0 3.4l-10 6A2 2 0 0 1 6 17z\"/></svg>"},
    {"assets/editor/globe.svg",
     TARVIK_LINE("14", "#B1B5BA")
     "<circle cx=\"12\" cy=\"12\" r=\"10\"/><path d=\"M12 2a14.5 14.5 0 0 0 0 20a14.5 14.5 0 0 0 0-20M2 12h20\"/></svg>"},
    {"assets/editor/project-chevron.svg", TARVIK_LINE("14", "#B1B5BA") "<path d=\"m7 15l5 5l5-5M7 9l5-5l5 5\"/></svg>"},
    {"assets/editor/git-branch.svg",
     TARVIK_LINE("14", "#B1B5BA")
     "<path d=\"M15 6a9 9 0 0 0-9 9V3\"/><circle cx=\"18\" cy=\"6\" r=\"3\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/></svg>"},
    {"assets/editor/branch-chevron.svg", TARVIK_LINE("14", "#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"assets/editor/customer-chevron.svg", TARVIK_LINE("14", "#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"assets/editor/success-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\" viewBox=\"0 0 4 4\">"
     "<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#35A759\"/></svg>"},
    {"assets/editor/neutral-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\" viewBox=\"0 0 4 4\">"
     "<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#90959B\"/></svg>"},
    {"assets/workspace/back.svg", TARVIK_LINE("18", "#B1B5BA") "<path d=\"m12 19l-7-7l7-7m7 7H5\"/></svg>"},
    {"assets/workspace/new-chat.svg",
     TARVIK_LINE("18", "#B1B5BA")
     "<path d=\"M22 17a2 2 0 0 1-2 2H6.8a2 2 0 0 0-1.4.6l-2.2 2.2A.7.7 0 0 1 2 21.3V5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2z"
     "M12 8v6m-3-3h6\"/></svg>"},
    {"assets/workspace/conversation-search.svg",
     TARVIK_LINE("18", "#B1B5BA")
     "<path d=\"M21 11.5V5a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v16l4-4h4\"/><circle cx=\"16\" cy=\"16\" r=\"4\"/>"
     "<path d=\"m22 22l-3.2-3.2\"/></svg>"},
    {"assets/workspace/folder-open.svg",
     TARVIK_LINE("14", "#C09553")
     "<path d=\"m6 14l1.5-2.9A2 2 0 0 1 9.24 10H20a2 2 0 0 1 1.94 2.5l-1.54 6a2 2 0 0 1-1.95 1.5H4a2 2 0 0 1-2-2V5"
     "a2 2 0 0 1 2-2h3.9a2 2 0 0 1 1.69.9l.81 1.2a2 2 0 0 0 1.67.9H18a2 2 0 0 1 2 2v2\"/></svg>"},
    {"assets/workspace/folder-closed.svg",
     TARVIK_LINE("14", "#C09553")
     "<path d=\"M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 7.93 3H4a2 2 0 0 0-2 2"
     "v13a2 2 0 0 0 2 2Z\"/></svg>"},
    {"assets/workspace/file.svg",
     TARVIK_LINE("14", "#B1B5BA")
     "<path d=\"M6 22a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h8l6 6v12a2 2 0 0 1-2 2z\"/><path d=\"M14 2v6h6\"/></svg>"},
    {"assets/workspace/busy.svg", TARVIK_LINE("16", "#7FB8FD") "<path d=\"M21 12a9 9 0 1 1-6.2-8.6\"/></svg>"},
    {"assets/alerts/check.svg", TARVIK_LINE("16", "#0D1013") "<path stroke-width=\"3\" d=\"M20 6L9 17l-5-5\"/></svg>"},
    {"assets/alerts/x.svg", TARVIK_LINE("16", "#0D1013") "<path stroke-width=\"3\" d=\"M18 6L6 18M6 6l12 12\"/></svg>"},
    {"assets/alerts/close.svg", TARVIK_LINE("16", "#B1B5BA") "<path d=\"M18 6L6 18M6 6l12 12\"/></svg>"},
    {"assets/settings/warning-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"6\" viewBox=\"0 0 6 6\">"
     "<circle cx=\"3\" cy=\"3\" r=\"3\" fill=\"#E7A719\"/></svg>"},
    {"assets/settings/terminal-chip-chevron.svg", TARVIK_LINE("16", "#90959B") "<path d=\"m9 18l6-6l-6-6\"/></svg>"},
    {"assets/settings/terminal-chip-chevron-selected.svg",
     TARVIK_LINE("16", "#F4F5F6") "<path d=\"m9 18l6-6l-6-6\"/></svg>"},
    {"assets/settings/terminal-shell-chevron.svg", TARVIK_LINE("16", "#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"assets/preview/agent-editing.svg",
     TARVIK_LINE("14", "#7FB8FD")
     "<path d=\"M12 20h9\"/><path d=\"M16.4 3.6a2.1 2.1 0 0 1 3 3L7 19l-4 1l1-4z\"/></svg>"},
    {"assets/brand/tarvik.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
     "<rect width=\"100\" height=\"100\" rx=\"24\" fill=\"#2B3E6F\"/>"
     "<path d=\"M26 30h48M50 30v44\" stroke=\"#F1F5FE\" stroke-width=\"12\" stroke-linecap=\"round\" fill=\"none\"/>"
     "<circle cx=\"74\" cy=\"72\" r=\"7\" fill=\"#7FB8FD\"/></svg>"},
}};

// The provider's four-colour ring, drawn at 18 units.
constexpr Artwork kGoogle{
    "assets/brand/google.svg",
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"18\" viewBox=\"0 0 18 18\" fill=\"none\" "
    "stroke-width=\"3.2\">"
    "<path d=\"M15.4 7.6A6.6 6.6 0 0 0 4.3 4.3\" stroke=\"#EA4335\"/>"
    "<path d=\"M4.3 4.3a6.6 6.6 0 0 0 0 9.4\" stroke=\"#FBBC05\"/>"
    "<path d=\"M4.3 13.7a6.6 6.6 0 0 0 9.8-.9\" stroke=\"#34A853\"/>"
    "<path d=\"M14.1 12.8A6.6 6.6 0 0 0 15.6 9H9\" stroke=\"#4285F4\"/></svg>"};

#undef TARVIK_LINE

const std::array<std::string_view, kArtwork.size() + 1>& artworkPathList() {
  static const auto all = [] {
    std::array<std::string_view, kArtwork.size() + 1> out{};
    for (std::size_t i = 0; i < kArtwork.size(); ++i) out[i] = kArtwork[i].path;
    out.back() = kGoogle.path;
    return out;
  }();
  return all;
}

/// Parsed once per path: building a view must not parse SVG again.
const engine::Svg& parsedArtwork(std::string_view path) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (const auto it = cache.find(path); it != cache.end()) return it->second;
  const auto text = tarvikArtwork(path);
  if (!text) throw platform::ArgumentError("path", "names no artwork of the program", std::string(path));
  return cache.emplace(std::string(path), engine::Svg::fromString(std::string(*text))).first->second;
}

struct GlyphRow {
  std::string_view asset;
  double size;
};

constexpr std::array<GlyphRow, 9> kEditorRows{{{"columns-2", 16},
                                               {"list-checks", 14},
                                               {"play", 14},
                                               {"globe", 14},
                                               {"project-chevron", 14},
                                               {"git-branch", 14},
                                               {"branch-chevron", 14},
                                               {"success-dot", 4},
                                               {"neutral-dot", 4}}};
constexpr std::array<TarvikEditorGlyph, 9> kEditorGlyphs{
    TarvikEditorGlyph::columns2,   TarvikEditorGlyph::listChecks,     TarvikEditorGlyph::play,
    TarvikEditorGlyph::globe,      TarvikEditorGlyph::projectChevron, TarvikEditorGlyph::gitBranch,
    TarvikEditorGlyph::branchChevron, TarvikEditorGlyph::successDot,  TarvikEditorGlyph::neutralDot};

constexpr int kFirstWorkspaceGlyph = 6;
constexpr std::array<GlyphRow, 7> kWorkspaceRows{{{"back", 18},
                                                  {"new-chat", 18},
                                                  {"conversation-search", 18},
                                                  {"folder-open", 14},
                                                  {"folder-closed", 14},
                                                  {"file", 14},
                                                  {"busy", 16}}};
constexpr std::array<TarvikWorkspaceGlyph, 7> kWorkspaceGlyphs{
    TarvikWorkspaceGlyph::back,         TarvikWorkspaceGlyph::newChat, TarvikWorkspaceGlyph::conversationSearch,
    TarvikWorkspaceGlyph::folderOpen,   TarvikWorkspaceGlyph::folderClosed, TarvikWorkspaceGlyph::file,
    TarvikWorkspaceGlyph::busy};

const GlyphRow& rowOf(TarvikEditorGlyph glyph) { return kEditorRows.at(static_cast<std::size_t>(glyph)); }
const GlyphRow& rowOf(TarvikWorkspaceGlyph glyph) {
  return kWorkspaceRows.at(static_cast<std::size_t>(static_cast<int>(glyph) - kFirstWorkspaceGlyph));
}

engine::WidgetRef glyphPicture(std::string_view folder, std::string_view keyPrefix, const GlyphRow& row) {
  const std::string asset(row.asset);
  return engine::Center(
      {.widthFactor = 1.0,
       .heightFactor = 1.0,
       .child = tarvikArtworkPicture(std::string(folder) + asset + ".svg", row.size, row.size,
                                     engine::ValueKey(std::string(keyPrefix) + asset))});
}

}  // namespace

std::string_view assetNameOf(TarvikEditorGlyph glyph) { return rowOf(glyph).asset; }
double sizeOf(TarvikEditorGlyph glyph) { return rowOf(glyph).size; }
std::string_view assetNameOf(TarvikWorkspaceGlyph glyph) { return rowOf(glyph).asset; }
double sizeOf(TarvikWorkspaceGlyph glyph) { return rowOf(glyph).size; }
std::span<const TarvikEditorGlyph> allEditorGlyphs() { return kEditorGlyphs; }
std::span<const TarvikWorkspaceGlyph> allWorkspaceGlyphs() { return kWorkspaceGlyphs; }

std::optional<std::string_view> tarvikArtwork(std::string_view path) {
  if (path == kGoogle.path) return kGoogle.svg;
  const auto it = std::find_if(kArtwork.begin(), kArtwork.end(), [&](const Artwork& a) { return a.path == path; });
  if (it == kArtwork.end()) return std::nullopt;
  return it->svg;
}

std::span<const std::string_view> tarvikArtworkPaths() { return artworkPathList(); }

engine::WidgetRef tarvikArtworkPicture(std::string_view path, std::optional<double> width, std::optional<double> height,
                                       engine::Key key, std::optional<engine::Color> tint) {
  const engine::Svg& svg = parsedArtwork(path);
  return engine::ExcludeSemantics(
      {.key = std::move(key),
       .child = engine::SvgPicture({.svg = svg, .width = width, .height = height, .color = tint})});
}

engine::WidgetRef TarvikEditorIcon::build(engine::BuildContext&) const {
  return glyphPicture("assets/editor/", "tarvik.editor.artwork.", rowOf(glyph));
}

engine::WidgetRef TarvikWorkspaceIcon::build(engine::BuildContext&) const {
  return glyphPicture("assets/workspace/", "tarvik.workspace.artwork.", rowOf(glyph));
}

engine::WidgetRef TarvikBrandLogo::build(engine::BuildContext&) const {
  return engine::SizedBox(
      {.width = 16,
       .height = 16,
       .child = engine::FittedBox({.fit = engine::BoxFit::scaleDown,
                                   .child = tarvikArtworkPicture("assets/brand/tarvik.svg", 100, 100)})});
}

engine::WidgetRef TarvikGoogleLogo::build(engine::BuildContext&) const {
  return tarvikArtworkPicture(kGoogle.path);
}

std::ostream& operator<<(std::ostream& out, TarvikEditorGlyph glyph) {
  static constexpr std::string_view kNames[] = {"columns2",       "listChecks", "play",          "globe",     "projectChevron",
                                                "gitBranch",      "branchChevron", "successDot", "neutralDot"};
  const auto index = static_cast<std::size_t>(glyph);
  return out << "TarvikEditorGlyph." << (index < std::size(kNames) ? kNames[index] : std::string_view("?"));
}

std::ostream& operator<<(std::ostream& out, TarvikWorkspaceGlyph glyph) {
  static constexpr std::string_view kNames[] = {"back",         "newChat", "conversationSearch", "folderOpen",
                                                "folderClosed", "file",    "busy"};
  const auto index = static_cast<std::size_t>(glyph) - static_cast<std::size_t>(TarvikWorkspaceGlyph::back);
  return out << "TarvikWorkspaceGlyph." << (index < std::size(kNames) ? kNames[index] : std::string_view("?"));
}

}  // namespace tarvik::views
