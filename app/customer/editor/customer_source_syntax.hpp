#pragma once

#include "app/editor/tarvik_language_id.hpp"

#include <string_view>

namespace tarvik {

/// The colouring of a source file by its path: "dart", "js", "mjs", "jsx", "html", "xml",
/// "css" and "json" by the lower-cased extension (the whole path without a "."), every
/// other file as the editor colours its name.
HighlightModes customerSourceSyntax(std::string_view path);

}  // namespace tarvik
