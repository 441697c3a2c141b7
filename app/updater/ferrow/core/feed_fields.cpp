#include "app/updater/ferrow/core/feed_fields.hpp"

#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

namespace tarvik {
namespace {

constexpr std::string_view kFeedBlank = " \t\n\r\f\v";

std::string feedTypeErrorText(std::string_view key, std::string_view expected, std::string_view actual) {
  std::string text = "Type error: ";
  text.append(key).append(" must be ").append(expected).append(", got ").append(actual).append(".");
  return text;
}

boost::urls::url feedParseAddress(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) {
    throw platform::FormatError("Invalid URI: \"" + std::string(text) + "\" (" + parsed.error().message() + ").");
  }
  return boost::urls::url(*parsed);
}

}  // namespace

FeedTypeError::FeedTypeError(std::string_view key, std::string_view expected, std::string_view actual)
    : std::runtime_error(feedTypeErrorText(key, expected, actual)) {}

std::string trimText(std::string_view text) {
  const auto first = text.find_first_not_of(kFeedBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kFeedBlank);
  return std::string(text.substr(first, last - first + 1));
}

bool isBlank(std::string_view text) { return text.find_first_not_of(kFeedBlank) == std::string_view::npos; }

std::string normalizeFeedAddress(std::string_view text) {
  boost::urls::url url = feedParseAddress(text);
  url.normalize();
  if (url.has_port()) {
    const auto scheme = url.scheme();
    const auto port = url.port();
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || port.empty()) {
      url.remove_port();
    }
  }
  return std::string(url.buffer());
}

FeedAddressParts feedAddressParts(std::string_view text) {
  const boost::urls::url url = feedParseAddress(text);
  FeedAddressParts parts;
  if (url.has_scheme()) {
    parts.scheme = std::string(url.scheme());
    for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  parts.hasAuthority = url.has_authority();
  parts.host = std::string(url.encoded_host());
  parts.hasFragment = url.has_fragment();
  return parts;
}

namespace feed_json {

std::string_view typeName(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "int";
    case nlohmann::json::value_t::number_float: return "double";
    case nlohmann::json::value_t::string: return "String";
    case nlohmann::json::value_t::array: return "List";
    case nlohmann::json::value_t::object: return "Map";
    default: return "unknown";
  }
}

const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> optionalString(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw FeedTypeError(key, "String", typeName(*value));
  return value->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n);
  }
  throw FeedTypeError(key, "int", typeName(*value));
}

std::optional<bool> optionalBool(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) throw FeedTypeError(key, "bool", typeName(*value));
  return value->get<bool>();
}

const nlohmann::ordered_json& requireObject(const nlohmann::ordered_json& value, std::string_view key) {
  if (!value.is_object()) throw FeedTypeError(key, "Map", typeName(value));
  return value;
}

std::string textOf(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace feed_json

}  // namespace tarvik
