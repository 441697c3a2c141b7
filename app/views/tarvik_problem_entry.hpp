#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

enum class TarvikProblemSeverity { error, warning, info, hint };

/// One row of the problems list: where (path key, line and UTF-16 column from 1), how bad,
/// and what the server said.
struct TarvikProblemEntry {
  std::string path{};
  int line = 1;
  int column = 1;
  TarvikProblemSeverity severity = TarvikProblemSeverity::error;
  std::string message{};
  std::optional<std::string> code{};

  bool operator==(const TarvikProblemEntry&) const = default;
  /// "TarvikProblemEntry(" path ":" line ":" column " " message ")".
  std::string toString() const;
};

/// Rows are handed around as shared objects: a selection is the very row object, so it
/// survives refreshes that keep the row and is lost when the row is rebuilt.
using TarvikProblemEntryRef = std::shared_ptr<const TarvikProblemEntry>;

inline std::ostream& operator<<(std::ostream& out, const TarvikProblemEntry& e) { return out << e.toString(); }

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TarvikProblemSeverity> {
  static constexpr std::string_view type = "TarvikProblemSeverity";
  static constexpr std::array<std::string_view, 4> values{"error", "warning", "info", "hint"};
};

template <>
struct std::hash<tarvik::TarvikProblemEntry> {
  std::size_t operator()(const tarvik::TarvikProblemEntry& e) const {
    return tarvik::platform::hashOf(e.path, e.line, e.column, e.severity, e.message, e.code);
  }
};
