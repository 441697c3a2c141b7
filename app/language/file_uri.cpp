#include "app/language/file_uri.hpp"

#include <boost/url/parse.hpp>

#include <cctype>

namespace tarvik {
namespace {

bool keptInPath(unsigned char c) {
  if (std::isalnum(c) != 0) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string fileUriOfPath(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : absolutePath) {
    const auto c = static_cast<unsigned char>(ch);
    if (keptInPath(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

std::optional<std::string> pathOfFileUri(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return std::nullopt;
  const auto& url = *parsed;
  std::string scheme = url.scheme();
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") return std::nullopt;
  if (url.has_authority() && !url.encoded_host().empty() && url.host() != "localhost") return std::nullopt;
  std::string path = url.path();
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace tarvik
