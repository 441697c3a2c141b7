#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

class StoreScreenshotsSetup;

/// The address of Claude Code's setup guide that "Claude Code 설치 안내" opens.
inline constexpr std::string_view kClaudeCodeSetupGuide = "https://docs.anthropic.com/en/docs/claude-code/setup";

/// Step ①: whether Claude Code, its two plug-ins and the Figma sign-in are ready, the
/// buttons that fix what is missing, the install log and the sign-in terminal. Holds no
/// state of its own.
class StoreScreenshotsSetupCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    StoreScreenshotsSetup* setup = nullptr;
    std::string workspacePath;
    /// Opens the agent settings; the button is disabled without one.
    std::function<void()> openAgentSettings{};
    std::function<void(std::string)> openExternally{};
  };
  explicit StoreScreenshotsSetupCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
