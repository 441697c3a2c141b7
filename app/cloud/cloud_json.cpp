#include "app/cloud/cloud_json.hpp"

#include "platform/net/secret_string.hpp"

namespace tarvik {

void wipeJson(Json& value) noexcept {
  if (value.is_string()) {
    platform::wipeString(value.get_ref<std::string&>());
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) wipeJson(it.value());
    // Keys are const inside the object; their storage dies with it. Tokens sit in values.
  } else if (value.is_array()) {
    for (auto& element : value) wipeJson(element);
  }
  value = nullptr;
}

std::optional<std::string> jsonText(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace tarvik
