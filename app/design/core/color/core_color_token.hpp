#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

class CoreColor;
class CoreColorScheme;

/// Names one slot of `CoreColorScheme`. The catalogue is fixed: one constant per slot, in
/// the scheme's slot order, each named by its slot in kebab case ("on-surface-variant").
/// Tokens compare by name, which is the same as comparing their slot.
class CoreColorToken {
 public:
  static constexpr std::size_t count = 129;

  /// The token of the slot at `index` (0 to count - 1) in the scheme's slot order.
  static constexpr CoreColorToken fromIndex(std::size_t index) {
    if (index >= count) throw std::out_of_range("CoreColorToken index");
    return CoreColorToken(static_cast<std::uint8_t>(index));
  }
  /// Every token in slot order.
  static std::span<const CoreColorToken, count> all();

  constexpr std::size_t index() const { return index_; }
  std::string_view name() const;

  /// The scheme's colour for this token's slot, as stored. The one exception is
  /// "surface-highlight": when its slot is empty and the scheme's `surface` holds a
  /// resolved colour, the highlight is derived from the surface (lighter by 0.12 in HSL).
  std::optional<CoreColor> select(const CoreColorScheme& scheme) const;

  /// "CoreColorToken(" name ")".
  std::string toString() const;

  friend constexpr bool operator==(CoreColorToken, CoreColorToken) = default;

  static const CoreColorToken surface;
  static const CoreColorToken surfaceDim;
  static const CoreColorToken surfaceBright;
  static const CoreColorToken surfaceContainerLowest;
  static const CoreColorToken surfaceContainerLow;
  static const CoreColorToken surfaceContainer;
  static const CoreColorToken surfaceContainerHigh;
  static const CoreColorToken surfaceContainerHighest;
  static const CoreColorToken onSurface;
  static const CoreColorToken onSurfaceVariant;
  static const CoreColorToken placeholder;
  static const CoreColorToken link;
  static const CoreColorToken onSurfaceSubtle;
  static const CoreColorToken surfaceRaised;
  static const CoreColorToken surfaceTint;
  static const CoreColorToken primary;
  static const CoreColorToken onPrimary;
  static const CoreColorToken primaryContainer;
  static const CoreColorToken onPrimaryContainer;
  static const CoreColorToken primaryFixed;
  static const CoreColorToken primaryFixedDim;
  static const CoreColorToken onPrimaryFixed;
  static const CoreColorToken onPrimaryFixedVariant;
  static const CoreColorToken primaryText;
  static const CoreColorToken primaryTextLarge;
  static const CoreColorToken secondary;
  static const CoreColorToken onSecondary;
  static const CoreColorToken secondaryContainer;
  static const CoreColorToken onSecondaryContainer;
  static const CoreColorToken secondaryFixed;
  static const CoreColorToken secondaryFixedDim;
  static const CoreColorToken onSecondaryFixed;
  static const CoreColorToken onSecondaryFixedVariant;
  static const CoreColorToken tertiary;
  static const CoreColorToken onTertiary;
  static const CoreColorToken tertiaryContainer;
  static const CoreColorToken onTertiaryContainer;
  static const CoreColorToken tertiaryFixed;
  static const CoreColorToken tertiaryFixedDim;
  static const CoreColorToken onTertiaryFixed;
  static const CoreColorToken onTertiaryFixedVariant;
  static const CoreColorToken error;
  static const CoreColorToken onError;
  static const CoreColorToken errorContainer;
  static const CoreColorToken onErrorContainer;
  static const CoreColorToken errorStrong;
  static const CoreColorToken primaryHover;
  static const CoreColorToken primaryPressed;
  static const CoreColorToken secondaryHover;
  static const CoreColorToken secondaryPressed;
  static const CoreColorToken errorPressed;
  static const CoreColorToken focusRing;
  static const CoreColorToken success;
  static const CoreColorToken onSuccess;
  static const CoreColorToken successContainer;
  static const CoreColorToken onSuccessContainer;
  static const CoreColorToken warning;
  static const CoreColorToken onWarning;
  static const CoreColorToken warningContainer;
  static const CoreColorToken onWarningContainer;
  static const CoreColorToken info;
  static const CoreColorToken onInfo;
  static const CoreColorToken infoContainer;
  static const CoreColorToken onInfoContainer;
  static const CoreColorToken errorIcon;
  static const CoreColorToken successIcon;
  static const CoreColorToken warningIcon;
  static const CoreColorToken infoIcon;
  static const CoreColorToken outline;
  static const CoreColorToken outlineVariant;
  static const CoreColorToken outlineSubtle;
  static const CoreColorToken inverseSurface;
  static const CoreColorToken inverseOnSurface;
  static const CoreColorToken inversePrimary;
  static const CoreColorToken shadow;
  static const CoreColorToken surfaceHighlight;
  static const CoreColorToken scrim;
  static const CoreColorToken disabledContent;
  static const CoreColorToken disabledContainer;
  static const CoreColorToken disabledOutline;
  static const CoreColorToken syntaxKeyword;
  static const CoreColorToken syntaxType;
  static const CoreColorToken syntaxFunction;
  static const CoreColorToken syntaxString;
  static const CoreColorToken categoryRed;
  static const CoreColorToken onCategoryRed;
  static const CoreColorToken categoryRedContainer;
  static const CoreColorToken onCategoryRedContainer;
  static const CoreColorToken categoryRedOutline;
  static const CoreColorToken categoryOrange;
  static const CoreColorToken onCategoryOrange;
  static const CoreColorToken categoryOrangeContainer;
  static const CoreColorToken onCategoryOrangeContainer;
  static const CoreColorToken categoryOrangeOutline;
  static const CoreColorToken categoryYellow;
  static const CoreColorToken onCategoryYellow;
  static const CoreColorToken categoryYellowContainer;
  static const CoreColorToken onCategoryYellowContainer;
  static const CoreColorToken categoryYellowOutline;
  static const CoreColorToken categoryGreen;
  static const CoreColorToken onCategoryGreen;
  static const CoreColorToken categoryGreenContainer;
  static const CoreColorToken onCategoryGreenContainer;
  static const CoreColorToken categoryGreenOutline;
  static const CoreColorToken categoryBlue;
  static const CoreColorToken onCategoryBlue;
  static const CoreColorToken categoryBlueContainer;
  static const CoreColorToken onCategoryBlueContainer;
  static const CoreColorToken categoryBlueOutline;
  static const CoreColorToken categoryPurple;
  static const CoreColorToken onCategoryPurple;
  static const CoreColorToken categoryPurpleContainer;
  static const CoreColorToken onCategoryPurpleContainer;
  static const CoreColorToken categoryPurpleOutline;
  static const CoreColorToken categoryPink;
  static const CoreColorToken onCategoryPink;
  static const CoreColorToken categoryPinkContainer;
  static const CoreColorToken onCategoryPinkContainer;
  static const CoreColorToken categoryPinkOutline;
  static const CoreColorToken categoryBrown;
  static const CoreColorToken onCategoryBrown;
  static const CoreColorToken categoryBrownContainer;
  static const CoreColorToken onCategoryBrownContainer;
  static const CoreColorToken categoryBrownOutline;
  static const CoreColorToken categoryGray;
  static const CoreColorToken onCategoryGray;
  static const CoreColorToken categoryGrayContainer;
  static const CoreColorToken onCategoryGrayContainer;
  static const CoreColorToken categoryGrayOutline;

