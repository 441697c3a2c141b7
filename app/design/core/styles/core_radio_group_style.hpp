#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreRadioGroupVariant { defaultVariant, card };
enum class CoreRadioGroupOrientation { vertical, horizontal };

/// A radio group, as plain radios or as option cards.
struct CoreRadioGroupStyle {
  std::optional<double> borderWidth{};          ///< ring of an unselected radio
  std::optional<double> selectedBorderWidth{};  ///< the thick ring that marks the selection
  std::optional<double> radioSize{};
  std::optional<double> selectedDotSize{};  ///< 0: none
  std::optional<CoreGapStyle> labelGap{};   ///< radio to text
  std::optional<double> optionSpacing{};
  std::optional<CoreTextStyle> labelTextStyle{};
  std::optional<CoreTextStyle> descriptionTextStyle{};
  std::optional<CoreGapStyle> textGap{};  ///< label to description
  std::optional<CoreEdgeInsets> cardPadding{};
  std::optional<CoreEdgeInsets> selectedCardPadding{};
  std::optional<CoreBorderRadius> cardRadius{};
  std::optional<double> cardBorderWidth{};
  std::optional<double> selectedCardBorderWidth{};
  std::optional<CoreColor> cardColor{};
  std::optional<CoreColor> selectedCardColor{};
  std::optional<CoreColor> cardBorderColor{};
  std::optional<CoreColor> selectedCardBorderColor{};

  static constexpr auto fields() {
    using S = CoreRadioGroupStyle;
    return std::tuple(&S::borderWidth, &S::selectedBorderWidth, &S::radioSize, &S::selectedDotSize,
                      &S::labelGap, &S::optionSpacing, &S::labelTextStyle, &S::descriptionTextStyle,
                      &S::textGap, &S::cardPadding, &S::selectedCardPadding, &S::cardRadius,
                      &S::cardBorderWidth, &S::selectedCardBorderWidth, &S::cardColor,
                      &S::selectedCardColor, &S::cardBorderColor, &S::selectedCardBorderColor);
  }

  struct Changes {
    std::optional<CoreTextStyle> labelTextStyle{};
    std::optional<CoreTextStyle> descriptionTextStyle{};
  };
  CoreRadioGroupStyle copyWith(const Changes& changes) const {
    CoreRadioGroupStyle out = *this;
    out.labelTextStyle = laterWins(labelTextStyle, changes.labelTextStyle);
    out.descriptionTextStyle = laterWins(descriptionTextStyle, changes.descriptionTextStyle);
    return out;
  }
  CoreRadioGroupStyle merge(const std::optional<CoreRadioGroupStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreRadioGroupStyle&) const = default;

  static const CoreSizeTable<CoreRadioGroupStyle>& defaultsBySize();
  /// The card rows, built on first use.
  static const CoreSizeTable<CoreRadioGroupStyle>& cardDefaultsBySize();
  /// The size row; for `card` the size row merged with the card row, whose text styles then
  /// replace (not merge with) the size row's.
  static CoreRadioGroupStyle sizeDefaultsFor(CoreRadioGroupVariant variant, CoreComponentSize size);
};

/// The colours of one radio-group variant.
struct CoreRadioGroupVariantStyle {
  CoreColor selectedColor;
  CoreColor ringColor;
  CoreColor fillColor;
  CoreColor disabledSelectedColor;
  CoreColor disabledRingColor;
  CoreColor disabledFillColor;
  CoreColor disabledTextColor;

  static constexpr auto fields() {
    using S = CoreRadioGroupVariantStyle;
    return std::tuple(&S::selectedColor, &S::ringColor, &S::fillColor, &S::disabledSelectedColor,
                      &S::disabledRingColor, &S::disabledFillColor, &S::disabledTextColor);
  }
  bool operator==(const CoreRadioGroupVariantStyle&) const = default;

  static const std::map<CoreRadioGroupVariant, CoreRadioGroupVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreRadioGroupStyle> : tarvik::FieldHash<tarvik::CoreRadioGroupStyle> {};
template <>
struct std::hash<tarvik::CoreRadioGroupVariantStyle>
    : tarvik::FieldHash<tarvik::CoreRadioGroupVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreRadioGroupVariant> {
  static constexpr std::string_view type = "CoreRadioGroupVariant";
  static constexpr std::array<std::string_view, 2> values{"defaultVariant", "card"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreRadioGroupOrientation> {
  static constexpr std::string_view type = "CoreRadioGroupOrientation";
  static constexpr std::array<std::string_view, 2> values{"vertical", "horizontal"};
};
