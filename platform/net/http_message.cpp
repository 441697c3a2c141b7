#include "platform/net/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik::platform {

std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name) {
  auto equal = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& header : headers) {
    if (equal(header.name, name)) return header.value.view();
  }
  return std::nullopt;
}

}  // namespace tarvik::platform
