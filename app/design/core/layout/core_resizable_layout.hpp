#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarvik {

/// `horizontal`: panes side by side with vertical dividers; `vertical`: panes stacked.
enum class CoreResizableDirection { horizontal, vertical };

/// One pane's declaration. Shares are fractions of the group's extent (0 … 1).
template <class T>
struct CoreResizablePaneData {
  T child;
  double initialSize = 0;  ///< preferred share; not finite or not above 0: no preference
  double minSize = 0;
  double maxSize = 1.0;
};

/// The range a divider can move pane `i` through, and its current share.
struct CoreResizableDividerRange {
  double min = 0;
  double max = 0;
  double size = 0;

  bool operator==(const CoreResizableDividerRange&) const = default;
};

/// A consistent set of pane shares with each pane's effective bounds.
class CoreResizableLayout {
 public:
  /// The shares of each pane from its declared minimum, maximum and initial share: bounds
  /// are clamped into 0 … 1 and scaled down (floors) or up (ceilings) when they cannot all
  /// be met, initial shares are normalised, clamped and fitted in one pass.
  template <class T>
  static CoreResizableLayout resolve(std::span<const CoreResizablePaneData<T>> panes) {
    std::vector<Declaration> declarations;
    declarations.reserve(panes.size());
    for (const auto& pane : panes) {
      declarations.push_back({pane.initialSize, pane.minSize, pane.maxSize});
    }
    return resolveDeclarations(declarations);
  }
  template <class T>
  static CoreResizableLayout resolve(const std::vector<CoreResizablePaneData<T>>& panes) {
    return resolve(std::span<const CoreResizablePaneData<T>>(panes));
  }

  /// True for the same list, or lists of equal length whose panes declare equal initial,
  /// minimum and maximum shares; the children are not compared.
  template <class T>
  static bool declaresSameGeometry(const std::vector<CoreResizablePaneData<T>>& a,
                                   const std::vector<CoreResizablePaneData<T>>& b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].initialSize != b[i].initialSize || a[i].minSize != b[i].minSize ||
          a[i].maxSize != b[i].maxSize) {
        return false;
      }
    }
    return true;
  }

  CoreResizableLayout() = default;
  CoreResizableLayout(std::vector<double> sizes, std::vector<double> floors,
                      std::vector<double> ceilings);

  const std::vector<double>& sizes() const { return sizes_; }
  const std::vector<double>& floors() const { return floors_; }
  const std::vector<double>& ceilings() const { return ceilings_; }

  /// What divider `i` (between pane `i` and pane `i + 1`) lets pane `i` take: only the two
  /// neighbours trade space. Throws `ArgumentError` when there is no such divider.
  CoreResizableDividerRange dividerRange(std::size_t i) const;

  /// The layout after moving divider `i` by `delta` (a share, positive towards pane `i + 1`),
  /// clamped into its range; nothing when the move changes nothing or `delta` is not finite.
  std::optional<CoreResizableLayout> moveDivider(std::size_t i, double delta) const;

  bool operator==(const CoreResizableLayout&) const = default;

 private:
  struct Declaration {
    double initialSize;
    double minSize;
    double maxSize;
  };
  static CoreResizableLayout resolveDeclarations(const std::vector<Declaration>& panes);

  std::vector<double> sizes_;
  std::vector<double> floors_;
  std::vector<double> ceilings_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreResizableDirection> {
  static constexpr std::string_view type = "CoreResizableDirection";
  static constexpr std::array<std::string_view, 2> values{"horizontal", "vertical"};
};
