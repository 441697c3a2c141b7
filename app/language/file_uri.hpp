#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The "file://" URI of an absolute path, each byte outside the characters a path may
/// keep as they are written as "%XX".
std::string fileUriOfPath(std::string_view absolutePath);

/// The path of a "file:" URI with its escapes decoded; none for any other URI, one with a
/// host other than "localhost", or one whose escapes decode to a NUL byte.
std::optional<std::string> pathOfFileUri(std::string_view uri);

}  // namespace tarvik
