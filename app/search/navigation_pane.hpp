#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <functional>
#include <string>

namespace tarvik {

/// The tabs of the code side panel.
enum class NavigationTab { explore, sourceControl, tasks };

std::string_view navigationTabLabel(NavigationTab tab);
/// The "lucide" glyph of the tab.
std::string_view navigationTabIcon(NavigationTab tab);
/// The word of the tab in view keys: "explore", "source_control", "tasks".
std::string_view navigationTabKeyWord(NavigationTab tab);

/// Switches the code side panel between the explorer, source control and the tasks. Owns
/// nothing: the workbench hands it the views and the selection.
class TarvikNavigationPane final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    NavigationTab selected = NavigationTab::explore;
    std::function<void(NavigationTab)> onSelect{};
    engine::WidgetRef explorer{};
    /// None while no folder is open: a placeholder shows.
    engine::WidgetRef sourceControl{};
    int changeCount = 0;
    engine::WidgetRef tasks{};
    bool showTabs = true;
  };
  explicit TarvikNavigationPane(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The count badge's text: none below 1, "99+" from 100 on.
  static std::optional<std::string> badgeText(int changeCount);
  /// The tab's accessible label.
  static std::string accessibleLabel(NavigationTab tab, int changeCount);

  Props props;
};

/// The code mode's left sidebar: the app sidebar header above the navigation pane.
class TarvikCodeSidebar final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The workbench's app sidebar header (title, callback and workspace identity).
    engine::WidgetRef header{};
    engine::WidgetRef navigationPane{};
  };
  explicit TarvikCodeSidebar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::NavigationTab> {
  static constexpr std::string_view type = "NavigationTab";
  static constexpr std::array<std::string_view, 3> values{"explore", "sourceControl", "tasks"};
};
