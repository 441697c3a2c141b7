#include "app/updater/ferrow/core/feed/canonical_json.hpp"

#include "platform/base/errors.hpp"
#include "platform/canonical_json/canonical_json.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvik {
namespace {

namespace canonical = platform::canonical;

const std::string& requireUtf8(const std::string& text) {
  // Our readers only hold valid UTF-8; anything else must not reach a signed form.
  if (!platform::isValidUtf8(text)) throw platform::FormatError("Canonical JSON strings must be valid UTF-8.");
  return text;
}

}  // namespace

platform::canonical::JsonValue toCanonicalValue(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      canonical::JsonObject members;
      for (auto it = value.begin(); it != value.end(); ++it) {
        members.emplace(requireUtf8(it.key()), toCanonicalValue(it.value()));
      }
      return canonical::JsonValue::fromObject(std::move(members));
    }
    case nlohmann::json::value_t::array: {
      canonical::JsonArray elements;
      elements.reserve(value.size());
      for (const auto& element : value) elements.push_back(toCanonicalValue(element));
      return canonical::JsonValue::fromArray(std::move(elements));
    }
    case nlohmann::json::value_t::string:
      return canonical::JsonValue::fromString(requireUtf8(value.get_ref<const std::string&>()));
    case nlohmann::json::value_t::number_integer:
      return canonical::JsonValue::fromInteger(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw platform::FormatError("Canonical JSON integers must fit in 64 signed bits.");
      }
      return canonical::JsonValue::fromInteger(static_cast<std::int64_t>(number));
    }
    case nlohmann::json::value_t::boolean:
      return canonical::JsonValue::fromBool(value.get<bool>());
    case nlohmann::json::value_t::null:
      return {};
    default:
      // Fractions and binary values: no signed form holds them.
      throw platform::FormatError("Canonical JSON numbers must be integers.");
  }
}


namespace {

nlohmann::ordered_json fromCanonicalValue(const canonical::JsonValue& value) {
  switch (value.kind) {
    case canonical::JsonKind::null: return nullptr;
    case canonical::JsonKind::boolean: return value.boolean;
    case canonical::JsonKind::integer: return value.integer;
    case canonical::JsonKind::string: return value.string;
    case canonical::JsonKind::array: {
      auto array = nlohmann::ordered_json::array();
      for (const auto& element : value.array) array.push_back(fromCanonicalValue(element));
      return array;
    }
    case canonical::JsonKind::object: {
      auto object = nlohmann::ordered_json::object();
      for (const auto& [name, member] : value.object) object.emplace(name, fromCanonicalValue(member));
      return object;
    }
  }
  return nullptr;
}

}  // namespace

nlohmann::ordered_json readSignedJson(std::string_view text) { return fromCanonicalValue(canonical::parseJson(text)); }

nlohmann::ordered_json sortJsonValue(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    std::vector<nlohmann::ordered_json::const_iterator> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) members.push_back(it);
    const canonical::CanonicalNameLess less;
    std::sort(members.begin(), members.end(), [&](const auto& a, const auto& b) { return less(a.key(), b.key()); });
    auto sorted = nlohmann::ordered_json::object();
    for (const auto& member : members) sorted.emplace(member.key(), sortJsonValue(member.value()));
    return sorted;
  }
  if (value.is_array()) {
    auto sorted = nlohmann::ordered_json::array();
    for (const auto& element : value) sorted.push_back(sortJsonValue(element));
    return sorted;
  }
  return value;
}

std::string writeCanonicalJson(const nlohmann::ordered_json& value) {
  return canonical::serializeCanonicalJson(toCanonicalValue(value));
}

std::string canonicalJsonBytes(const nlohmann::ordered_json& value) { return writeCanonicalJson(value); }

}  // namespace tarvik
