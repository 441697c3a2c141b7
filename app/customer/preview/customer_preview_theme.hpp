#pragma once

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/theme/core_theme_data.hpp"

#include "engine/painting/color.hpp"

namespace tarvik {

/// The one fixed light look of the customer previews. The base app mock is built under it
/// and the preview stage's browser frame takes its colours, whatever theme and brightness
/// the rest of the program uses, so every customer sees the mock in the same colours.
class CustomerPreviewTheme {
 public:
  /// The kit theme, built on first use and kept for the life of the process (the same
  /// object on every call).
  static const kit::ThemeData& light();
  /// The design-token record `light` is made from.
  static const CoreThemeData& lightCore();
};

/// The named colours the base app mock paints its own surfaces, texts and controls with.
/// `ink`, `muted`, `container` and `outline` equal the preview theme's on-surface,
/// on-surface-variant, surface-container and surface-container-highest.
class BasePreviewPalette {
 public:
  engine::Color primary() const { return engine::Color(0xFF267EFFu); }
  engine::Color onPrimary() const { return engine::Color(0xFFFFFFFFu); }
  engine::Color primaryText() const { return engine::Color(0xFF105FD9u); }
  engine::Color primaryContainer() const { return engine::Color(0xFFEFF6FFu); }
  engine::Color successContainer() const { return engine::Color(0xFFE5FAE8u); }
  engine::Color onSuccessContainer() const { return engine::Color(0xFF065A27u); }
  engine::Color surface() const { return engine::Color(0xFFFFFFFFu); }
  engine::Color container() const { return engine::Color(0xFFF4F5F6u); }
  engine::Color outline() const { return engine::Color(0xFFE4E6E7u); }
  engine::Color ink() const { return engine::Color(0xFF1D2025u); }
  engine::Color muted() const { return engine::Color(0xFF545961u); }
  engine::Color subtle() const { return engine::Color(0xFF6F757Cu); }
};

}  // namespace tarvik
