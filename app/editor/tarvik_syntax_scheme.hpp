#pragma once

#include "app/editor/tarvik_syntax_role.hpp"
#include "engine/painting/color.hpp"

#include <map>

namespace tarvik {

/// The colours of code: background, foreground, and one colour per role (a role without
/// one is drawn in the foreground colour).
struct TarvikSyntaxScheme {
  engine::Color background{};
  engine::Color foreground{};
  std::map<TarvikSyntaxRole, engine::Color> roles{};

  engine::Color colorOf(TarvikSyntaxRole role) const {
    const auto it = roles.find(role);
    return it == roles.end() ? foreground : it->second;
  }

  bool operator==(const TarvikSyntaxScheme&) const = default;

  /// The scheme for a dark application theme.
  static const TarvikSyntaxScheme& dark();
  /// The scheme for a light application theme.
  static const TarvikSyntaxScheme& light();
};

}  // namespace tarvik
