#pragma once

#include "app/agent_team/team_verification_check.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class AgentTeamFeature;
class TeamVerificationController;

/// The workbench's verification tab: pick a finished agent task of the open project, run
/// its self-verification and read the results of the latest attempt. It owns no data;
/// everything shown comes from the verification controller, which it opens through the
/// feature on its first build and again whenever it is given another feature.
class TeamVerificationPane final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    AgentTeamFeature* feature = nullptr;
    /// The open project folder; none when no folder is open.
    std::optional<std::string> folder{};
    /// Opens the controller in place of `feature`'s `openChecks`.
    std::function<awaitable<TeamVerificationController*>()> openChecks{};
  };
  explicit TeamVerificationPane(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// One result line: "<check label> · <state>", then the skipped and the reason part.
  static std::string resultText(const TeamCheckResult& result);

  Props props;
};

}  // namespace tarvik
