#pragma once

#include "app/settings/preview_settings_store.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/views/settings_section.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DesktopNotifications;

/// The settings screen: the navigation of the eight sections beside (720 px and wider) or
/// above the selected section's view. It keeps only the selected section; each section reads
/// and writes its own store and is made afresh whenever it is selected.
///
/// With the header it is the workbench's full screen (a back button); without it, the main
/// window shell's destination in the shell's dark look, where the trust entry moves to the
/// end and each change of section is reported for the breadcrumb.
class SettingsPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The back button's action.
    std::function<void()> closeOverride{};
    SettingsSection initialSection = SettingsSection::agents;
    bool showHeader = true;
    std::function<void(SettingsSection)> onSectionChanged{};
    /// Must outlive the page.
    DesktopNotifications* notifications = nullptr;
    std::optional<PreviewSettingsStore> previewStore{};
    std::function<void()> onPreviewChanged{};
    std::optional<TerminalSettingsStore> terminalStore{};
    /// The open workspace's shell id and its profile's error text.
    std::optional<std::string> workspaceShellId{};
    std::optional<std::string> shellProfileError{};
    /// Views the host builds: the account section, the about section (its `AboutSection`
    /// wrapped with the update service) and the agents, sandbox and trust sections.
    engine::WidgetRef accountView{};
    engine::WidgetRef aboutView{};
    engine::WidgetRef agentsView{};
    engine::WidgetRef sandboxView{};
    engine::WidgetRef trustView{};
  };
  explicit SettingsPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The body puts the navigation in a side column from this width on.
  static constexpr double kSideNavigationFrom = 720;
  /// The sections in navigation order: in the shell's look the trust entry comes last.
  static std::vector<SettingsSection> navigationOrder(bool shellLook);
  /// What a navigation entry reads.
  static std::string_view navigationLabel(SettingsSection section, bool shellLook);
  Props props;
};

}  // namespace tarvik
