#include "install_helper/runtime/release_readers.hpp"

namespace ferrow::runtime::internal {

namespace release_readers_detail {
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace release_readers_detail

std::string trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && release_readers_detail::isCSpace(text[begin])) ++begin;
  while (end > begin && release_readers_detail::isCSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string requireNonEmptyString(const JsonValue& object, std::string_view key) {
  const std::string& value = object.at(key).asString();
  if (value.empty()) throw JsonError("Empty JSON string: " + std::string(key));
  return value;
}

std::string requireTrimmedString(const JsonValue& object, std::string_view key) {
  std::string value = trimWhitespace(object.at(key).asString());
  if (value.empty()) throw JsonError("Empty JSON string: " + std::string(key));
  return value;
}

int standardBase64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace ferrow::runtime::internal
