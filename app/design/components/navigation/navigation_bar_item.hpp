#pragma once

#include "app/design/components/navigation/navigation_bar_style.hpp"

#include "app/design/core/layout/core_navigation_geometry.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::kit {

/// What an enclosing navigation bar hands each of its items: the bar's resolved look (so
/// the item does not resolve again), the item's index among items, and whether the bar is
/// compact (absent when it cannot compact).
struct NavigationItemComposition {
  std::shared_ptr<const ResolvedNavigationBar> bar{};
  int index = 0;
  std::optional<bool> compact{};
};

/// The label position of `mode`: beside the icon in a sidebar, below it otherwise.
CoreNavigationLabelPosition navigationLabelPositionFor(CoreNavigationBarMode mode);

/// One pressable navigation entry: an icon with an optional one-line label, an optional
/// row-end view (at the row's end in a sidebar, a badge on the icon otherwise), selected,
/// hover, focus, press and disabled looks, an optional tooltip and selection dot. In a
/// compact bar its label folds away; under a moving glass lens the item nearest the lens
/// shows the selected look and items near it magnify. Enter and Space activate it.
class NavigationBarItem final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef icon{};
    std::optional<std::string> label{};
    engine::WidgetRef rowEnd{};
    std::optional<std::string> tooltip{};
    bool selected = false;
    /// Absent: enabled exactly when `onPressed` is set.
    std::optional<bool> enabled{};
    std::function<void()> onPressed{};
    CoreNavigationBarMode mode = CoreNavigationBarMode::bar;
    CoreNavigationOverflow overflow = CoreNavigationOverflow::ellipsis;
    CoreNavigationSelectionMark selectionMark = CoreNavigationSelectionMark::none;
    std::optional<CoreNavigationSelectionIndicator> selectionIndicator{};
    std::optional<CoreNavigationBarStyle> style{};
    std::optional<NavigationItemComposition> composition{};
  };
  explicit NavigationBarItem(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  bool enabled() const { return props.enabled.value_or(static_cast<bool>(props.onPressed)); }
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// True below a navigation row that scrolls (laid out without a width bound).
class NavigationRowExtent final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit NavigationRowExtent(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  static bool unboundedOf(engine::BuildContext& context);
  Props props;
};

}  // namespace tarvik::kit
