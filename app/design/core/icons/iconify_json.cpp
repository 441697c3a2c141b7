#include "app/design/core/icons/iconify_json.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace tarvik {

namespace {

using Properties = IconifyJson::IconProperties;

[[noreturn]] void typeError(const std::string& where, const std::string& member,
                            const std::string& expected) {
  throw platform::FormatError("icon set: member \"" + member + "\" of " + where + " must be " +
                              expected);
}

std::optional<double> readNumber(const nlohmann::json& object, const char* member,
                                 const std::string& where) {
  const auto at = object.find(member);
  if (at == object.end() || at->is_null()) return std::nullopt;
  if (!at->is_number()) typeError(where, member, "a number");
  return at->get<double>();
}

std::optional<int> readInteger(const nlohmann::json& object, const char* member,
                               const std::string& where) {
  const auto at = object.find(member);
  if (at == object.end() || at->is_null()) return std::nullopt;
  if (!at->is_number_integer()) typeError(where, member, "an integer");
  return at->get<int>();
}

Properties readProperties(const nlohmann::json& object, const std::string& where) {
  Properties out;
  out.left = readNumber(object, "left", where);
  out.top = readNumber(object, "top", where);
  out.width = readInteger(object, "width", where);
  out.height = readInteger(object, "height", where);
  const auto isTrue = [&](const char* member) {
    const auto at = object.find(member);
    return at != object.end() && at->is_boolean() && at->get<bool>();
  };
  out.hFlip = isTrue("hFlip");
  out.vFlip = isTrue("vFlip");
  out.rotate = readInteger(object, "rotate", where).value_or(0);
  return out;
}

const nlohmann::json& requireObject(const nlohmann::json& value, const std::string& where,
                                    const std::string& member) {
  if (!value.is_object()) typeError(where, member, "an object");
  return value;
}

std::string requireText(const nlohmann::json& object, const char* member,
                        const std::string& where) {
  const auto at = object.find(member);
  if (at == object.end() || !at->is_string()) typeError(where, member, "text");
  return at->get<std::string>();
}

/// Integers as integers, other values in their shortest decimal form.
std::string matrixNumber(double value) {
  if (value == 0) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

IconSvgData toSvgData(const Properties& p, const std::string& body) {
  const double w = p.width.value_or(16);
  const double h = p.height.value_or(16);
  const double left = p.left.value_or(0);
  const double top = p.top.value_or(0);
  const double sx = p.hFlip ? -1 : 1;
  const double sy = p.vFlip ? -1 : 1;
  const double tx = (p.hFlip ? w : 0) - sx * left;
  const double ty = (p.vFlip ? h : 0) - sy * top;
  std::array<double, 6> m{};
  switch (p.rotate) {
    case 1:
      m = {0, sx, -sy, 0, h - ty, tx};
      break;
    case 2:
      m = {-sx, 0, 0, -sy, w - tx, h - ty};
      break;
    case 3:
      m = {0, -sx, sy, 0, ty, w - tx};
      break;
    default:
      m = {sx, 0, 0, sy, tx, ty};
      break;
  }
  const bool quarter = p.rotate == 1 || p.rotate == 3;
  IconSvgData out{.body = body,
                  .width = static_cast<int>(quarter ? h : w),
                  .height = static_cast<int>(quarter ? w : h)};
  if (m == std::array<double, 6>{1, 0, 0, 1, 0, 0}) return out;
  std::string transform = "<g transform=\"matrix(";
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (i > 0) transform += ' ';
    transform += matrixNumber(m[i]);
  }
  out.body = transform + ")\">" + body + "</g>";
  return out;
}

}  // namespace

Properties Properties::merge(const Properties& nearer) const {
  return {.left = nearer.left ? nearer.left : left,
          .top = nearer.top ? nearer.top : top,
          .width = nearer.width ? nearer.width : width,
          .height = nearer.height ? nearer.height : height,
          .hFlip = hFlip != nearer.hFlip,
          .vFlip = vFlip != nearer.vFlip,
          .rotate = ((rotate + nearer.rotate) % 4 + 4) % 4};
}

IconifyJson IconifyJson::fromJson(const nlohmann::json& document) {
  requireObject(document, "the document", "(root)");
  IconifyJson out;
  out.defaults_ = readProperties(document, "the document");
  if (const auto icons = document.find("icons"); icons != document.end() && !icons->is_null()) {
    requireObject(*icons, "the document", "icons");
    for (const auto& [name, entry] : icons->items()) {
      const std::string where = "icon \"" + name + "\"";
      requireObject(entry, "\"icons\"", name);
      out.icons_.emplace(name, IconEntry{.body = requireText(entry, "body", where),
                                         .properties = readProperties(entry, where)});
    }
  }
  if (const auto aliases = document.find("aliases");
      aliases != document.end() && !aliases->is_null()) {
    requireObject(*aliases, "the document", "aliases");
    for (const auto& [name, entry] : aliases->items()) {
      const std::string where = "alias \"" + name + "\"";
      requireObject(entry, "\"aliases\"", name);
      out.aliases_.emplace(name, AliasEntry{.parent = requireText(entry, "parent", where),
                                            .properties = readProperties(entry, where)});
    }
  }
  return out;
}

std::optional<IconSvgData> IconifyJson::resolve(const std::string& name) const {
  constexpr int kMaxAliasHops = 10;
  Properties accumulated;
  std::string current = name;
  for (int attempt = 0; attempt <= kMaxAliasHops; ++attempt) {
    if (const auto icon = icons_.find(current); icon != icons_.end()) {
      const Properties effective = defaults_.merge(icon->second.properties.merge(accumulated));
      return toSvgData(effective, icon->second.body);
    }
    const auto alias = aliases_.find(current);
    if (alias == aliases_.end()) return std::nullopt;
    accumulated = alias->second.properties.merge(accumulated);
    current = alias->second.parent;
  }
  return std::nullopt;
}

}  // namespace tarvik
