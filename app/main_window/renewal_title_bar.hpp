#pragma once

#include "app/main_window/renewal_navigation.hpp"
#include "app/main_window/renewal_session.hpp"
#include "app/projects/project_registry.hpp"

#include "engine/services/key_event.hpp"
#include "engine/widgets/framework.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {
class PopoverController;
}

namespace tarvik {

/// The main window's keyboard shortcuts, in the order the shortcuts dialog lists them.
enum class RenewalShortcut { search, settings, accountMenu };

struct RenewalShortcutInfo {
  std::string_view label{};
  engine::LogicalKeyboardKey key{};
  std::string_view keyText{};
};

/// "명령 검색" K, "설정" comma, "계정 메뉴" E; each is pressed with Control.
const RenewalShortcutInfo& renewalShortcutInfo(RenewalShortcut shortcut);

/// What the title bar's breadcrumb is made from.
struct RenewalBreadcrumbInput {
  RenewalDestination destination = RenewalDestination::home;
  /// The account page's own breadcrumb.
  std::string accountTitle{};
  /// The opened task's label, while a task is open.
  std::optional<std::string> taskLabel{};
  /// The app whose detail page the apps destination shows.
  std::optional<std::string> detailAppName{};
  std::optional<std::string> folder{};
  const std::vector<ProjectEntry>* projects = nullptr;
};

/// Empty on the workbench; the account page's title there; an opened task's label; "앱 / "
/// and the app on its detail page; "지식" and " / " and the open project on the knowledge
/// page; else the destination's label.
std::string renewalBreadcrumb(const RenewalBreadcrumbInput& input);

/// The name the title bar's avatar falls back to: `workspaceName` unless blank, else the
/// first registered app at exactly the folder's path with a name, else "Tarvik" without a
/// folder, else the folder's last component.
std::string renewalWorkspaceName(const std::optional<std::string>& workspaceName, const std::vector<ProjectEntry>& projects,
                                 const std::optional<std::string>& folder);

/// The avatar's letter: the first character of the first of the three texts that is not
/// blank once trimmed.
std::string renewalAvatarLetter(std::string_view accountName, std::string_view accountEmail, std::string_view workspaceName);

/// The strip across the top of the main window: the sidebar toggle, the workspace picker
/// and the breadcrumb; the command search field; the status badge, the task-panel toggle
/// and the account avatar with its menu. From 750 wide it shows the breadcrumb and the
/// badge; the search field is 180, 280 from 750 and 380 from 900.
class RenewalTitlebar final : public engine::StatelessWidget {
 public:
  static constexpr double kHeight = 48;
  static constexpr double kMenuWidth = 282;

  struct Props {
    engine::Key key{};
    bool sidebarCollapsed = false;
    std::function<void()> onToggleSidebar{};
    engine::WidgetRef workspaceMenu{};
    std::string breadcrumb{};
    std::function<void()> onSearch{};
    std::string accountName{};
    std::string accountEmail{};
    std::optional<std::string> roleLabel{};
    engine::WidgetRef connectionBadge{};
    /// The name resolved by `renewalWorkspaceName`.
    std::string workspaceName{};
    std::function<void()> onAccountSettings{};
    std::function<void()> onMembers{};
    std::function<void()> onShowShortcuts{};
    std::function<void()> onSignOut{};
    /// Not owned; the window's, so its shortcut opens the same menu.
    kit::PopoverController* accountMenu = nullptr;
    /// None leaves the toggle out.
    std::function<void()> onToggleTaskPanel{};
    bool taskPanelOpen = false;
  };
  explicit RenewalTitlebar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The search field's width for a bar `width` wide.
  static double searchWidth(double width);
  /// The title bar's picture "assets/renewal/titlebar-" + `name` + ".svg" at its fixed
  /// size: "chevron" 14 × 14, "traffic" 52 × 12, "search" 16 × 16, "role-dot" 6 × 6.
  /// Throws `ArgumentError` naming "name" for any other name.
  static engine::WidgetRef asset(std::string_view name);
  Props props;
};

/// What the command dialog's entries do; each already closes the dialog first.
struct RenewalCommandActions {
  std::function<void(const ProjectEntry&)> selectApp{};
  std::function<void(const RenewalSession&)> openSession{};
  std::function<void(RenewalDestination)> go{};
  std::function<void()> openTaskPanel{};
  std::function<void()> searchWorkspace{};
  std::function<void()> settings{};
};

/// One entry of the command dialog; no action shows it disabled.
struct RenewalCommandEntry {
  std::string label{};
  std::optional<std::string> key{};
  std::function<void()> action{};
};

/// The dialog's entries for `query` (already lower-cased): the apps whose name contains
/// it, the sessions whose title contains it, the commands whose keywords contain it, and,
/// only for an empty query, the three fixed entries.
std::vector<RenewalCommandEntry> renewalCommandEntries(std::string_view query, const std::vector<ProjectEntry>& projects,
                                                       const std::vector<RenewalSession>& sessions, bool folderOpen,
                                                       const RenewalCommandActions& actions);

/// `text` in lower case, Unicode-aware.
std::string renewalLowerCase(std::string_view text);

/// The command dialog's body: a field that takes the focus, above the entries for its text.
class RenewalCommandResults final : public engine::StatefulWidget {
 public:
  static constexpr double kWidth = 520;
  static constexpr double kHeight = 400;
  struct Props {
    engine::Key key{};
    /// Not owned; read during the build.
    const std::vector<ProjectEntry>* projects = nullptr;
    const std::vector<RenewalSession>* sessions = nullptr;
    bool folderOpen = false;
    RenewalCommandActions actions{};
  };
  explicit RenewalCommandResults(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
