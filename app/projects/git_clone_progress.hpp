#pragma once

#include "platform/base/hash.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// One progress line of `git clone --progress`, such as "Receiving objects:  45% (450/1000)".
/// The object counts are both present or both absent; when present the total is at least
/// one and the done count at most the total.
struct GitCloneProgress {
  std::string phase;
  int percentage = 0;
  std::optional<std::int64_t> done;
  std::optional<std::int64_t> total;

  /// The progress a line of git's error output reports, or nothing for any other line.
  static std::optional<GitCloneProgress> parse(std::string_view line);

  /// How far the whole clone is, from 0 to 1; nothing for a phase whose share is unknown.
  std::optional<double> overall() const;
  /// The phase in Korean with the percentage, such as "받는 중 45%".
  std::string label() const;
  std::string toString() const;

  bool operator==(const GitCloneProgress&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GitCloneProgress& progress);

/// `value` with "," before every group of three digits from the right.
std::string groupThousands(std::int64_t value);

}  // namespace tarvik

template <>
struct std::hash<tarvik::GitCloneProgress> {
  std::size_t operator()(const tarvik::GitCloneProgress& p) const {
    return tarvik::platform::hashOf(p.phase, p.percentage, p.done, p.total);
  }
};
