#pragma once

#include "app/design/core/surface/core_surface_refraction.hpp"
#include "app/design/core/surface/core_surface_token.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Rendering tiers from full quality down to plain opaque surfaces.
enum class CoreQualityTier { full, noRefraction, solid };

/// The expensive effects of glass surfaces.
enum class CoreQualityEffect { refraction, backdropPass };

/// A tier and the effects it gives up in addition to the tiers above it.
struct CoreQualityStep {
  CoreQualityTier tier = CoreQualityTier::full;
  std::set<CoreQualityEffect> drops{};

  /// "CoreQualityStep(CoreQualityTier.noRefraction, drops: {CoreQualityEffect.refraction})".
  std::string toString() const;
  bool operator==(const CoreQualityStep&) const = default;
};

/// The rendering tiers, highest quality first, and the effects each withholds. The kit
/// renders at `full`, so settling changes nothing in the running application; the lower
/// tiers are the defined fallbacks.
class CoreQualityLadder {
 public:
  explicit CoreQualityLadder(std::vector<CoreQualityStep> steps) : steps_(std::move(steps)) {}

  /// full; noRefraction drops refraction; solid drops the backdrop pass.
  static const CoreQualityLadder& kit();

  const std::vector<CoreQualityStep>& steps() const { return steps_; }
  std::vector<CoreQualityTier> tiers() const;

  /// The effects dropped by every step from the first up to and including `tier`'s.
  std::set<CoreQualityEffect> withheldAt(CoreQualityTier tier) const;
  bool withholds(CoreQualityEffect effect, CoreQualityTier tier) const;

  /// An absent token stays absent; a transparent token loses its transparency where the
  /// backdrop pass is withheld; any other token comes back unchanged.
  std::optional<CoreSurfaceToken> settle(const std::optional<CoreSurfaceToken>& token,
                                         CoreQualityTier tier = CoreQualityTier::full) const;
  /// Absent where refraction is withheld, else unchanged.
  std::optional<CoreSurfaceRefraction> settleRefraction(
      const std::optional<CoreSurfaceRefraction>& refraction,
      CoreQualityTier tier = CoreQualityTier::full) const;

  /// "CoreQualityLadder([CoreQualityTier.full, …])".
  std::string toString() const;
  bool operator==(const CoreQualityLadder&) const = default;

 private:
  std::vector<CoreQualityStep> steps_{};
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreQualityTier> {
  static constexpr std::string_view type = "CoreQualityTier";
  static constexpr std::array<std::string_view, 3> values{"full", "noRefraction", "solid"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreQualityEffect> {
  static constexpr std::string_view type = "CoreQualityEffect";
  static constexpr std::array<std::string_view, 2> values{"refraction", "backdropPass"};
};

template <>
struct std::hash<tarvik::CoreQualityStep> {
  std::size_t operator()(const tarvik::CoreQualityStep& v) const;
};

template <>
struct std::hash<tarvik::CoreQualityLadder> {
  std::size_t operator()(const tarvik::CoreQualityLadder& v) const;
};
