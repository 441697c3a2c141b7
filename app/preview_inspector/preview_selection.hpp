#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Where the project's source creates an element; `file` is relative to the project root
/// with "/" separators.
struct PreviewSourceLocation {
  std::string file;
  int line = 0;
  int column = 0;
  bool operator==(const PreviewSourceLocation&) const = default;
};

/// "lib/home.dart:12:5": also the key under which an inspector session remembers an id.
std::string toString(const PreviewSourceLocation& location);

/// An element's laid-out size in logical pixels.
struct PreviewBounds {
  double width = 0;
  double height = 0;
  bool operator==(const PreviewBounds&) const = default;
};

/// One project element on the way from the app's root to a picked element.
struct PreviewPathNode {
  std::string valueId;
  std::string widgetType;
  std::optional<PreviewSourceLocation> location;
  bool operator==(const PreviewPathNode&) const = default;
};

/// One element picked in the live preview. `valueId` is valid only in the app generation
/// and object group that issued it; `location` and a non-empty `path` exist only for the
/// project's own elements; `substitutedFrom` names what was clicked when the nearest
/// project element was taken in its place.
struct PreviewSelection {
  std::string valueId;
  std::string widgetType;
  std::optional<std::string> text;
  std::optional<PreviewSourceLocation> location;
  std::vector<PreviewPathNode> path;
  std::optional<PreviewBounds> bounds;
  bool isProject = false;
  std::optional<std::string> substitutedFrom;
  bool operator==(const PreviewSelection&) const = default;
};

/// What finds an element again after the app restarted and its id lost its meaning.
struct PreviewResolveQuery {
  std::string widgetType;
  PreviewSourceLocation location;
  std::vector<std::string> path;
  bool operator==(const PreviewResolveQuery&) const = default;

  /// None for a selection without a location (not the project's own).
  static std::optional<PreviewResolveQuery> fromSelection(const PreviewSelection& selection);
};

}  // namespace tarvik
