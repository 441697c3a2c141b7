#include "app/knowledge/documents/knowledge_documents_artwork.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <array>
#include <map>
#include <string>

namespace tarvik {

namespace {

struct Artwork {
  std::string_view path;
  std::string_view svg;
};

// Line pictures on the 24-unit grid of the line icons, with round strokes.
#define KNOWLEDGE_LINE(colour)                                                                         \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
#define KNOWLEDGE_DOT(colour)                                                                 \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"6\" viewBox=\"0 0 6 6\">" \
  "<circle cx=\"3\" cy=\"3\" r=\"3\" fill=\"" colour "\"/></svg>"

constexpr std::array<Artwork, 7> kArtwork{{
    {"assets/settings/local-success-dot.svg", KNOWLEDGE_DOT("#14C37E")},
    {"assets/settings/local-neutral-dot.svg", KNOWLEDGE_DOT("#90959B")},
    // On the primary button's light fill.
    {"assets/renewal/knowledge/publish-header-globe.svg",
     KNOWLEDGE_LINE("#0D1013")
     "<circle cx=\"12\" cy=\"12\" r=\"10\"/><path d=\"M12 2a14.5 14.5 0 0 0 0 20a14.5 14.5 0 0 0 0-20M2 12h20\"/></svg>"},
    {"assets/renewal/knowledge/publish-globe.svg",
     KNOWLEDGE_LINE("#90959B")
     "<circle cx=\"12\" cy=\"12\" r=\"10\"/><path d=\"M12 2a14.5 14.5 0 0 0 0 20a14.5 14.5 0 0 0 0-20M2 12h20\"/></svg>"},
    {"assets/renewal/knowledge/publish-close.svg", KNOWLEDGE_LINE("#B1B5BA") "<path d=\"M18 6L6 18M6 6l12 12\"/></svg>"},
    {"assets/renewal/knowledge/publish-check.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 24 24\" fill=\"none\" "
     "stroke=\"#0D1013\" stroke-width=\"4\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
     "<path d=\"M20 6L9 17l-5-5\"/></svg>"},
    // The knowledge page without documents: an open book.
    {"assets/renewal/knowledge-empty.svg",
     KNOWLEDGE_LINE("#90959B")
     "<path d=\"M12 5v16m4-8h2m-2-4h2m2.001 10A2 2 0 0 0 22 17V5a2 2 0 0 0-1.999-2L16 3.002A5 5 0 0 0 12 5a5 5 0 0 0-4-2H4"
     "a2 2 0 0 0-2 2v12a2 2 0 0 0 1.999 2H8a5 5 0 0 1 4 2a5 5 0 0 1 4-2zM6 13h2M6 9h2\"/></svg>"},
}};

#undef KNOWLEDGE_DOT
#undef KNOWLEDGE_LINE

const engine::Svg* parsed(std::string_view path) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (const auto it = cache.find(path); it != cache.end()) return &it->second;
  const auto text = knowledgeDocumentsArtwork(path);
  if (!text) return nullptr;
  return &cache.emplace(std::string(path), engine::Svg::fromString(std::string(*text))).first->second;
}

}  // namespace

std::optional<std::string_view> knowledgeDocumentsArtwork(std::string_view path) {
  for (const Artwork& row : kArtwork) {
    if (row.path == path) return row.svg;
  }
  return std::nullopt;
}

engine::WidgetRef knowledgeDocumentsPicture(std::string_view path, double width, double height, engine::Key key) {
  const engine::Svg* svg = parsed(path);
  if (svg == nullptr) return views::tarvikArtworkPicture(path, width, height, std::move(key));
  return engine::ExcludeSemantics(
      {.key = std::move(key),
       .child = engine::SizedBox(
           {.width = width,
            .height = height,
            .child = engine::SvgPicture({.svg = *svg, .width = width, .height = height, .fit = engine::BoxFit::fill})})});
}

}  // namespace tarvik
