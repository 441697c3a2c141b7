#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string_view>

namespace tarvik {

/// The SVG text of a picture the knowledge reading views draw, by its path in its package
/// ("assets/settings/local-success-dot.svg", "assets/renewal/knowledge/publish-globe.svg");
/// none for a path they do not ship.
std::optional<std::string_view> knowledgeDocumentsArtwork(std::string_view path);

/// The picture at `path` (one of ours or one the shared views ship) drawn `width` by
/// `height`, hidden from accessibility. Throws `ArgumentError` for an unknown path.
engine::WidgetRef knowledgeDocumentsPicture(std::string_view path, double width, double height, engine::Key key = {});

}  // namespace tarvik
