#pragma once

#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <map>
#include <optional>
#include <tuple>

namespace tarvik {

/// The theme's word on buttons: a style under every button and one per variant over it.
/// Variant maps compare by key, whatever order they were filled in.
struct CoreButtonTheme {
  CoreButtonStyle base{};
  std::map<CoreButtonVariant, CoreButtonStyle> variants{};

  static constexpr auto fields() {
    return std::tuple(&CoreButtonTheme::base, &CoreButtonTheme::variants);
  }
  bool operator==(const CoreButtonTheme&) const = default;
};

/// The theme entry of labels; it carries no fields of its own.
struct CoreLabelTheme {
  static constexpr auto fields() { return std::tuple(); }
  bool operator==(const CoreLabelTheme&) const = default;
};

/// One optional theme entry per kit component that a theme speaks to; all absent in the
/// empty theme.
struct CoreComponentTheme {
  std::optional<CoreButtonTheme> button{};
  std::optional<CoreLabelTheme> label{};

  static constexpr auto fields() {
    return std::tuple(&CoreComponentTheme::button, &CoreComponentTheme::label);
  }

  /// This theme with its `button` entry replaced.
  CoreComponentTheme copyWith(std::optional<CoreButtonTheme> newButton) const {
    return {.button = newButton ? std::move(newButton) : button, .label = label};
  }
  bool operator==(const CoreComponentTheme&) const = default;
};

/// Rules for buttons inside a glass toolbar group.
struct CoreToolbarGroupContract {
  /// 44 by 44 buttons that do not shrink when pressed, and `plain` buttons without border;
  /// whatever `theme` states itself wins over both.
  static CoreButtonTheme glassButtonTheme(const std::optional<CoreButtonTheme>& theme);

  /// The component theme a glass toolbar group installs for its subtree: the ambient one (or
  /// the empty theme) with its button entry replaced by the glass button theme built from it.
  static CoreComponentTheme themeFor(const std::optional<CoreComponentTheme>& ambient) {
    const CoreComponentTheme base = ambient.value_or(CoreComponentTheme{});
    return base.copyWith(glassButtonTheme(base.button));
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreButtonTheme> : tarvik::FieldHash<tarvik::CoreButtonTheme> {};
template <>
struct std::hash<tarvik::CoreLabelTheme> : tarvik::FieldHash<tarvik::CoreLabelTheme> {};
template <>
struct std::hash<tarvik::CoreComponentTheme> : tarvik::FieldHash<tarvik::CoreComponentTheme> {};
