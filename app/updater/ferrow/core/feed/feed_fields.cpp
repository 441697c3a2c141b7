#include "app/updater/ferrow/core/feed/feed_fields.hpp"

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
  boost::urls::url url(*parsed);
  // After an authority the path is empty or starts with "/"; the parser lets
  // "https://host:443R/x" through as port 443 and path "R/x".
  if (url.has_authority() && !url.encoded_path().empty() && !url.encoded_path().starts_with("/")) {
    throw platform::FormatError("Invalid URI: \"" + std::string(text) + "\" (bad authority).");
  }
  return url;
}

bool feedIsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int feedHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes of unreserved characters decoded, every other escape in upper case. Escapes of
// reserved characters ("%2F" in a path) keep their meaning and stay.
std::string feedNormalizeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && feedHexValue(text[i + 1]) >= 0 && feedHexValue(text[i + 2]) >= 0) {
      const char decoded = static_cast<char>(feedHexValue(text[i + 1]) * 16 + feedHexValue(text[i + 2]));
      if (feedIsUnreserved(decoded)) {
        out.push_back(decoded);
      } else {
        out.push_back('%');
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1]))));
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2]))));
      }
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The remove_dot_segments procedure of RFC 3986, section 5.2.4.
std::string feedRemoveDotSegments(std::string_view input) {
  std::string out;
  const auto dropLastSegment = [&out] {
    const auto slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const auto next = input.find('/', input[0] == '/' ? 1 : 0);
      const auto segment = input.substr(0, next);
      out.append(segment);
      input.remove_prefix(segment.size());
    }
  }
  return out;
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
  url.normalize_scheme();
  url.normalize_authority();
  if (url.has_port()) {
    const auto scheme = url.scheme();
    const auto port = url.port();
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || port.empty()) {
      url.remove_port();
    }
  }
  // Written out by hand: the library's path setter adds "./" in front of some relative
  // paths on every call, so its output would not be a fixed point.
  std::string out;
  if (url.has_scheme()) out.append(url.scheme()).append(":");
  if (url.has_authority()) out.append("//").append(url.encoded_authority());
  std::string path = feedNormalizeEscapes(url.encoded_path());
  if (url.has_scheme() || url.has_authority()) path = feedRemoveDotSegments(path);
  // Without an authority a path must not start with "//", or it would read as one.
  if (!url.has_authority() && path.starts_with("//")) path.insert(0, "/.");
  out += path;
  if (url.has_query()) out.append("?").append(feedNormalizeEscapes(url.encoded_query()));
  if (url.has_fragment()) out.append("#").append(feedNormalizeEscapes(url.encoded_fragment()));
  return out;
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

namespace {

// Writing a value out recurses once per level; a document of a few megabytes could nest
// deep enough to exhaust the stack.
bool feedNestingWithin(const nlohmann::ordered_json& value, int levels) {
  if (!value.is_structured()) return true;
  if (levels == 0) return false;
  for (const auto& element : value) {
    if (!feedNestingWithin(element, levels - 1)) return false;
  }
  return true;
}

}  // namespace

std::string textOf(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!feedNestingWithin(value, 64)) throw platform::FormatError("JSON value is nested too deeply.");
  return value.dump();
}

}  // namespace feed_json

}  // namespace tarvik
