#include "app/workspace/json_field.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

std::string kindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::text: return "text";
    case JsonKind::integer: return "integer";
    case JsonKind::boolean: return "boolean";
    case JsonKind::list: return "list";
    case JsonKind::object: return "object";
  }
  return "?";
}

std::string foundName(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_string()) return "text";
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "boolean";
  if (value.is_array()) return "list";
  return "object";
}

bool matches(const Json& value, JsonKind kind) {
  switch (kind) {
    case JsonKind::text: return value.is_string();
    case JsonKind::integer: return value.is_number_integer();
    case JsonKind::boolean: return value.is_boolean();
    case JsonKind::list: return value.is_array();
    case JsonKind::object: return value.is_object();
  }
  return false;
}

}  // namespace

std::string locatedMessage(const std::optional<std::string>& where, const std::string& message) {
  return where ? *where + " — " + message : message;
}

const Json& jsonField(const Json& object, std::string_view key, JsonExpect expect, const std::optional<std::string>& where) {
  static const Json null;
  const Json* value = &null;
  if (object.is_object()) {
    const auto it = object.find(std::string(key));
    if (it != object.end()) value = &*it;
  }
  if (value->is_null() ? expect.nullable : matches(*value, expect.kind)) return *value;
  std::string expected = kindName(expect.kind);
  if (expect.nullable) expected += " or null";
  throw platform::FormatError(locatedMessage(
      where, "필드 `" + std::string(key) + "` 의 형식이 다르다: " + foundName(*value) + " (기대 " + expected + ")"));
}

std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

}  // namespace tarvik
