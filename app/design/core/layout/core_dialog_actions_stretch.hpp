#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// `end`: natural widths in runs aligned to the end edge; `stretch`: lines that fill the
/// dialog's width.
enum class CoreDialogActionsLayout { end, stretch };

/// One button to place: the narrowest it can be (already capped at the available width)
/// and the width it would like.
struct CoreDialogStretchAction {
  double minWidth = 0;
  double maxWidth = 0;

  /// "CoreDialogStretchAction(min, max)".
  std::string toString() const;
  bool operator==(const CoreDialogStretchAction&) const = default;
};

/// One placed button: its line (0 first), its offset from the line's start edge and width.
struct CoreDialogStretchCell {
  int line = 0;
  double x = 0;
  double width = 0;

  /// "CoreDialogStretchCell(line n, x, width)".
  std::string toString() const;
  bool operator==(const CoreDialogStretchCell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CoreDialogStretchCell& cell) {
  return out << cell.toString();
}

/// Stretches a dialog's action buttons over lines by their widths.
struct CoreDialogActionsStretch {
  /// Breaks the actions, in order, into lines of at most `width` (each line holds at least
  /// one) and widens them so that every line fills `width`: each button gets at least the
  /// share it would have with all on one line, wide buttons keep their natural width, and
  /// lines that cannot be filled are aligned to the end edge. One cell per action.
  static std::vector<CoreDialogStretchCell> place(std::span<const CoreDialogStretchAction> actions,
                                                  double gap, double width);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreDialogStretchAction> {
  std::size_t operator()(const tarvik::CoreDialogStretchAction& v) const {
    return tarvik::platform::hashOf(v.minWidth, v.maxWidth);
  }
};

template <>
struct std::hash<tarvik::CoreDialogStretchCell> {
  std::size_t operator()(const tarvik::CoreDialogStretchCell& v) const {
    return tarvik::platform::hashOf(v.line, v.x, v.width);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreDialogActionsLayout> {
  static constexpr std::string_view type = "CoreDialogActionsLayout";
  static constexpr std::array<std::string_view, 2> values{"end", "stretch"};
};
