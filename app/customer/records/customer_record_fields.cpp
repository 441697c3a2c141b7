#include "app/customer/records/customer_record_fields.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <sodium.h>

#include <array>
#include <charconv>
#include <limits>

namespace tarvik {

CustomerTypeError::CustomerTypeError(std::string_view key, std::string_view expected)
    : std::runtime_error("Reply member \"" + std::string(key) + "\" is not " + std::string(expected)) {}

std::string customerRequestKey() {
  if (sodium_init() < 0) throw platform::StateError("RANDOM_UNAVAILABLE");
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 40> encoded{};
  sodium_bin2base64(encoded.data(), encoded.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(encoded.data());
}

std::string customerHexRequestKey() {
  if (sodium_init() < 0) throw platform::StateError("RANDOM_UNAVAILABLE");
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 49> encoded{};
  sodium_bin2hex(encoded.data(), encoded.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(encoded.data());
}

bool isIdeWorkspaceKey(std::string_view text) {
  if (text.size() != 48) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isCustomerUserId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string trimmedText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

bool isTextSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 ||
         c == 0xfeff;
}

bool isBlankText(std::string_view text) {
  for (const char16_t c : platform::toUtf16(text)) {
    if (!isTextSpace(c)) return false;
  }
  return true;
}

std::string trimmedUnicodeText(std::string_view text) {
  const auto points = platform::toCodePoints(text);
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && isTextSpace(points[first])) ++first;
  while (last > first && isTextSpace(points[last - 1])) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) platform::appendUtf8(out, points[i]);
  return out;
}

Microseconds koreanDay(Microseconds instant) {
  return std::chrono::floor<std::chrono::days>(instant + std::chrono::hours(9));
}

std::string isoDate(Microseconds day) { return formatUtc(day).substr(0, 10); }

std::string formatUtc(Microseconds instant) { return formatIsoDateTime(DateTime{instant, true}); }

namespace customer_fields {

const Json& object(const Json& value, std::string_view what) {
  if (!value.is_object()) throw CustomerTypeError(what, "an object");
  return value;
}

const Json& member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) throw CustomerTypeError(key, "present");
  return *found;
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw CustomerTypeError(key, "a text");
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw CustomerTypeError(key, "a text");
  return found->get<std::string>();
}

bool boolean(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) throw CustomerTypeError(key, "a boolean");
  return value.get<bool>();
}

std::optional<bool> optionalBoolean(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_boolean()) throw CustomerTypeError(key, "a boolean");
  return found->get<bool>();
}

std::optional<std::int64_t> asInteger(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::int64_t integer(const Json& object, const char* key) {
  const auto value = asInteger(member(object, key));
  if (!value) throw CustomerTypeError(key, "an integer");
  return *value;
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  const auto value = asInteger(*found);
  if (!value) throw CustomerTypeError(key, "an integer");
  return value;
}

const Json& objects(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_array()) throw CustomerTypeError(key, "a list");
  for (const Json& element : value) {
    if (!element.is_object()) throw CustomerTypeError(key, "a list of objects");
  }
  return value;
}

Microseconds time(const Json& object, const char* key) {
  return parseIsoDateTime(text(object, key)).toUtc().instant;
}

std::optional<Microseconds> optionalTime(const Json& object, const char* key) {
  const auto value = optionalText(object, key);
  if (!value) return std::nullopt;
  return parseIsoDateTime(*value).toUtc().instant;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace customer_fields

}  // namespace tarvik
