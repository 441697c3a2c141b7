#pragma once

#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_catalog.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The "터미널" section of the settings page: the scrollback and shell choices, saved one at a
/// time; a refused write puts the old values back.
class TerminalSection final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TerminalSettingsStore store;
    /// The shell of the open workspace's profile; none when no profile was loaded.
    std::optional<std::string> workspaceShellId{};
    std::optional<std::string> profileError{};
    /// The shells offered; none: this computer's catalogue.
    std::optional<std::vector<TerminalShellOption>> options{};
  };
  explicit TerminalSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  static constexpr std::string_view kShellMissing = "고른 셸이 이 컴퓨터에 없어요. 다른 셸을 골라 주세요.";
  static constexpr std::string_view kReopenNotice = "셸 변경은 작업 공간을 다시 열면 적용돼요.";
  Props props;
};

}  // namespace tarvik
