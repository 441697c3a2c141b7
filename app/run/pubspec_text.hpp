#pragma once

#include "app/run/run_targets.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::pubspec_text {

/// The package name: the identifier after the first line-starting "name:", if any.
std::optional<std::string> nameOf(std::string_view pubspec);

/// The block under the top-level `key`: the text after the first line that is exactly
/// "key:" (trailing white space allowed) up to the next line that starts with a
/// non-white-space character; empty when there is no such line.
std::string sectionOf(std::string_view pubspec, std::string_view key);

/// Whether a dependencies section declares the Flutter SDK.
bool dependsOnFlutterSdk(std::string_view dependencies);
/// Whether a section lists `package` as a direct two-space-indented entry.
bool listsEntry(std::string_view section, std::string_view package);

/// The front-ends that the pubspec's `serverpod: flutter_apps:` map names, in document
/// order, with paths resolved against `packageFolder`. Any other shape gives none. A
/// pubspec that is not valid YAML gives none too (and a warning in the log).
std::vector<FrontendLaunchConfiguration> serverFrontendsOf(const std::filesystem::path& packageFolder,
                                                           const std::string& pubspec);

/// `path` made absolute and normalised, without a trailing separator.
std::string normalisedPath(const std::filesystem::path& path);

}  // namespace tarvik::pubspec_text
