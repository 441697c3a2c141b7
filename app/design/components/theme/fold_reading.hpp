#pragma once

#include "engine/embedding/encodable_value.hpp"
#include "engine/widgets/media_query.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {

/// How far the device's hinge is open, as the native side reports it.
enum class FoldHingeStatus { unavailable, unknown, closed, partiallyOpen, fullyOpen };

/// One place where a foldable window bends: its rectangle in window coordinates (logical
/// pixels) and whether the hinge bends there.
struct FoldDivision {
  engine::Rect bounds{};
  bool active = false;
  /// "FoldDivision(Rect.fromLTRB(…), active: true)".
  std::string toString() const;
  bool operator==(const FoldDivision&) const = default;
};

/// One reading of the fold feed. Every malformed message reads as `unavailable()`, which
/// yields no display features.
class FoldReading {
 public:
  /// The unavailable reading: status `unavailable`, no divisions.
  FoldReading() = default;
  FoldReading(FoldHingeStatus status, std::vector<FoldDivision> divisions)
      : status_(status), divisions_(std::move(divisions)) {}
  static const FoldReading& unavailable();

  /// The reading of a decoded reply of the "read" method: a map with "status" (a status
  /// name) and "divisions" (maps of "left", "top", "width", "height" and "active"). Any
  /// malformed part makes the whole reading unavailable.
  static FoldReading fromMessage(const engine::EncodableValue& message);

  FoldHingeStatus status() const { return status_; }
  const std::vector<FoldDivision>& divisions() const { return divisions_; }

  /// The display features this reading gives a window of `windowSize`: each division
  /// stretched across the window; a band where the hinge bends, else its centre line.
  std::vector<engine::DisplayFeature> displayFeaturesFor(engine::Size windowSize) const;

  /// "FoldReading(partiallyOpen, [FoldDivision(…)])".
  std::string toString() const;
  bool operator==(const FoldReading&) const = default;

 private:
  FoldHingeStatus status_ = FoldHingeStatus::unavailable;
  std::vector<FoldDivision> divisions_;
};

std::ostream& operator<<(std::ostream& out, FoldHingeStatus status);
std::ostream& operator<<(std::ostream& out, const FoldDivision& division);
std::ostream& operator<<(std::ostream& out, const FoldReading& reading);

}  // namespace tarvik::kit

template <>
struct tarvik::platform::EnumNames<tarvik::kit::FoldHingeStatus> {
  static constexpr std::string_view type = "FoldHingeStatus";
  static constexpr std::array<std::string_view, 5> values{"unavailable", "unknown", "closed",
                                                          "partiallyOpen", "fullyOpen"};
};

template <>
struct std::hash<tarvik::kit::FoldDivision> {
  std::size_t operator()(const tarvik::kit::FoldDivision& v) const {
    return tarvik::platform::hashOf(v.bounds.left, v.bounds.top, v.bounds.right, v.bounds.bottom, v.active);
  }
};

template <>
struct std::hash<tarvik::kit::FoldReading> {
  std::size_t operator()(const tarvik::kit::FoldReading& v) const {
    return tarvik::platform::hashOf(v.status(), v.divisions());
  }
};
