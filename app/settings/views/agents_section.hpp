#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class ProcessLauncher;

/// The "코딩 에이전트" section of the settings page: one card per agent to install, check
/// and configure its command line. In the shell's look it opens on an overview of every
/// agent (two tools listed but not yet usable among them) and shows one card at a time.
/// The section loads the profiles when shown and after every save; it keeps only view
/// state. It also holds the switch that lets agents run uncontained where bubblewrap is
/// missing.
class AgentSettingsSection final : public engine::StatefulWidget {
 public:
  /// Opens an https address in the user's browser; false (or a failure) when it did not.
  using OpenAddress = std::function<awaitable<bool>(std::string address)>;

  struct Props {
    engine::Key key{};
    /// Runs the "CLI 확인" probes; must outlive the section. None disables the check.
    ProcessLauncher* launcher = nullptr;
    AgentSettingsStore store;
    bool shellLook = false;
    OpenAddress openAddress{};
  };
  explicit AgentSettingsSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  static constexpr std::string_view kSaved = "저장했어요. 새 작업부터 적용돼요.";
  static constexpr std::string_view kFailedPrefix = "완료하지 못했어요. ";
  Props props;
};

/// The list of agents in the shell's look: Claude Code and Codex with whether a probe found
/// them, then the tools not yet usable.
class AgentSettingsOverview final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CodingAgent defaultAgent = CodingAgent::codex;
    std::function<void(CodingAgent)> onOpen{};
    std::function<void(std::string)> onOpenUnavailable{};
    /// The output of each agent's last successful probe of its saved command.
    std::map<CodingAgent, std::string> probeResults{};
  };
  explicit AgentSettingsOverview(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
