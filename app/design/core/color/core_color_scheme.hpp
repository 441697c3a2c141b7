#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_token.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class ResolvedColorScheme;

/// A constructor argument for a scheme slot that must be stated but may be empty: a
/// colour, or `std::nullopt`. It has no default, so leaving the argument out does not
/// compile.
class CoreRequiredSlot {
 public:
  CoreRequiredSlot(CoreColor color) : color_(std::move(color)) {}
  CoreRequiredSlot(std::nullopt_t) {}
  CoreRequiredSlot(std::optional<CoreColor> color) : color_(std::move(color)) {}

  const std::optional<CoreColor>& color() const { return color_; }

 private:
  std::optional<CoreColor> color_;
};

/// The design system's table of semantic colours: 129 slots, each a colour or empty.
/// Six slots are never empty (`primary`, `secondary`, `error`, `success`, `warning`,
/// `info`). A slot never holds a bare literal: the constructor tags every literal with its
/// slot's token (keeping ARGB value and opacity, dropping fallbacks), and stores colours
/// that already name a token unchanged, even when the token is another slot's.
class CoreColorScheme {
 public:
  static constexpr std::size_t slotCount = CoreColorToken::count;
  using SlotArray = std::array<std::optional<CoreColor>, slotCount>;

  /// Constructor arguments, one per slot in slot order. Never-empty slots take a colour,
  /// required ones a colour or `std::nullopt`; the syntax and category slots may be left out.
  struct Slots {
    CoreRequiredSlot surface;
    CoreRequiredSlot surfaceDim;
    CoreRequiredSlot surfaceBright;
    CoreRequiredSlot surfaceContainerLowest;
    CoreRequiredSlot surfaceContainerLow;
    CoreRequiredSlot surfaceContainer;
    CoreRequiredSlot surfaceContainerHigh;
    CoreRequiredSlot surfaceContainerHighest;
    CoreRequiredSlot onSurface;
    CoreRequiredSlot onSurfaceVariant;
    CoreRequiredSlot placeholder;
    CoreRequiredSlot link;
    CoreRequiredSlot onSurfaceSubtle;
    CoreRequiredSlot surfaceRaised;
    CoreRequiredSlot surfaceTint;
    CoreColor primary;
    CoreRequiredSlot onPrimary;
    CoreRequiredSlot primaryContainer;
    CoreRequiredSlot onPrimaryContainer;
    CoreRequiredSlot primaryFixed;
    CoreRequiredSlot primaryFixedDim;
    CoreRequiredSlot onPrimaryFixed;
    CoreRequiredSlot onPrimaryFixedVariant;
    CoreRequiredSlot primaryText;
    CoreRequiredSlot primaryTextLarge;
    CoreColor secondary;
    CoreRequiredSlot onSecondary;
    CoreRequiredSlot secondaryContainer;
    CoreRequiredSlot onSecondaryContainer;
    CoreRequiredSlot secondaryFixed;
    CoreRequiredSlot secondaryFixedDim;
    CoreRequiredSlot onSecondaryFixed;
    CoreRequiredSlot onSecondaryFixedVariant;
    CoreRequiredSlot tertiary;
    CoreRequiredSlot onTertiary;
    CoreRequiredSlot tertiaryContainer;
    CoreRequiredSlot onTertiaryContainer;
    CoreRequiredSlot tertiaryFixed;
    CoreRequiredSlot tertiaryFixedDim;
    CoreRequiredSlot onTertiaryFixed;
    CoreRequiredSlot onTertiaryFixedVariant;
    CoreColor error;
    CoreRequiredSlot onError;
    CoreRequiredSlot errorContainer;
    CoreRequiredSlot onErrorContainer;
    CoreRequiredSlot errorStrong;
    CoreRequiredSlot primaryHover;
    CoreRequiredSlot primaryPressed;
    CoreRequiredSlot secondaryHover;
    CoreRequiredSlot secondaryPressed;
    CoreRequiredSlot errorPressed;
    CoreRequiredSlot focusRing;
    CoreColor success;
    CoreRequiredSlot onSuccess;
    CoreRequiredSlot successContainer;
    CoreRequiredSlot onSuccessContainer;
    CoreColor warning;
    CoreRequiredSlot onWarning;
    CoreRequiredSlot warningContainer;
    CoreRequiredSlot onWarningContainer;
    CoreColor info;
    CoreRequiredSlot onInfo;
    CoreRequiredSlot infoContainer;
    CoreRequiredSlot onInfoContainer;
    CoreRequiredSlot errorIcon;
    CoreRequiredSlot successIcon;
    CoreRequiredSlot warningIcon;
    CoreRequiredSlot infoIcon;
    CoreRequiredSlot outline;
    CoreRequiredSlot outlineVariant;
    CoreRequiredSlot outlineSubtle;
    CoreRequiredSlot inverseSurface;
    CoreRequiredSlot inverseOnSurface;
    CoreRequiredSlot inversePrimary;
    CoreRequiredSlot shadow;
    CoreRequiredSlot surfaceHighlight;
    CoreRequiredSlot scrim;
    CoreRequiredSlot disabledContent;
    CoreRequiredSlot disabledContainer;
    CoreRequiredSlot disabledOutline;
    std::optional<CoreColor> syntaxKeyword{};
    std::optional<CoreColor> syntaxType{};
    std::optional<CoreColor> syntaxFunction{};
    std::optional<CoreColor> syntaxString{};
    std::optional<CoreColor> categoryRed{};
    std::optional<CoreColor> onCategoryRed{};
    std::optional<CoreColor> categoryRedContainer{};
    std::optional<CoreColor> onCategoryRedContainer{};
    std::optional<CoreColor> categoryRedOutline{};
    std::optional<CoreColor> categoryOrange{};
    std::optional<CoreColor> onCategoryOrange{};
    std::optional<CoreColor> categoryOrangeContainer{};
    std::optional<CoreColor> onCategoryOrangeContainer{};
    std::optional<CoreColor> categoryOrangeOutline{};
    std::optional<CoreColor> categoryYellow{};
    std::optional<CoreColor> onCategoryYellow{};
    std::optional<CoreColor> categoryYellowContainer{};
    std::optional<CoreColor> onCategoryYellowContainer{};
    std::optional<CoreColor> categoryYellowOutline{};
    std::optional<CoreColor> categoryGreen{};
    std::optional<CoreColor> onCategoryGreen{};
    std::optional<CoreColor> categoryGreenContainer{};
    std::optional<CoreColor> onCategoryGreenContainer{};
    std::optional<CoreColor> categoryGreenOutline{};
    std::optional<CoreColor> categoryBlue{};
    std::optional<CoreColor> onCategoryBlue{};
    std::optional<CoreColor> categoryBlueContainer{};
    std::optional<CoreColor> onCategoryBlueContainer{};
    std::optional<CoreColor> categoryBlueOutline{};
    std::optional<CoreColor> categoryPurple{};
    std::optional<CoreColor> onCategoryPurple{};
    std::optional<CoreColor> categoryPurpleContainer{};
    std::optional<CoreColor> onCategoryPurpleContainer{};
    std::optional<CoreColor> categoryPurpleOutline{};
    std::optional<CoreColor> categoryPink{};
    std::optional<CoreColor> onCategoryPink{};
    std::optional<CoreColor> categoryPinkContainer{};
    std::optional<CoreColor> onCategoryPinkContainer{};
    std::optional<CoreColor> categoryPinkOutline{};
    std::optional<CoreColor> categoryBrown{};
    std::optional<CoreColor> onCategoryBrown{};
    std::optional<CoreColor> categoryBrownContainer{};
    std::optional<CoreColor> onCategoryBrownContainer{};
    std::optional<CoreColor> categoryBrownOutline{};
    std::optional<CoreColor> categoryGray{};
    std::optional<CoreColor> onCategoryGray{};
    std::optional<CoreColor> categoryGrayContainer{};
    std::optional<CoreColor> onCategoryGrayContainer{};
    std::optional<CoreColor> categoryGrayOutline{};
  };

