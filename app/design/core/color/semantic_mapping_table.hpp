#pragma once

// Which tone stop fills each of the first 80 scheme slots in a generated palette's four
// schemes; not for use elsewhere.

#include "app/design/core/color/core_color_token.hpp"
#include "app/design/core/color/primitive_colors.hpp"

#include <array>

namespace tarvik::detail {

/// A stop of the tone scales, the chosen primary container, or (in a high-contrast
/// column) "keep the base scheme's colour".
struct SemanticStop {
  ChromaticScale PrimitiveColors::*family = nullptr;
  CoreColor ChromaticScale::*tone = nullptr;
  CoreColor NeutralScale::*neutral = nullptr;
  bool chosen = false;

  constexpr bool keeps() const { return tone == nullptr && neutral == nullptr && !chosen; }
};

struct SemanticRow {
  CoreColorToken slot;
  SemanticStop light;
  SemanticStop dark;
  SemanticStop highContrastLight;
  SemanticStop highContrastDark;
};

const std::array<SemanticRow, 80>& semanticRows();

}  // namespace tarvik::detail
