#pragma once

#include "app/cloud/customer_records.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/settings/views/about_section.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/shell/workbench_updates.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

class DesktopNotifications;
class ProcessLauncher;
class WorkspaceTrustStore;

/// The settings sections the development environment brings: the admin's account, the
/// agents, the sandbox and the repository trust.
struct AdeSettingsViews {
  engine::WidgetRef account{};
  engine::WidgetRef agents{};
  engine::WidgetRef sandbox{};
  engine::WidgetRef trust{};
};

struct AdeSettingsInputs {
  CustomerAccount account{};
  /// The account was restored without the server.
  bool offline = false;
  std::function<void()> signOut{};
  /// Every pointer must outlive the views.
  platform::PreferencesStore* preferences = nullptr;
  ProcessLauncher* launcher = nullptr;
  const WorkspaceTrustStore* trust = nullptr;
  /// Opens the agents' installation guides in the browser.
  AboutSection::OpenAddress openAddress{};
};

/// The admin account section of the settings: who is signed in, where that was confirmed,
/// what the role may do, and sign-out.
engine::WidgetRef adeAccountSection(const CustomerAccount& account, bool offline, std::function<void()> signOut);

AdeSettingsViews adeSettingsViews(const AdeSettingsInputs& inputs);

/// The main window's breadcrumb for a settings section: "설정 / " and the section's name.
std::string adeSettingsTitle(SettingsSection section);

/// What the main window's settings page shows beyond the section views.
struct AdeSettingsPageInputs {
  AdeSettingsViews views{};
  /// Must outlive the page, as must `preferences`.
  DesktopNotifications* notifications = nullptr;
  platform::PreferencesStore* preferences = nullptr;
  WorkbenchUpdates updates{};
  /// The open folder's shell id and its profile's error.
  std::optional<std::string> workspaceShellId{};
  std::optional<std::string> shellProfileError{};
  std::function<void()> onPreviewChanged{};
  std::function<void()> onManageUpdate{};
  /// Opens the documentation in the browser.
  AboutSection::OpenAddress openAddress{};
};

/// The settings as a page of the main window: opened on the account section, without its
/// own header, closed by the window, reporting the breadcrumb of every section chosen.
engine::WidgetRef adeSettingsPage(AdeSettingsPageInputs inputs, const RenewalAccountPageArgs& args);

}  // namespace tarvik
