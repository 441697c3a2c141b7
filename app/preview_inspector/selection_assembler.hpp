#pragma once

#include "app/preview_inspector/inspector_node.hpp"
#include "app/preview_inspector/preview_selection.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class InspectorSession;
class ProjectPaths;

/// Turns the elements that the app's inspector reports into `PreviewSelection`s: text,
/// size, project-relative source location and the path of project elements above. A click
/// on a toolkit or package element is replaced by the nearest project element. Made for
/// each use; it keeps no state of its own, but remembers every id it hands out in the
/// session so that the id can be selected or highlighted later.
class SelectionAssembler {
 public:
  static constexpr std::size_t kMaxTextCodePoints = 200;

  struct Match {
    std::vector<InspectorNode> chain;
    InspectorNode node;
  };

  SelectionAssembler(InspectorSession& session, const ProjectPaths& paths) : session_(session), paths_(paths) {}

  std::optional<PreviewSourceLocation> locationOf(const InspectorNode& node) const;
  bool isProject(const InspectorNode& node) const;

  /// The selection for the app's selected summary element; none when the app's raw
  /// selection is another project element (the two answers disagree).
  awaitable<std::optional<PreviewSelection>> fromSummary(InspectorNode node);
  /// The project element that best matches `query`: same type and location, the longest
  /// shared tail of path type names, the first in walking order on a tie.
  std::optional<Match> find(const InspectorNode& tree, const PreviewResolveQuery& query) const;
  awaitable<PreviewSelection> fromMatch(Match match);

  /// More than 200 code points become the first 199 and "…".
  static std::string clipText(std::string text);

 private:
  awaitable<PreviewSelection> compose(std::vector<InspectorNode> chain, std::optional<InspectorNode> treeElement,
                                      InspectorNode target, std::optional<std::string> substitution);

  InspectorSession& session_;
  const ProjectPaths& paths_;
};

}  // namespace tarvik
