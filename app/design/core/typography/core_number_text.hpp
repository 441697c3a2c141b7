#pragma once

#include <string>

namespace tarvik {

/// A double as the design records print it: the shortest decimal that reads back as the
/// same double, with at least one fractional digit (8 prints as "8.0"); "NaN", "Infinity"
/// and "-Infinity" for the values that are not finite.
std::string coreDoubleText(double value);

/// A double with a fixed number of decimals ("210.00").
std::string coreFixedText(double value, int decimals);

}  // namespace tarvik
