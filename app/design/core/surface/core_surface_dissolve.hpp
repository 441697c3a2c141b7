#pragma once

namespace tarvik {

/// How a fading glass surface fades its effects: `f` is an opacity-like fraction, 1 fully
/// present.
struct CoreSurfaceDissolve {
  /// `f` clamped to 0–1 (NaN stays NaN).
  static double share(double f);
  /// `v` when `f` ≥ 1, else `v` × share(f).
  static double scaled(double v, double f);
  /// `v` when `f` ≥ 1, else `v` moved toward its neutral value 1 by share(f).
  static double towardIdentity(double v, double f);
};

}  // namespace tarvik