  /// `copyWith` arguments: one per slot that a copy may replace (114 of the 129). An absent
  /// member keeps the receiver's colour; a copy can never empty a slot.
  struct Changes {
    std::optional<CoreColor> surface{};
    std::optional<CoreColor> surfaceDim{};
    std::optional<CoreColor> surfaceBright{};
    std::optional<CoreColor> surfaceContainerLowest{};
    std::optional<CoreColor> surfaceContainerLow{};
    std::optional<CoreColor> surfaceContainer{};
    std::optional<CoreColor> surfaceContainerHigh{};
    std::optional<CoreColor> surfaceContainerHighest{};
    std::optional<CoreColor> onSurface{};
    std::optional<CoreColor> onSurfaceVariant{};
    std::optional<CoreColor> placeholder{};
    std::optional<CoreColor> link{};
    std::optional<CoreColor> onSurfaceSubtle{};
    std::optional<CoreColor> surfaceRaised{};
    std::optional<CoreColor> primary{};
    std::optional<CoreColor> onPrimary{};
    std::optional<CoreColor> primaryContainer{};
    std::optional<CoreColor> onPrimaryContainer{};
    std::optional<CoreColor> primaryText{};
    std::optional<CoreColor> primaryTextLarge{};
    std::optional<CoreColor> secondary{};
    std::optional<CoreColor> onSecondary{};
    std::optional<CoreColor> secondaryContainer{};
    std::optional<CoreColor> onSecondaryContainer{};
    std::optional<CoreColor> tertiary{};
    std::optional<CoreColor> onTertiary{};
    std::optional<CoreColor> tertiaryContainer{};
    std::optional<CoreColor> onTertiaryContainer{};
    std::optional<CoreColor> error{};
    std::optional<CoreColor> onError{};
    std::optional<CoreColor> errorContainer{};
    std::optional<CoreColor> onErrorContainer{};
    std::optional<CoreColor> errorStrong{};
    std::optional<CoreColor> primaryHover{};
    std::optional<CoreColor> primaryPressed{};
    std::optional<CoreColor> secondaryHover{};
    std::optional<CoreColor> secondaryPressed{};
    std::optional<CoreColor> errorPressed{};
    std::optional<CoreColor> focusRing{};
    std::optional<CoreColor> success{};
    std::optional<CoreColor> onSuccess{};
    std::optional<CoreColor> successContainer{};
    std::optional<CoreColor> onSuccessContainer{};
    std::optional<CoreColor> warning{};
    std::optional<CoreColor> onWarning{};
    std::optional<CoreColor> warningContainer{};
    std::optional<CoreColor> onWarningContainer{};
    std::optional<CoreColor> info{};
    std::optional<CoreColor> onInfo{};
    std::optional<CoreColor> infoContainer{};
    std::optional<CoreColor> onInfoContainer{};
    std::optional<CoreColor> errorIcon{};
    std::optional<CoreColor> successIcon{};
    std::optional<CoreColor> warningIcon{};
    std::optional<CoreColor> infoIcon{};
    std::optional<CoreColor> outline{};
    std::optional<CoreColor> outlineVariant{};
    std::optional<CoreColor> outlineSubtle{};
    std::optional<CoreColor> inverseOnSurface{};
    std::optional<CoreColor> inversePrimary{};
    std::optional<CoreColor> surfaceHighlight{};
    std::optional<CoreColor> scrim{};
    std::optional<CoreColor> disabledContent{};
    std::optional<CoreColor> disabledContainer{};
    std::optional<CoreColor> disabledOutline{};
    std::optional<CoreColor> syntaxKeyword{};
    std::optional<CoreColor> syntaxType{};
    std::optional<CoreColor> syntaxFunction{};
    std::optional<CoreColor> syntaxString{};
    std::optional<CoreColor> categoryRed{};
    std::optional<CoreColor> onCategoryRed{};
    std::optional<CoreColor> categoryRedContainer{};
    std::optional<CoreColor> onCategoryRedContainer{};
    std::optional<CoreColor> categoryRedOutline{};
    std::optional<CoreColor> categoryOrange{};
    std::optional<CoreColor> onCategoryOrange{};
    std::optional<CoreColor> categoryOrangeContainer{};
    std::optional<CoreColor> onCategoryOrangeContainer{};
    std::optional<CoreColor> categoryOrangeOutline{};
    std::optional<CoreColor> categoryYellow{};
    std::optional<CoreColor> onCategoryYellow{};
    std::optional<CoreColor> categoryYellowContainer{};
    std::optional<CoreColor> onCategoryYellowContainer{};
    std::optional<CoreColor> categoryYellowOutline{};
    std::optional<CoreColor> categoryGreen{};
    std::optional<CoreColor> onCategoryGreen{};
    std::optional<CoreColor> categoryGreenContainer{};
    std::optional<CoreColor> onCategoryGreenContainer{};
    std::optional<CoreColor> categoryGreenOutline{};
    std::optional<CoreColor> categoryBlue{};
    std::optional<CoreColor> onCategoryBlue{};
    std::optional<CoreColor> categoryBlueContainer{};
    std::optional<CoreColor> onCategoryBlueContainer{};
    std::optional<CoreColor> categoryBlueOutline{};
    std::optional<CoreColor> categoryPurple{};
    std::optional<CoreColor> onCategoryPurple{};
    std::optional<CoreColor> categoryPurpleContainer{};
    std::optional<CoreColor> onCategoryPurpleContainer{};
    std::optional<CoreColor> categoryPurpleOutline{};
    std::optional<CoreColor> categoryPink{};
    std::optional<CoreColor> onCategoryPink{};
    std::optional<CoreColor> categoryPinkContainer{};
    std::optional<CoreColor> onCategoryPinkContainer{};
    std::optional<CoreColor> categoryPinkOutline{};
    std::optional<CoreColor> categoryBrown{};
    std::optional<CoreColor> onCategoryBrown{};
    std::optional<CoreColor> categoryBrownContainer{};
    std::optional<CoreColor> onCategoryBrownContainer{};
    std::optional<CoreColor> categoryBrownOutline{};
    std::optional<CoreColor> categoryGray{};
    std::optional<CoreColor> onCategoryGray{};
    std::optional<CoreColor> categoryGrayContainer{};
    std::optional<CoreColor> onCategoryGrayContainer{};
    std::optional<CoreColor> categoryGrayOutline{};

