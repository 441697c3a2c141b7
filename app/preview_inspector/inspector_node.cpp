#include "app/preview_inspector/inspector_node.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tarvik {
namespace {

std::optional<int> inspectorNodeInteger(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return static_cast<int>(value->get<long long>());
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(std::trunc(d));
  }
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      const long long parsed = std::stoll(text, &used);
      if (used != text.size() || parsed > std::numeric_limits<int>::max() ||
          parsed < std::numeric_limits<int>::min()) {
        return std::nullopt;
      }
      return static_cast<int>(parsed);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

const nlohmann::json* inspectorNodeField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<InspectorNode> InspectorNode::tryParse(const nlohmann::json& value, bool withChildren) {
  if (!value.is_object()) return std::nullopt;
  const auto* id = inspectorNodeField(value, "valueId");
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  InspectorNode node;
  node.valueId = id->get<std::string>();
  const auto* runtimeType = inspectorNodeField(value, "widgetRuntimeType");
  const auto* description = inspectorNodeField(value, "description");
  if (runtimeType && runtimeType->is_string() && !runtimeType->get_ref<const std::string&>().empty()) {
    node.typeName = runtimeType->get<std::string>();
  } else if (description && description->is_string() && !description->get_ref<const std::string&>().empty()) {
    node.typeName = description->get<std::string>();
    const auto cut = node.typeName.find("-[");
    if (cut != std::string::npos && cut != 0) node.typeName.resize(cut);
  } else {
    node.typeName = "Widget";
  }
  const auto* local = inspectorNodeField(value, "createdByLocalProject");
  node.createdByLocalProject = local && local->is_boolean() && local->get<bool>();
  if (const auto* creation = inspectorNodeField(value, "creationLocation"); creation && creation->is_object()) {
    const auto* file = inspectorNodeField(*creation, "file");
    if (file && !file->is_string()) return std::nullopt;
    if (file) node.file = file->get<std::string>();
    node.line = inspectorNodeInteger(inspectorNodeField(*creation, "line"));
    node.column = inspectorNodeInteger(inspectorNodeField(*creation, "column"));
  }
  if (withChildren) {
    if (const auto* children = inspectorNodeField(value, "children"); children && children->is_array()) {
      for (const auto& child : *children) {
        if (auto parsed = tryParse(child, true)) node.children.push_back(std::move(*parsed));
      }
    }
  }
  return node;
}

}  // namespace tarvik
