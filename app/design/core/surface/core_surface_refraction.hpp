#pragma once

#include "app/design/core/surface/core_surface_style.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The lens of a glass surface; its numbers feed the refraction program of the surface
/// backdrop. `fallbackBlurAdd` is added to the backdrop blur where the renderer cannot run
/// the program.
struct CoreSurfaceRefraction {
  double bezel = 0;
  double strength = 0;
  double refractiveIndex = 1.5;
  double dispersion = 0;
  double lens = 0;
  double fallbackBlurAdd = 0;
  CoreRefractionModel model = CoreRefractionModel::snell;

  struct Changes {
    std::optional<double> lens{};
    std::optional<double> strength{};
    std::optional<double> dispersion{};
  };
  /// The given values replaced; bezel and fallback blur kept, index 1.5 and model snell.
  CoreSurfaceRefraction copyWith(const Changes& changes) const;

  /// Itself when `f` ≥ 1, else strength and lens scaled by the dissolve share of `f`.
  CoreSurfaceRefraction dissolvedAt(double f) const;

  /// {"bezel", "strength", "refractiveIndex", "dispersion", "lens", "fallbackBlurAdd"}.
  nlohmann::ordered_json toJson() const;
  std::string toString() const;

  bool operator==(const CoreSurfaceRefraction&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceRefraction> {
  std::size_t operator()(const tarvik::CoreSurfaceRefraction& v) const;
};