    /// Sets the member of `token`'s slot; throws `ArgumentError` ("token") for the slots
    /// that `copyWith` cannot replace (`surfaceTint`, `inverseSurface`, `shadow` and the
    /// twelve fixed-tone slots).
    void set(CoreColorToken token, CoreColor color);
  };

  explicit CoreColorScheme(const Slots& slots);

  /// A scheme from all slots in slot order, tagged as the constructor does. Throws
  /// `ArgumentError` naming the slot when a never-empty slot is empty.
  static CoreColorScheme fromSlots(const SlotArray& slots);

  /// Whether `copyWith` can replace the slot of `token`.
  static bool isReplaceable(CoreColorToken token);

  const SlotArray& slots() const { return slots_; }
  /// The colour stored in `token`'s slot (no derivation, unlike `CoreColorToken::select`).
  const std::optional<CoreColor>& slot(CoreColorToken token) const { return slots_[token.index()]; }

  const std::optional<CoreColor>& surface() const { return slots_[0]; }
  const std::optional<CoreColor>& surfaceDim() const { return slots_[1]; }
  const std::optional<CoreColor>& surfaceBright() const { return slots_[2]; }
  const std::optional<CoreColor>& surfaceContainerLowest() const { return slots_[3]; }
  const std::optional<CoreColor>& surfaceContainerLow() const { return slots_[4]; }
  const std::optional<CoreColor>& surfaceContainer() const { return slots_[5]; }
  const std::optional<CoreColor>& surfaceContainerHigh() const { return slots_[6]; }
  const std::optional<CoreColor>& surfaceContainerHighest() const { return slots_[7]; }
  const std::optional<CoreColor>& onSurface() const { return slots_[8]; }
  const std::optional<CoreColor>& onSurfaceVariant() const { return slots_[9]; }
  const std::optional<CoreColor>& placeholder() const { return slots_[10]; }
  const std::optional<CoreColor>& link() const { return slots_[11]; }
  const std::optional<CoreColor>& onSurfaceSubtle() const { return slots_[12]; }
  const std::optional<CoreColor>& surfaceRaised() const { return slots_[13]; }
  const std::optional<CoreColor>& surfaceTint() const { return slots_[14]; }
  const std::optional<CoreColor>& primary() const { return slots_[15]; }
  const std::optional<CoreColor>& onPrimary() const { return slots_[16]; }
  const std::optional<CoreColor>& primaryContainer() const { return slots_[17]; }
  const std::optional<CoreColor>& onPrimaryContainer() const { return slots_[18]; }
  const std::optional<CoreColor>& primaryFixed() const { return slots_[19]; }
  const std::optional<CoreColor>& primaryFixedDim() const { return slots_[20]; }
  const std::optional<CoreColor>& onPrimaryFixed() const { return slots_[21]; }
  const std::optional<CoreColor>& onPrimaryFixedVariant() const { return slots_[22]; }
  const std::optional<CoreColor>& primaryText() const { return slots_[23]; }
  const std::optional<CoreColor>& primaryTextLarge() const { return slots_[24]; }
  const std::optional<CoreColor>& secondary() const { return slots_[25]; }
  const std::optional<CoreColor>& onSecondary() const { return slots_[26]; }
  const std::optional<CoreColor>& secondaryContainer() const { return slots_[27]; }
  const std::optional<CoreColor>& onSecondaryContainer() const { return slots_[28]; }
  const std::optional<CoreColor>& secondaryFixed() const { return slots_[29]; }
  const std::optional<CoreColor>& secondaryFixedDim() const { return slots_[30]; }
  const std::optional<CoreColor>& onSecondaryFixed() const { return slots_[31]; }
  const std::optional<CoreColor>& onSecondaryFixedVariant() const { return slots_[32]; }
  const std::optional<CoreColor>& tertiary() const { return slots_[33]; }
  const std::optional<CoreColor>& onTertiary() const { return slots_[34]; }
  const std::optional<CoreColor>& tertiaryContainer() const { return slots_[35]; }
  const std::optional<CoreColor>& onTertiaryContainer() const { return slots_[36]; }
  const std::optional<CoreColor>& tertiaryFixed() const { return slots_[37]; }
  const std::optional<CoreColor>& tertiaryFixedDim() const { return slots_[38]; }
  const std::optional<CoreColor>& onTertiaryFixed() const { return slots_[39]; }
  const std::optional<CoreColor>& onTertiaryFixedVariant() const { return slots_[40]; }
  const std::optional<CoreColor>& error() const { return slots_[41]; }
  const std::optional<CoreColor>& onError() const { return slots_[42]; }
  const std::optional<CoreColor>& errorContainer() const { return slots_[43]; }
  const std::optional<CoreColor>& onErrorContainer() const { return slots_[44]; }
  const std::optional<CoreColor>& errorStrong() const { return slots_[45]; }
  const std::optional<CoreColor>& primaryHover() const { return slots_[46]; }
  const std::optional<CoreColor>& primaryPressed() const { return slots_[47]; }
  const std::optional<CoreColor>& secondaryHover() const { return slots_[48]; }
  const std::optional<CoreColor>& secondaryPressed() const { return slots_[49]; }
  const std::optional<CoreColor>& errorPressed() const { return slots_[50]; }
  const std::optional<CoreColor>& focusRing() const { return slots_[51]; }
  const std::optional<CoreColor>& success() const { return slots_[52]; }
  const std::optional<CoreColor>& onSuccess() const { return slots_[53]; }
  const std::optional<CoreColor>& successContainer() const { return slots_[54]; }
  const std::optional<CoreColor>& onSuccessContainer() const { return slots_[55]; }
  const std::optional<CoreColor>& warning() const { return slots_[56]; }
  const std::optional<CoreColor>& onWarning() const { return slots_[57]; }
  const std::optional<CoreColor>& warningContainer() const { return slots_[58]; }
  const std::optional<CoreColor>& onWarningContainer() const { return slots_[59]; }
  const std::optional<CoreColor>& info() const { return slots_[60]; }
  const std::optional<CoreColor>& onInfo() const { return slots_[61]; }
  const std::optional<CoreColor>& infoContainer() const { return slots_[62]; }
  const std::optional<CoreColor>& onInfoContainer() const { return slots_[63]; }
  const std::optional<CoreColor>& errorIcon() const { return slots_[64]; }
  const std::optional<CoreColor>& successIcon() const { return slots_[65]; }
  const std::optional<CoreColor>& warningIcon() const { return slots_[66]; }
  const std::optional<CoreColor>& infoIcon() const { return slots_[67]; }
  const std::optional<CoreColor>& outline() const { return slots_[68]; }
  const std::optional<CoreColor>& outlineVariant() const { return slots_[69]; }
  const std::optional<CoreColor>& outlineSubtle() const { return slots_[70]; }
  const std::optional<CoreColor>& inverseSurface() const { return slots_[71]; }
  const std::optional<CoreColor>& inverseOnSurface() const { return slots_[72]; }
  const std::optional<CoreColor>& inversePrimary() const { return slots_[73]; }
  const std::optional<CoreColor>& shadow() const { return slots_[74]; }
  const std::optional<CoreColor>& surfaceHighlight() const { return slots_[75]; }
  const std::optional<CoreColor>& scrim() const { return slots_[76]; }
  const std::optional<CoreColor>& disabledContent() const { return slots_[77]; }
  const std::optional<CoreColor>& disabledContainer() const { return slots_[78]; }
  const std::optional<CoreColor>& disabledOutline() const { return slots_[79]; }
  const std::optional<CoreColor>& syntaxKeyword() const { return slots_[80]; }
  const std::optional<CoreColor>& syntaxType() const { return slots_[81]; }
  const std::optional<CoreColor>& syntaxFunction() const { return slots_[82]; }
  const std::optional<CoreColor>& syntaxString() const { return slots_[83]; }
  const std::optional<CoreColor>& categoryRed() const { return slots_[84]; }
  const std::optional<CoreColor>& onCategoryRed() const { return slots_[85]; }
  const std::optional<CoreColor>& categoryRedContainer() const { return slots_[86]; }
  const std::optional<CoreColor>& onCategoryRedContainer() const { return slots_[87]; }
  const std::optional<CoreColor>& categoryRedOutline() const { return slots_[88]; }
  const std::optional<CoreColor>& categoryOrange() const { return slots_[89]; }
  const std::optional<CoreColor>& onCategoryOrange() const { return slots_[90]; }
  const std::optional<CoreColor>& categoryOrangeContainer() const { return slots_[91]; }
  const std::optional<CoreColor>& onCategoryOrangeContainer() const { return slots_[92]; }
  const std::optional<CoreColor>& categoryOrangeOutline() const { return slots_[93]; }
  const std::optional<CoreColor>& categoryYellow() const { return slots_[94]; }
  const std::optional<CoreColor>& onCategoryYellow() const { return slots_[95]; }
  const std::optional<CoreColor>& categoryYellowContainer() const { return slots_[96]; }
  const std::optional<CoreColor>& onCategoryYellowContainer() const { return slots_[97]; }
  const std::optional<CoreColor>& categoryYellowOutline() const { return slots_[98]; }
  const std::optional<CoreColor>& categoryGreen() const { return slots_[99]; }
  const std::optional<CoreColor>& onCategoryGreen() const { return slots_[100]; }
  const std::optional<CoreColor>& categoryGreenContainer() const { return slots_[101]; }
  const std::optional<CoreColor>& onCategoryGreenContainer() const { return slots_[102]; }
  const std::optional<CoreColor>& categoryGreenOutline() const { return slots_[103]; }
  const std::optional<CoreColor>& categoryBlue() const { return slots_[104]; }
  const std::optional<CoreColor>& onCategoryBlue() const { return slots_[105]; }
  const std::optional<CoreColor>& categoryBlueContainer() const { return slots_[106]; }
  const std::optional<CoreColor>& onCategoryBlueContainer() const { return slots_[107]; }
  const std::optional<CoreColor>& categoryBlueOutline() const { return slots_[108]; }
  const std::optional<CoreColor>& categoryPurple() const { return slots_[109]; }
  const std::optional<CoreColor>& onCategoryPurple() const { return slots_[110]; }
  const std::optional<CoreColor>& categoryPurpleContainer() const { return slots_[111]; }
  const std::optional<CoreColor>& onCategoryPurpleContainer() const { return slots_[112]; }
  const std::optional<CoreColor>& categoryPurpleOutline() const { return slots_[113]; }
  const std::optional<CoreColor>& categoryPink() const { return slots_[114]; }
  const std::optional<CoreColor>& onCategoryPink() const { return slots_[115]; }
  const std::optional<CoreColor>& categoryPinkContainer() const { return slots_[116]; }
  const std::optional<CoreColor>& onCategoryPinkContainer() const { return slots_[117]; }
  const std::optional<CoreColor>& categoryPinkOutline() const { return slots_[118]; }
  const std::optional<CoreColor>& categoryBrown() const { return slots_[119]; }
  const std::optional<CoreColor>& onCategoryBrown() const { return slots_[120]; }
  const std::optional<CoreColor>& categoryBrownContainer() const { return slots_[121]; }
  const std::optional<CoreColor>& onCategoryBrownContainer() const { return slots_[122]; }
  const std::optional<CoreColor>& categoryBrownOutline() const { return slots_[123]; }
  const std::optional<CoreColor>& categoryGray() const { return slots_[124]; }
  const std::optional<CoreColor>& onCategoryGray() const { return slots_[125]; }
  const std::optional<CoreColor>& categoryGrayContainer() const { return slots_[126]; }
  const std::optional<CoreColor>& onCategoryGrayContainer() const { return slots_[127]; }
  const std::optional<CoreColor>& categoryGrayOutline() const { return slots_[128]; }

