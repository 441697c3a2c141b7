#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tarvik {

/// The one vocabulary of code colouring, shared by grammar highlighting and the language
/// server's semantic tokens. A role's position is the token type number handed to the
/// native editor.
enum class TarvikSyntaxRole {
  namespace_,
  type,
  classType,
  enumType,
  interface,
  struct_,
  typeParameter,
  parameter,
  variable,
  property,
  enumMember,
  event,
  function,
  method,
  macro,
  keyword,
  modifier,
  comment,
  string,
  number,
  regexp,
  operator_,
  decorator,
};

inline constexpr std::size_t kTarvikSyntaxRoleCount = 23;

/// The semantic token type names in role order: exactly the token types the language
/// client announces to the server.
inline constexpr std::array<std::string_view, kTarvikSyntaxRoleCount> kTarvikSyntaxLspNames{
    "namespace", "type",     "class",    "enum",    "interface", "struct",  "typeParameter", "parameter",
    "variable",  "property", "enumMember", "event", "function",  "method",  "macro",         "keyword",
    "modifier",  "comment",  "string",   "number",  "regexp",    "operator", "decorator"};

/// The semantic token type a role stands for.
constexpr std::string_view lspNameOf(TarvikSyntaxRole role) {
  return kTarvikSyntaxLspNames[static_cast<std::size_t>(role)];
}

/// The role of a semantic token type name, if it is one of ours.
std::optional<TarvikSyntaxRole> syntaxRoleOfLspName(std::string_view name);

inline constexpr std::array<TarvikSyntaxRole, kTarvikSyntaxRoleCount> allTarvikSyntaxRoles() {
  std::array<TarvikSyntaxRole, kTarvikSyntaxRoleCount> roles{};
  for (std::size_t i = 0; i < roles.size(); ++i) roles[i] = static_cast<TarvikSyntaxRole>(i);
  return roles;
}

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TarvikSyntaxRole> {
  static constexpr std::string_view type = "TarvikSyntaxRole";
  static constexpr std::array<std::string_view, 23> values{
      "namespace", "type",     "classType",  "enumType", "interface", "struct", "typeParameter", "parameter",
      "variable",  "property", "enumMember", "event",    "function",  "method", "macro",         "keyword",
      "modifier",  "comment",  "string",     "number",   "regexp",    "operator", "decorator"};
};
