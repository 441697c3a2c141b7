#include "engine/window/xdnd_data.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik::engine {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// The path of one "file:" URI, or none.
std::optional<std::string> filePath(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equalsIgnoringCase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsIgnoringCase(host, "localhost") && !equalsIgnoringCase(host, hostName)) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // A "#" would start a fragment: a name that holds one comes escaped.
  if (!rest.starts_with('/') || rest.find('#') != std::string_view::npos) return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = char(hi * 16 + lo);
    // An escaped NUL or slash cannot be part of one file name.
    if (c == '\0' || c == '/') return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

}  // namespace

XdndOfferTypes xdndOfferTypes(std::span<const std::string> typeNames) {
  XdndOfferTypes offer;
  auto offered = [&](std::string_view name) {
    return std::any_of(typeNames.begin(), typeNames.end(), [&](const std::string& t) { return equalsIgnoringCase(t, name); });
  };
  if (offered("text/uri-list")) offer.fileType = "text/uri-list";
  for (std::string_view text : {"text/plain;charset=utf-8", "UTF8_STRING"}) {
    auto it = std::find_if(typeNames.begin(), typeNames.end(), [&](const std::string& t) { return equalsIgnoringCase(t, text); });
    if (it != typeNames.end()) {
      offer.textType = *it;
      break;
    }
  }
  return offer;
}

std::vector<std::string> filePathsFromUriList(std::string_view list, std::string_view hostName) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = filePath(line, hostName)) paths.push_back(std::move(*path));
  }
  return paths;
}

DropOperation xdndDropOperation(bool carriesFilesOrText, std::span<const DropOperation> allowed) {
  if (!carriesFilesOrText) return DropOperation::none;
  auto allows = [&](DropOperation op) { return std::find(allowed.begin(), allowed.end(), op) != allowed.end(); };
  if (allows(DropOperation::copy)) return DropOperation::copy;
  if (allows(DropOperation::link)) return DropOperation::link;
  return DropOperation::copy;
}

std::optional<DropItem> xdndTextItem(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (text.empty()) return std::nullopt;
  return DropItem{DropItem::Kind::text, platform::isValidUtf8(text) ? std::string(text) : std::string()};
}

}  // namespace tarvik::engine