  /// A copy with the given slots replaced, always a plain scheme (also from a resolved one).
  CoreColorScheme copyWith(const Changes& changes) const;

  /// Every empty slot filled for `brightness` from the house scheme of that brightness;
  /// an empty `surfaceHighlight` is derived from the chosen surface. Token colours stay
  /// token colours. Throws the unresolved-token `StateError` when the highlight has to be
  /// derived from a surface without a value.
  ResolvedColorScheme resolved(CoreBrightness brightness) const;

  /// `color` with its ARGB value read from this scheme: a literal or an already resolved
  /// colour comes back unchanged; otherwise the token's slot, or else the first set slot
  /// among its fallbacks, gives the value, and the result keeps the input's token, opacity
  /// and fallbacks. When nothing is found the input comes back unchanged. Never fails.
  CoreColor resolve(const CoreColor& color) const;

  /// Slot-by-slot interpolation: a slot set on one side only is kept, a slot set on both
  /// sides is `CoreColor::lerp`ed (both must have ARGB values). `t` is not limited.
  static CoreColorScheme lerp(const CoreColorScheme& a, const CoreColorScheme& b, double t);

  /// This scheme with each slot's colour passed through `reference.resolve`.
  CoreColorScheme resolveTokensAgainst(const ResolvedColorScheme& reference) const;

