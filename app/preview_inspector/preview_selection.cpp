#include "app/preview_inspector/preview_selection.hpp"

namespace tarvik {

std::string toString(const PreviewSourceLocation& location) {
  return location.file + ":" + std::to_string(location.line) + ":" + std::to_string(location.column);
}

std::optional<PreviewResolveQuery> PreviewResolveQuery::fromSelection(const PreviewSelection& selection) {
  if (!selection.location) return std::nullopt;
  PreviewResolveQuery query{selection.widgetType, *selection.location, {}};
  for (const auto& node : selection.path) query.path.push_back(node.widgetType);
  return query;
}

}  // namespace tarvik
