#include "app/design/core/styles/core_checkbox_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreCheckboxStyle checkboxRow(double box, double check, double indeterminate, double g, double label,
                      double description) {
  return {.boxSize = box,
          .checkSize = check,
          .indeterminateWidth = indeterminate,
          .gap = mainGap(g),
          .labelStyle = fontSize(label),
          .descriptionStyle = fontSize(description)};
}

}  // namespace

const CoreSizeTable<CoreCheckboxStyle>& CoreCheckboxStyle::defaultsBySize() {
  static const CoreSizeTable<CoreCheckboxStyle> table{
      // size, boxSize, checkSize, indeterminateWidth, gap, label font size, description font size
      {CoreComponentSize::xs, checkboxRow(12, 8, 6, 6, 12, 11)},
      {CoreComponentSize::sm, checkboxRow(14, 10, 6, 8, 13, 12)},
      {CoreComponentSize::md, checkboxRow(16, 10, 8, 8, 14, 13)},
      {CoreComponentSize::lg, checkboxRow(18, 12, 8, 8, 16, 14)},
      {CoreComponentSize::xl, checkboxRow(20, 14, 10, 10, 16, 14)},
      {CoreComponentSize::xl2, checkboxRow(24, 16, 12, 12, 16, 14)},
  };
  return table;
}

}  // namespace tarvik
