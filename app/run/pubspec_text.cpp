#include "app/run/pubspec_text.hpp"

#include "app/contracts/search_pattern.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <yaml-cpp/yaml.h>

#include <array>

namespace tarvik::pubspec_text {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPubspecLogger = "tarvik.run.targets";

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool matches(const SearchPattern& pattern, std::string_view text) { return pattern.firstMatch(text).has_value(); }

// ---- YAML values as the pubspec's reader sees them (the YAML 1.2 core schema) ----

bool isPlain(const YAML::Node& node) { return node.Tag() == "?"; }

bool isNullWord(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> boolWord(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

bool allOf(std::string_view s, bool (*allowed)(char)) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isNumberWord(std::string_view s) {
  if (s.starts_with("0o")) return allOf(s.substr(2), isOctal);
  if (s.starts_with("0x")) return allOf(s.substr(2), isHex);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  for (const std::string_view special : {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"}) {
    if (s == special) return true;
  }
  // [0-9]+ | [0-9]* "." [0-9]* with at least one digit, then an optional exponent.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!allOf(s.substr(i), isDigit)) return false;
    i = s.size();
  }
  return i == s.size();
}

/// A scalar that the pubspec's reader takes as text, not as null, a boolean or a number.
bool isText(const YAML::Node& node) {
  if (!node.IsScalar()) return false;
  if (!isPlain(node)) return true;
  const auto& s = node.Scalar();
  return !isNullWord(s) && !boolWord(s) && !isNumberWord(s);
}

bool isBooleanFalse(const YAML::Node& node) {
  return node.IsDefined() && node.IsScalar() && isPlain(node) && boolWord(node.Scalar()) == false;
}

/// A value written out as text, the way the reader's values print.
std::string textOf(const YAML::Node& node) {
  if (node.IsNull()) return "null";
  if (node.IsScalar()) {
    if (!isPlain(node)) return node.Scalar();
    const auto& s = node.Scalar();
    if (isNullWord(s)) return "null";
    if (auto b = boolWord(s)) return *b ? "true" : "false";
    return s;
  }
  YAML::Emitter out;
  out << YAML::Flow << node;
  return out.c_str();
}

const YAML::Node mapEntry(const YAML::Node& map, const char* key) {
  if (!map.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
  for (const auto& entry : map) {
    if (entry.first.IsScalar() && entry.first.Scalar() == key) return entry.second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

}  // namespace

std::optional<std::string> nameOf(std::string_view pubspec) {
  static const SearchPattern pattern("(?m)^name:\\s*[A-Za-z0-9_]+", true);
  const auto match = pattern.firstMatch(pubspec);
  if (!match) return std::nullopt;
  auto text = pubspec.substr(match->start + 5, match->length - 5);
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && isIdentifierChar(text[end])) ++end;
  return std::string(text.substr(0, end));
}

std::string sectionOf(std::string_view pubspec, std::string_view key) {
  static const std::array<std::pair<std::string_view, SearchPattern>, 3> headers{{
      {"dependencies", SearchPattern("(?m)^dependencies:\\s*$", true)},
      {"dev_dependencies", SearchPattern("(?m)^dev_dependencies:\\s*$", true)},
      {"jaspr", SearchPattern("(?m)^jaspr:\\s*$", true)},
  }};
  static const SearchPattern nextTopLevel("(?m)^\\S", true);
  const SearchPattern* header = nullptr;
  for (const auto& [name, pattern] : headers) {
    if (name == key) header = &pattern;
  }
  if (!header) throw platform::ArgumentError("key", "not a section the run targets read", std::string(key));
  const auto match = header->firstMatch(pubspec);
  if (!match) return {};
  const auto rest = pubspec.substr(match->start + match->length);
  const auto next = nextTopLevel.firstMatch(rest);
  return std::string(next ? rest.substr(0, next->start) : rest);
}

bool dependsOnFlutterSdk(std::string_view dependencies) {
  static const SearchPattern pattern("sdk:\\s*flutter\\b", true);
  return matches(pattern, dependencies);
}

bool listsEntry(std::string_view section, std::string_view package) {
  static const std::array<std::pair<std::string_view, SearchPattern>, 4> entries{{
      {"serverpod", SearchPattern("(?m)^\\s{2}serverpod:\\s", true)},
      {"jaspr", SearchPattern("(?m)^\\s{2}jaspr:\\s", true)},
      {"jaspr_cli", SearchPattern("(?m)^\\s{2}jaspr_cli:\\s", true)},
      {"mode", SearchPattern("(?m)^\\s{2}mode:\\s", true)},
  }};
  for (const auto& [name, pattern] : entries) {
    if (name == package) return matches(pattern, section);
  }
  throw platform::ArgumentError("package", "not an entry the run targets read", std::string(package));
}

std::string normalisedPath(const fs::path& path) {
  auto normal = fs::absolute(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<FrontendLaunchConfiguration> serverFrontendsOf(const fs::path& packageFolder, const std::string& pubspec) {
  YAML::Node document;
  try {
    document = YAML::Load(pubspec);
  } catch (const YAML::Exception& e) {
    platform::logWarning(kPubspecLogger, "pubspec of " + packageFolder.string() + " is not valid YAML: " + e.what());
    return {};
  }
  const auto apps = mapEntry(mapEntry(document, "serverpod"), "flutter_apps");
  std::vector<FrontendLaunchConfiguration> frontends;
  if (!apps.IsMap()) return frontends;
  for (const auto& app : apps) {
    const auto& entry = app.second;
    if (!entry.IsMap()) continue;
    const auto path = mapEntry(entry, "path");
    if (!isText(path)) continue;
    FrontendLaunchConfiguration frontend;
    const fs::path given(path.Scalar());
    frontend.path = normalisedPath(given.is_absolute() ? given : packageFolder / given);
    frontend.autoLaunch = !isBooleanFalse(mapEntry(entry, "auto_launch"));
    const auto defines = mapEntry(entry, "dart-define");
    if (defines.IsMap()) {
      for (const auto& define : defines) {
        frontend.arguments.push_back("--dart-define=" + textOf(define.first) + "=" + textOf(define.second));
      }
    }
    const auto flavor = mapEntry(entry, "flavor");
    if (isText(flavor)) frontend.arguments.push_back("--flavor=" + flavor.Scalar());
    frontends.push_back(std::move(frontend));
  }
  return frontends;
}

}  // namespace tarvik::pubspec_text
