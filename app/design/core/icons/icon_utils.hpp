#pragma once

#include <string>

namespace tarvik {

/// The complete SVG document of an icon body drawn at `size` logical pixels.
std::string buildSvgString(const std::string& body, int viewBoxHeight, int viewBoxWidth,
                           double size);

/// The body with every id made unique in the process: each call takes the next value n of a
/// process-wide counter and renames each id to "kuvo-icon-" n "-" id, in its id attributes,
/// url(#…) references and href="#…" links. Ids are replaced as literal text.
std::string replaceIDs(const std::string& body);

}  // namespace tarvik
