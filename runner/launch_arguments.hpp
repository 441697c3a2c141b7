#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::runner {

/// The arguments after the program name, in order, as UTF-8. An argument that is not
/// valid UTF-8 keeps its place as the empty string (never with replacement characters).
std::vector<std::string> launchArguments(int argc, const char* const* argv);

/// Whether `text` names a "tarvik:" link (the scheme in any letter case).
bool hasAppLinkScheme(std::string_view text);

/// The app link this launch carries: the first argument with the "tarvik:" scheme.
std::optional<std::string> launchLink(const std::vector<std::string>& arguments);

}  // namespace tarvik::runner