  /// `base` with every slot in which `raised` differs from `standard` (colour equality;
  /// two empty slots are equal) taken from `raised`, which may empty it.
  static CoreColorScheme raiseByDelta(const CoreColorScheme& base,
                                      const CoreColorScheme& standard,
                                      const CoreColorScheme& raised);

  /// The scheme's colours for the theme JSON, in its member order: the 70 named slots
  /// (the six never-empty ones always, the others when set), then the set category slots.
  /// Values are `CoreColor::toHex`, which throws for a colour that only names a token.
  std::vector<std::pair<std::string, std::string>> toMap() const;

  /// "CoreColorScheme(primary: …, secondary: …, surface: …, onSurface: …, error: …)".
  std::string toString() const;

  friend bool operator==(const CoreColorScheme& a, const CoreColorScheme& b);
  std::size_t hash() const;

 protected:
  CoreColorScheme() = default;

  SlotArray slots_;
};

/// A scheme in which every slot is set; made only by `CoreColorScheme::resolved`. Its
/// accessors return colours, never empty slots. "Resolved" means filled: slots that name
/// another token still name it.
class ResolvedColorScheme : public CoreColorScheme {
 public:
  const CoreColor& surface() const { return *slots_[0]; }
  const CoreColor& surfaceDim() const { return *slots_[1]; }
  const CoreColor& surfaceBright() const { return *slots_[2]; }
  const CoreColor& surfaceContainerLowest() const { return *slots_[3]; }
  const CoreColor& surfaceContainerLow() const { return *slots_[4]; }
  const CoreColor& surfaceContainer() const { return *slots_[5]; }
  const CoreColor& surfaceContainerHigh() const { return *slots_[6]; }
  const CoreColor& surfaceContainerHighest() const { return *slots_[7]; }
  const CoreColor& onSurface() const { return *slots_[8]; }
  const CoreColor& onSurfaceVariant() const { return *slots_[9]; }
  const CoreColor& placeholder() const { return *slots_[10]; }
  const CoreColor& link() const { return *slots_[11]; }
  const CoreColor& onSurfaceSubtle() const { return *slots_[12]; }
  const CoreColor& surfaceRaised() const { return *slots_[13]; }
  const CoreColor& surfaceTint() const { return *slots_[14]; }
  const CoreColor& primary() const { return *slots_[15]; }
  const CoreColor& onPrimary() const { return *slots_[16]; }
  const CoreColor& primaryContainer() const { return *slots_[17]; }
  const CoreColor& onPrimaryContainer() const { return *slots_[18]; }
  const CoreColor& primaryFixed() const { return *slots_[19]; }
  const CoreColor& primaryFixedDim() const { return *slots_[20]; }
  const CoreColor& onPrimaryFixed() const { return *slots_[21]; }
  const CoreColor& onPrimaryFixedVariant() const { return *slots_[22]; }
  const CoreColor& primaryText() const { return *slots_[23]; }
  const CoreColor& primaryTextLarge() const { return *slots_[24]; }
  const CoreColor& secondary() const { return *slots_[25]; }
  const CoreColor& onSecondary() const { return *slots_[26]; }
  const CoreColor& secondaryContainer() const { return *slots_[27]; }
  const CoreColor& onSecondaryContainer() const { return *slots_[28]; }
  const CoreColor& secondaryFixed() const { return *slots_[29]; }
  const CoreColor& secondaryFixedDim() const { return *slots_[30]; }
  const CoreColor& onSecondaryFixed() const { return *slots_[31]; }
  const CoreColor& onSecondaryFixedVariant() const { return *slots_[32]; }
  const CoreColor& tertiary() const { return *slots_[33]; }
  const CoreColor& onTertiary() const { return *slots_[34]; }
  const CoreColor& tertiaryContainer() const { return *slots_[35]; }
  const CoreColor& onTertiaryContainer() const { return *slots_[36]; }
  const CoreColor& tertiaryFixed() const { return *slots_[37]; }
  const CoreColor& tertiaryFixedDim() const { return *slots_[38]; }
  const CoreColor& onTertiaryFixed() const { return *slots_[39]; }
  const CoreColor& onTertiaryFixedVariant() const { return *slots_[40]; }
  const CoreColor& error() const { return *slots_[41]; }
  const CoreColor& onError() const { return *slots_[42]; }
  const CoreColor& errorContainer() const { return *slots_[43]; }
  const CoreColor& onErrorContainer() const { return *slots_[44]; }
  const CoreColor& errorStrong() const { return *slots_[45]; }
  const CoreColor& primaryHover() const { return *slots_[46]; }
  const CoreColor& primaryPressed() const { return *slots_[47]; }
  const CoreColor& secondaryHover() const { return *slots_[48]; }
  const CoreColor& secondaryPressed() const { return *slots_[49]; }
  const CoreColor& errorPressed() const { return *slots_[50]; }
  const CoreColor& focusRing() const { return *slots_[51]; }
  const CoreColor& success() const { return *slots_[52]; }
  const CoreColor& onSuccess() const { return *slots_[53]; }
  const CoreColor& successContainer() const { return *slots_[54]; }
  const CoreColor& onSuccessContainer() const { return *slots_[55]; }
  const CoreColor& warning() const { return *slots_[56]; }
  const CoreColor& onWarning() const { return *slots_[57]; }
  const CoreColor& warningContainer() const { return *slots_[58]; }
  const CoreColor& onWarningContainer() const { return *slots_[59]; }
  const CoreColor& info() const { return *slots_[60]; }
  const CoreColor& onInfo() const { return *slots_[61]; }
  const CoreColor& infoContainer() const { return *slots_[62]; }
  const CoreColor& onInfoContainer() const { return *slots_[63]; }
  const CoreColor& errorIcon() const { return *slots_[64]; }
  const CoreColor& successIcon() const { return *slots_[65]; }
  const CoreColor& warningIcon() const { return *slots_[66]; }
  const CoreColor& infoIcon() const { return *slots_[67]; }
  const CoreColor& outline() const { return *slots_[68]; }
  const CoreColor& outlineVariant() const { return *slots_[69]; }
  const CoreColor& outlineSubtle() const { return *slots_[70]; }
  const CoreColor& inverseSurface() const { return *slots_[71]; }
  const CoreColor& inverseOnSurface() const { return *slots_[72]; }
  const CoreColor& inversePrimary() const { return *slots_[73]; }
  const CoreColor& shadow() const { return *slots_[74]; }
  const CoreColor& surfaceHighlight() const { return *slots_[75]; }
  const CoreColor& scrim() const { return *slots_[76]; }
  const CoreColor& disabledContent() const { return *slots_[77]; }
  const CoreColor& disabledContainer() const { return *slots_[78]; }
  const CoreColor& disabledOutline() const { return *slots_[79]; }
  const CoreColor& syntaxKeyword() const { return *slots_[80]; }
  const CoreColor& syntaxType() const { return *slots_[81]; }
  const CoreColor& syntaxFunction() const { return *slots_[82]; }
  const CoreColor& syntaxString() const { return *slots_[83]; }
  const CoreColor& categoryRed() const { return *slots_[84]; }
  const CoreColor& onCategoryRed() const { return *slots_[85]; }
  const CoreColor& categoryRedContainer() const { return *slots_[86]; }
  const CoreColor& onCategoryRedContainer() const { return *slots_[87]; }
  const CoreColor& categoryRedOutline() const { return *slots_[88]; }
  const CoreColor& categoryOrange() const { return *slots_[89]; }
  const CoreColor& onCategoryOrange() const { return *slots_[90]; }
  const CoreColor& categoryOrangeContainer() const { return *slots_[91]; }
  const CoreColor& onCategoryOrangeContainer() const { return *slots_[92]; }
  const CoreColor& categoryOrangeOutline() const { return *slots_[93]; }
  const CoreColor& categoryYellow() const { return *slots_[94]; }
  const CoreColor& onCategoryYellow() const { return *slots_[95]; }
  const CoreColor& categoryYellowContainer() const { return *slots_[96]; }
  const CoreColor& onCategoryYellowContainer() const { return *slots_[97]; }
  const CoreColor& categoryYellowOutline() const { return *slots_[98]; }
  const CoreColor& categoryGreen() const { return *slots_[99]; }
  const CoreColor& onCategoryGreen() const { return *slots_[100]; }
  const CoreColor& categoryGreenContainer() const { return *slots_[101]; }
  const CoreColor& onCategoryGreenContainer() const { return *slots_[102]; }
  const CoreColor& categoryGreenOutline() const { return *slots_[103]; }
  const CoreColor& categoryBlue() const { return *slots_[104]; }
  const CoreColor& onCategoryBlue() const { return *slots_[105]; }
  const CoreColor& categoryBlueContainer() const { return *slots_[106]; }
  const CoreColor& onCategoryBlueContainer() const { return *slots_[107]; }
  const CoreColor& categoryBlueOutline() const { return *slots_[108]; }
  const CoreColor& categoryPurple() const { return *slots_[109]; }
  const CoreColor& onCategoryPurple() const { return *slots_[110]; }
  const CoreColor& categoryPurpleContainer() const { return *slots_[111]; }
  const CoreColor& onCategoryPurpleContainer() const { return *slots_[112]; }
  const CoreColor& categoryPurpleOutline() const { return *slots_[113]; }
  const CoreColor& categoryPink() const { return *slots_[114]; }
  const CoreColor& onCategoryPink() const { return *slots_[115]; }
  const CoreColor& categoryPinkContainer() const { return *slots_[116]; }
  const CoreColor& onCategoryPinkContainer() const { return *slots_[117]; }
  const CoreColor& categoryPinkOutline() const { return *slots_[118]; }
  const CoreColor& categoryBrown() const { return *slots_[119]; }
  const CoreColor& onCategoryBrown() const { return *slots_[120]; }
  const CoreColor& categoryBrownContainer() const { return *slots_[121]; }
  const CoreColor& onCategoryBrownContainer() const { return *slots_[122]; }
  const CoreColor& categoryBrownOutline() const { return *slots_[123]; }
  const CoreColor& categoryGray() const { return *slots_[124]; }
  const CoreColor& onCategoryGray() const { return *slots_[125]; }
  const CoreColor& categoryGrayContainer() const { return *slots_[126]; }
  const CoreColor& onCategoryGrayContainer() const { return *slots_[127]; }
  const CoreColor& categoryGrayOutline() const { return *slots_[128]; }

 private:
  friend class CoreColorScheme;
  explicit ResolvedColorScheme(const CoreColorScheme& filled) : CoreColorScheme(filled) {}
};

inline std::ostream& operator<<(std::ostream& out, const CoreColorScheme& scheme) {
  return out << scheme.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreColorScheme> {
  std::size_t operator()(const tarvik::CoreColorScheme& scheme) const { return scheme.hash(); }
};

template <>
struct std::hash<tarvik::ResolvedColorScheme> {
  std::size_t operator()(const tarvik::ResolvedColorScheme& scheme) const { return scheme.hash(); }
};