 private:
  explicit constexpr CoreColorToken(std::uint8_t index) : index_(index) {}

  std::uint8_t index_;
};

inline constexpr CoreColorToken CoreColorToken::surface{0};
inline constexpr CoreColorToken CoreColorToken::surfaceDim{1};
inline constexpr CoreColorToken CoreColorToken::surfaceBright{2};
inline constexpr CoreColorToken CoreColorToken::surfaceContainerLowest{3};
inline constexpr CoreColorToken CoreColorToken::surfaceContainerLow{4};
inline constexpr CoreColorToken CoreColorToken::surfaceContainer{5};
inline constexpr CoreColorToken CoreColorToken::surfaceContainerHigh{6};
inline constexpr CoreColorToken CoreColorToken::surfaceContainerHighest{7};
inline constexpr CoreColorToken CoreColorToken::onSurface{8};
inline constexpr CoreColorToken CoreColorToken::onSurfaceVariant{9};
inline constexpr CoreColorToken CoreColorToken::placeholder{10};
inline constexpr CoreColorToken CoreColorToken::link{11};
inline constexpr CoreColorToken CoreColorToken::onSurfaceSubtle{12};
inline constexpr CoreColorToken CoreColorToken::surfaceRaised{13};
inline constexpr CoreColorToken CoreColorToken::surfaceTint{14};
inline constexpr CoreColorToken CoreColorToken::primary{15};
inline constexpr CoreColorToken CoreColorToken::onPrimary{16};
inline constexpr CoreColorToken CoreColorToken::primaryContainer{17};
inline constexpr CoreColorToken CoreColorToken::onPrimaryContainer{18};
inline constexpr CoreColorToken CoreColorToken::primaryFixed{19};
inline constexpr CoreColorToken CoreColorToken::primaryFixedDim{20};
inline constexpr CoreColorToken CoreColorToken::onPrimaryFixed{21};
inline constexpr CoreColorToken CoreColorToken::onPrimaryFixedVariant{22};
inline constexpr CoreColorToken CoreColorToken::primaryText{23};
inline constexpr CoreColorToken CoreColorToken::primaryTextLarge{24};
inline constexpr CoreColorToken CoreColorToken::secondary{25};
inline constexpr CoreColorToken CoreColorToken::onSecondary{26};
inline constexpr CoreColorToken CoreColorToken::secondaryContainer{27};
inline constexpr CoreColorToken CoreColorToken::onSecondaryContainer{28};
inline constexpr CoreColorToken CoreColorToken::secondaryFixed{29};
inline constexpr CoreColorToken CoreColorToken::secondaryFixedDim{30};
inline constexpr CoreColorToken CoreColorToken::onSecondaryFixed{31};
inline constexpr CoreColorToken CoreColorToken::onSecondaryFixedVariant{32};
inline constexpr CoreColorToken CoreColorToken::tertiary{33};
inline constexpr CoreColorToken CoreColorToken::onTertiary{34};
inline constexpr CoreColorToken CoreColorToken::tertiaryContainer{35};
inline constexpr CoreColorToken CoreColorToken::onTertiaryContainer{36};
inline constexpr CoreColorToken CoreColorToken::tertiaryFixed{37};
inline constexpr CoreColorToken CoreColorToken::tertiaryFixedDim{38};
inline constexpr CoreColorToken CoreColorToken::onTertiaryFixed{39};
inline constexpr CoreColorToken CoreColorToken::onTertiaryFixedVariant{40};
inline constexpr CoreColorToken CoreColorToken::error{41};
inline constexpr CoreColorToken CoreColorToken::onError{42};
inline constexpr CoreColorToken CoreColorToken::errorContainer{43};
inline constexpr CoreColorToken CoreColorToken::onErrorContainer{44};
inline constexpr CoreColorToken CoreColorToken::errorStrong{45};
inline constexpr CoreColorToken CoreColorToken::primaryHover{46};
inline constexpr CoreColorToken CoreColorToken::primaryPressed{47};
inline constexpr CoreColorToken CoreColorToken::secondaryHover{48};
inline constexpr CoreColorToken CoreColorToken::secondaryPressed{49};
inline constexpr CoreColorToken CoreColorToken::errorPressed{50};
inline constexpr CoreColorToken CoreColorToken::focusRing{51};
inline constexpr CoreColorToken CoreColorToken::success{52};
inline constexpr CoreColorToken CoreColorToken::onSuccess{53};
inline constexpr CoreColorToken CoreColorToken::successContainer{54};
inline constexpr CoreColorToken CoreColorToken::onSuccessContainer{55};
inline constexpr CoreColorToken CoreColorToken::warning{56};
inline constexpr CoreColorToken CoreColorToken::onWarning{57};
inline constexpr CoreColorToken CoreColorToken::warningContainer{58};
inline constexpr CoreColorToken CoreColorToken::onWarningContainer{59};
inline constexpr CoreColorToken CoreColorToken::info{60};
inline constexpr CoreColorToken CoreColorToken::onInfo{61};
inline constexpr CoreColorToken CoreColorToken::infoContainer{62};
inline constexpr CoreColorToken CoreColorToken::onInfoContainer{63};
inline constexpr CoreColorToken CoreColorToken::errorIcon{64};
inline constexpr CoreColorToken CoreColorToken::successIcon{65};
inline constexpr CoreColorToken CoreColorToken::warningIcon{66};
inline constexpr CoreColorToken CoreColorToken::infoIcon{67};
inline constexpr CoreColorToken CoreColorToken::outline{68};
inline constexpr CoreColorToken CoreColorToken::outlineVariant{69};
inline constexpr CoreColorToken CoreColorToken::outlineSubtle{70};
inline constexpr CoreColorToken CoreColorToken::inverseSurface{71};
inline constexpr CoreColorToken CoreColorToken::inverseOnSurface{72};
inline constexpr CoreColorToken CoreColorToken::inversePrimary{73};
inline constexpr CoreColorToken CoreColorToken::shadow{74};
inline constexpr CoreColorToken CoreColorToken::surfaceHighlight{75};
inline constexpr CoreColorToken CoreColorToken::scrim{76};
inline constexpr CoreColorToken CoreColorToken::disabledContent{77};
inline constexpr CoreColorToken CoreColorToken::disabledContainer{78};
inline constexpr CoreColorToken CoreColorToken::disabledOutline{79};
inline constexpr CoreColorToken CoreColorToken::syntaxKeyword{80};
inline constexpr CoreColorToken CoreColorToken::syntaxType{81};
inline constexpr CoreColorToken CoreColorToken::syntaxFunction{82};
inline constexpr CoreColorToken CoreColorToken::syntaxString{83};
inline constexpr CoreColorToken CoreColorToken::categoryRed{84};
inline constexpr CoreColorToken CoreColorToken::onCategoryRed{85};
inline constexpr CoreColorToken CoreColorToken::categoryRedContainer{86};
inline constexpr CoreColorToken CoreColorToken::onCategoryRedContainer{87};
inline constexpr CoreColorToken CoreColorToken::categoryRedOutline{88};
inline constexpr CoreColorToken CoreColorToken::categoryOrange{89};
inline constexpr CoreColorToken CoreColorToken::onCategoryOrange{90};
inline constexpr CoreColorToken CoreColorToken::categoryOrangeContainer{91};
inline constexpr CoreColorToken CoreColorToken::onCategoryOrangeContainer{92};
inline constexpr CoreColorToken CoreColorToken::categoryOrangeOutline{93};
inline constexpr CoreColorToken CoreColorToken::categoryYellow{94};
inline constexpr CoreColorToken CoreColorToken::onCategoryYellow{95};
inline constexpr CoreColorToken CoreColorToken::categoryYellowContainer{96};
inline constexpr CoreColorToken CoreColorToken::onCategoryYellowContainer{97};
inline constexpr CoreColorToken CoreColorToken::categoryYellowOutline{98};
inline constexpr CoreColorToken CoreColorToken::categoryGreen{99};
inline constexpr CoreColorToken CoreColorToken::onCategoryGreen{100};
inline constexpr CoreColorToken CoreColorToken::categoryGreenContainer{101};
inline constexpr CoreColorToken CoreColorToken::onCategoryGreenContainer{102};
inline constexpr CoreColorToken CoreColorToken::categoryGreenOutline{103};
inline constexpr CoreColorToken CoreColorToken::categoryBlue{104};
inline constexpr CoreColorToken CoreColorToken::onCategoryBlue{105};
inline constexpr CoreColorToken CoreColorToken::categoryBlueContainer{106};
inline constexpr CoreColorToken CoreColorToken::onCategoryBlueContainer{107};
inline constexpr CoreColorToken CoreColorToken::categoryBlueOutline{108};
inline constexpr CoreColorToken CoreColorToken::categoryPurple{109};
inline constexpr CoreColorToken CoreColorToken::onCategoryPurple{110};
inline constexpr CoreColorToken CoreColorToken::categoryPurpleContainer{111};
inline constexpr CoreColorToken CoreColorToken::onCategoryPurpleContainer{112};
inline constexpr CoreColorToken CoreColorToken::categoryPurpleOutline{113};
inline constexpr CoreColorToken CoreColorToken::categoryPink{114};
inline constexpr CoreColorToken CoreColorToken::onCategoryPink{115};
inline constexpr CoreColorToken CoreColorToken::categoryPinkContainer{116};
inline constexpr CoreColorToken CoreColorToken::onCategoryPinkContainer{117};
inline constexpr CoreColorToken CoreColorToken::categoryPinkOutline{118};
inline constexpr CoreColorToken CoreColorToken::categoryBrown{119};
inline constexpr CoreColorToken CoreColorToken::onCategoryBrown{120};
inline constexpr CoreColorToken CoreColorToken::categoryBrownContainer{121};
inline constexpr CoreColorToken CoreColorToken::onCategoryBrownContainer{122};
inline constexpr CoreColorToken CoreColorToken::categoryBrownOutline{123};
inline constexpr CoreColorToken CoreColorToken::categoryGray{124};
inline constexpr CoreColorToken CoreColorToken::onCategoryGray{125};
inline constexpr CoreColorToken CoreColorToken::categoryGrayContainer{126};
inline constexpr CoreColorToken CoreColorToken::onCategoryGrayContainer{127};
inline constexpr CoreColorToken CoreColorToken::categoryGrayOutline{128};

inline std::ostream& operator<<(std::ostream& out, CoreColorToken token) {
  return out << token.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreColorToken> {
  std::size_t operator()(tarvik::CoreColorToken token) const {
    return std::hash<std::size_t>{}(token.index());
  }
};
