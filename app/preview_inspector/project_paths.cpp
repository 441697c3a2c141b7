#include "app/preview_inspector/project_paths.hpp"

#include "platform/base/errors.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

namespace tarvik {
namespace {

std::string projectPathsLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

ProjectPaths::ProjectPaths(std::string_view projectRoot) {
  static const std::regex kWindowsRoot(R"(^[A-Za-z]:[\\/])");
  const std::string root(projectRoot);
  windowsForm_ = std::regex_search(root, kWindowsRoot);
  if (!windowsForm_ && !root.starts_with("/")) {
    throw platform::ArgumentError("projectRoot", "절대 경로여야 합니다", root);
  }
  std::vector<std::string> segments;
  std::string current;
  for (char c : root) {
    if (c == '/' || (windowsForm_ && c == '\\')) {
      if (!current.empty()) segments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) segments.push_back(std::move(current));
  rootUri_ = "file:///";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // The drive letter's colon stays as it is, as file URIs write it.
    rootUri_ += (windowsForm_ && i == 0) ? segments[i] : boost::urls::encode(segments[i], boost::urls::pchars);
    rootUri_ += "/";
  }
  rootSegments_ = std::move(segments);
}

std::optional<std::string> ProjectPaths::relativize(const std::optional<std::string>& fileUri) const {
  if (!fileUri) return std::nullopt;
  const auto parsed = boost::urls::parse_uri(*fileUri);
  if (!parsed || parsed->scheme() != "file") return std::nullopt;
  std::vector<std::string> segments;
  for (const auto& segment : parsed->segments()) segments.push_back(segment);
  // A leading empty segment ("file:////x") is no segment of the root.
  if (segments.size() <= rootSegments_.size()) return std::nullopt;
  for (std::size_t i = 0; i < rootSegments_.size(); ++i) {
    const bool same = windowsForm_ ? projectPathsLower(segments[i]) == projectPathsLower(rootSegments_[i])
                                   : segments[i] == rootSegments_[i];
    if (!same) return std::nullopt;
  }
  std::string relative;
  for (std::size_t i = rootSegments_.size(); i < segments.size(); ++i) {
    if (segments[i].empty()) return std::nullopt;
    if (!relative.empty()) relative += "/";
    relative += segments[i];
  }
  return relative;
}

std::string resolveProjectRoot(const std::string& folder) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(folder, error);
  if (error) return folder;
  return resolved.string();
}

}  // namespace tarvik
