#pragma once

#include "app/design/core/layout/core_navigation_geometry.hpp"
#include "app/design/core/styles/core_navigation_bar_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {
class ScrollController;
}

namespace tarvik::kit {

/// How a navigation row shares its width: whether its entries fit, and when they do,
/// the exact width of every item (none: the items share what is left equally).
struct NavigationRowPlan {
  bool fits = false;
  std::optional<double> itemWidth{};

  bool operator==(const NavigationRowPlan&) const = default;
};

/// Plans a row of entries with these natural widths (`isItem` marks the items among them),
/// `spacing` between neighbours, `available` width (infinite when unbounded) and the
/// items' `itemMaxWidth`. Widths that are not numbers never fit.
NavigationRowPlan planNavigationRow(const std::vector<double>& naturalWidths, const std::vector<bool>& isItem,
                                    double spacing, double available, double itemMaxWidth);

/// The kit's horizontal navigation bar: items (icon and one-line label) mixed with section
/// labels, divider lines and gaps, on a flat or glass surface. It reports the item the user
/// chose and keeps no selection itself. Entries share the width (items capped at the
/// style's maximum), a row that does not fit scrolls sideways, a compact bar scales down
/// about its bottom centre and folds its labels, and on glass the items sit on a glass
/// track whose lens can be dragged between them.
class NavigationBar final : public engine::StatefulWidget {
 public:
  using Entry = CoreNavigationBarItem<engine::WidgetRef>;
  struct Props {
    engine::Key key{};
    std::vector<Entry> items{};
    /// Counted among entries of kind `item` only; none or out of range selects nothing.
    std::optional<int> selectedIndex{};
    std::function<void(int)> onSelected{};
    CoreNavigationAlignment alignment = CoreNavigationAlignment::center;
    CoreNavigationCompact compact = CoreNavigationCompact::never;
    /// The content whose vertical scrolling compacts the bar under `onScroll`.
    engine::ScrollController* contentScroll = nullptr;
    std::optional<CoreNavigationBarStyle> style{};
  };
  explicit NavigationBar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
