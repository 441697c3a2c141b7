#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One element of the widget inspector's JSON.
struct InspectorNode {
  std::string valueId;
  std::string typeName;
  bool createdByLocalProject = false;
  std::optional<std::string> file;
  std::optional<int> line;
  std::optional<int> column;
  std::vector<InspectorNode> children;
  bool operator==(const InspectorNode&) const = default;

  /// None for anything but an object with a non-empty "valueId"; children are read only
  /// `withChildren`, and children that do not parse are left out.
  static std::optional<InspectorNode> tryParse(const nlohmann::json& value, bool withChildren = false);
};

}  // namespace tarvik
