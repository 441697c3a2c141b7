#pragma once

#include <string>

namespace tarvik {

/// The shortest decimal text that reads back to the same double, always with a decimal
/// point or an exponent: 840 prints as "840.0", 0.1 as "0.1", 1e21 as "1e+21", and the
/// non-finite values as "NaN", "Infinity" and "-Infinity". Geometry and drag records
/// use it in their text forms.
std::string geometryNumberText(double value);

}  // namespace tarvik
