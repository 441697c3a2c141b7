#pragma once

#include "app/design/core/color/core_color_scheme.hpp"

namespace tarvik {

/// Produces the four schemes of one palette. Each call builds a new scheme that is not yet
/// resolved; the caller resolves it with the matching brightness.
class CoreSchemeSource {
 public:
  virtual ~CoreSchemeSource() = default;

  virtual CoreColorScheme light() const = 0;
  virtual CoreColorScheme dark() const = 0;
  virtual CoreColorScheme highContrastLight() const = 0;
  virtual CoreColorScheme highContrastDark() const = 0;
};

}  // namespace tarvik
