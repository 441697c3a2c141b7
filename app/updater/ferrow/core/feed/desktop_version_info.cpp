#include "app/updater/ferrow/core/feed/desktop_version_info.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <charconv>

namespace tarvik {
namespace {

bool versionIsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool versionIsIdentifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> versionNumber(std::string_view s) {
  if (!versionIsDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> versionIdentifiers(std::string_view s, bool preRelease) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!versionIsIdentifier(part)) return std::nullopt;
    if (preRelease && versionIsDigits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Numeric identifiers (no leading zeros) compare by length, then digit by digit, so any
// length works without overflow.
int versionCompareIdentifier(const std::string& a, const std::string& b) {
  const bool an = versionIsDigits(a);
  const bool bn = versionIsDigits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  std::string_view core = text;
  std::optional<std::string_view> pre;
  std::optional<std::string_view> build;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
  }
  SemanticVersion v;
  std::uint64_t* numbers[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.', start);
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto n = versionNumber(core.substr(start, i < 2 ? dot - start : std::string_view::npos));
    if (!n) return std::nullopt;
    *numbers[i] = *n;
    start = dot + 1;
  }
  if (pre) {
    auto ids = versionIdentifiers(*pre, true);
    if (!ids) return std::nullopt;
    v.preRelease = std::move(*ids);
  }
  if (build) {
    auto ids = versionIdentifiers(*build, false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::string SemanticVersion::normalizedText() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < preRelease.size(); ++i) text += (i == 0 ? "-" : ".") + preRelease[i];
  return text;
}

int SemanticVersion::compare(const SemanticVersion& other) const {
  for (auto [a, b] : {std::pair{major, other.major}, {minor, other.minor}, {patch, other.patch}}) {
    if (a != b) return a < b ? -1 : 1;
  }
  if (preRelease.empty() || other.preRelease.empty()) {
    if (preRelease.empty() == other.preRelease.empty()) return 0;
    return preRelease.empty() ? 1 : -1;
  }
  const auto shared = std::min(preRelease.size(), other.preRelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const int c = versionCompareIdentifier(preRelease[i], other.preRelease[i]); c != 0) return c;
  }
  if (preRelease.size() == other.preRelease.size()) return 0;
  return preRelease.size() < other.preRelease.size() ? -1 : 1;
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  if (!versionIsDigits(digits)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

DesktopVersionInfo DesktopVersionInfo::fromParts(std::optional<std::string_view> versionName,
                                                 std::optional<std::string_view> buildNumber) {
  DesktopVersionInfo info;
  std::optional<SemanticVersion> parsed;
  if (versionName) {
    info.versionName = trimText(*versionName);
    if (!info.versionName->empty()) {
      parsed = SemanticVersion::parse(*info.versionName);
      if (!parsed) throw platform::FormatError("Could not parse \"" + *info.versionName + "\".");
    }
  }
  if (buildNumber) info.buildNumber = parseDecimalInteger(trimText(*buildNumber));
  if (!info.buildNumber && parsed && !parsed->build.empty()) {
    info.buildNumber = parseDecimalInteger(parsed->build.front());
  }
  if (parsed) {
    info.normalizedVersion = parsed->normalizedText();
    info.version = SemanticVersion::parse(*info.normalizedVersion);
  }
  return info;
}

int compareDesktopVersions(const DesktopVersionInfo& a, const DesktopVersionInfo& b) {
  if (a.buildNumber && b.buildNumber) {
    if (*a.buildNumber == *b.buildNumber) return 0;
    return *a.buildNumber < *b.buildNumber ? -1 : 1;
  }
  if (!a.version || !b.version) return 0;
  return a.version->compare(*b.version);
}

}  // namespace tarvik
