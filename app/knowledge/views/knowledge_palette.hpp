#pragma once

#include "engine/painting/color.hpp"

namespace tarvik {

/// The fixed dark palette the knowledge views draw on, beside the theme's roles.
struct KnowledgePalette {
  static constexpr engine::Color background{0xFF0D1013};
  static constexpr engine::Color panel{0xFF1D2025};
  /// A highlighted panel.
  static constexpr engine::Color panelRaised{0xFF272B31};
  static constexpr engine::Color line{0xFF31353C};
  static constexpr engine::Color secondaryText{0xFFB1B5BA};
  static constexpr engine::Color mutedText{0xFF90959B};
  static constexpr engine::Color text{0xFFF4F5F6};
  static constexpr engine::Color accent{0xFF3182F6};
  static constexpr engine::Color warning{0xFFE7A719};
  static constexpr engine::Color success{0xFF14C37E};
};

}  // namespace tarvik
