#pragma once

// What the owners of the shared settings sections, navigation items, account menu and task
// cards hand them. The views that draw these fields take one record each.

#include "engine/foundation/key.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

struct TarvikAboutSectionFields {
  std::string version{};
  std::function<void()> onCheckForUpdate{};
  /// The updater's own view (progress, restart button) when an update is under way.
  engine::WidgetRef updateView{};
  std::function<void()> onOpenDocumentation{};
  std::function<void()> onShowLicences{};
  bool openingDocumentation = false;
  std::optional<std::string> error{};
};

struct TarvikAdminAccountSectionFields {
  std::string displayName{};
  std::string email{};
  std::string accountLine{};
  std::string permissionTitle{};
  std::string permissionBadge{};
  std::vector<std::string> permissionLabels{};
  std::function<void()> onSignOut{};
};

/// Hosts an agent may reach, under one heading.
struct TarvikSandboxHostGroup {
  std::string title{};
  std::vector<std::string> hosts{};
  bool operator==(const TarvikSandboxHostGroup&) const = default;
};

struct TarvikSandboxSectionFields {
  std::vector<TarvikSandboxHostGroup> hostGroups{};
  int totalHosts = 0;
  std::function<void()> onShowPolicy{};
};

/// A switch of the editor and preview section beyond the three named ones.
struct TarvikSettingsSwitch {
  std::string label{};
  bool value = false;
  std::function<void(bool)> onChanged{};
};

struct TarvikEditorPreviewSectionFields {
  std::string reflectTiming{};
  std::function<void(const std::string&)> onReflectTimingChanged{};
  bool keepLastGood = false;
  std::function<void(bool)> onKeepLastGoodChanged{};
  bool showAgentFiles = false;
  std::function<void(bool)> onShowAgentFilesChanged{};
  std::vector<TarvikSettingsSwitch> moreSwitches{};
  /// The switches take input.
  bool interactive = true;
  std::optional<std::string> hint{};
  std::optional<std::string> error{};
};

struct TarvikSidebarToggleFields {
  bool collapsed = false;
  std::function<void()> onToggle{};
};

struct TarvikNavigationCountFields {
  int count = 0;
};

struct TarvikNavigationItemFields {
  std::string label{};
  engine::WidgetRef icon{};
  bool selected = false;
  /// The sidebar is expanded (the label shows beside the icon).
  bool expanded = true;
  std::function<void()> onPressed{};
  std::optional<TarvikNavigationCountFields> count{};
};

enum class TarvikNavigationGlyph { folderClosed, globe, house, kanban, link, settings, terminal, users, waypoints, zap };

struct TarvikNavigationIconFields {
  TarvikNavigationGlyph glyph = TarvikNavigationGlyph::house;
};

struct TarvikNavigationSectionFields {
  std::string title{};
  bool divider = false;
};

struct TarvikAccountHeaderFields {
  std::string name{};
  std::string secondLine{};
  double width = 0;
};

struct TarvikAccountMenuItemFields {
  std::string label{};
  std::function<void()> onPressed{};
  bool danger = false;
};

struct TarvikKanbanCardFields {
  /// The state of the task as the board names it.
  std::string state{};
  std::string title{};
  std::string detail{};
  std::function<void()> onOpen{};
  std::function<void()> onMenu{};
  engine::Key cardKey{};
  engine::Key menuKey{};
  /// The agent's logo and name row.
  engine::WidgetRef agentRow{};
  std::string agentLabel{};
  /// The task this one continues or was split from.
  std::optional<std::string> relatedTaskTitle{};
};

enum class TarvikStatusTone { neutral, info, success, warning, danger };

struct TarvikTaskListRowFields {
  std::string title{};
  std::string detail{};
  std::string state{};
  engine::WidgetRef agentLogo{};
  TarvikStatusTone statusTone = TarvikStatusTone::neutral;
  std::function<void()> onOpen{};
  engine::Key rowKey{};
};

struct TarvikAiUsageCardFields {
  /// Share of the budget used, in percent; none without a budget.
  std::optional<int> usagePercent{};
  /// The same share as 0..1 for the bar.
  double usageFraction = 0;
  std::string caption{};
  std::function<void()> onOpen{};
};

}  // namespace tarvik::views
