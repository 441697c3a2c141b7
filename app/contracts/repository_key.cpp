#include "app/contracts/repository_key.hpp"

#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarvik {
namespace {

bool isSeparator(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

/// The root part of a Windows path: "C:\", "C:", "\\server\share\" or "\".
std::string_view windowsRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    return path.substr(0, path.size() >= 3 && isSeparator(path[2], true) ? 3 : 2);
  }
  if (path.size() >= 2 && isSeparator(path[0], true) && isSeparator(path[1], true)) {
    // UNC: two separators, server, separator, share, separator.
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !isSeparator(path[at], true)) ++at;
      if (at < path.size()) ++at;
    }
    return path.substr(0, at);
  }
  if (!path.empty() && isSeparator(path[0], true)) return path.substr(0, 1);
  return {};
}

std::string nfcLower(const std::string& text) {
  utf8proc_uint8_t* mapped = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return text;  // not UTF-8: keep the bytes as they are
  std::unique_ptr<utf8proc_uint8_t, void (*)(void*)> owned(mapped, std::free);
  std::string out;
  for (const char32_t c : platform::toCodePoints(std::string_view(reinterpret_cast<const char*>(mapped),
                                                                  static_cast<std::size_t>(length))))
    platform::appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  return out;
}

}  // namespace

std::string normalizeRepositoryPath(std::string_view path, const RepositoryPathRules& rules) {
  const bool windows = rules.windowsPaths;
  std::string root;
  if (windows) {
    root = std::string(windowsRoot(path));
    for (auto& c : root) if (c == '/') c = '\\';
  } else if (!path.empty() && path[0] == '/') {
    root = "/";
  }
  const bool absolute = !root.empty() && isSeparator(root.back(), windows);
  std::vector<std::string_view> segments;
  std::size_t at = windows ? windowsRoot(path).size() : root.size();
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !isSeparator(path[end], windows)) ++end;
    const auto segment = path.substr(at, end - at);
    if (segment.empty() || segment == ".") {
    } else if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.push_back(segment);
      }
    } else {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string out = root;
  const char separator = windows ? '\\' : '/';
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += separator;
    out += segments[i];
  }
  if (out.empty()) out = ".";
  return out;
}

RepositoryKey RepositoryKey::fromRoot(std::string_view rootPath, const RepositoryPathRules& rules) {
  RepositoryKey key;
  key.path = normalizeRepositoryPath(rootPath, rules);
  key.value = key.path;
  if (rules.windowsPaths) {
    for (auto& c : key.value) if (c == '\\') c = '/';
  }
  if (rules.caseInsensitiveVolume) key.value = nfcLower(key.value);
  return key;
}

}  // namespace tarvik
