#include "app/agent_team/agent_team_loader.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_team_page.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/settings/agent_cli_probe.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/settings/trust_store.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

namespace {

std::string loaderFailureText(const std::exception& error) {
  if (const auto* state = dynamic_cast<const platform::StateError*>(&error)) return state->message();
  return error.what();
}

class AgentTeamLoaderState final : public engine::State<AgentTeamLoader> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.agent_team.loader");
    open();
  }
  void didUpdateWidget(const AgentTeamLoader& old) override {
    if (old.props.feature != widget().props.feature) open();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    if (controller_ != nullptr) {
      return AgentTeamPage({.controller = controller_,
                            .projectPath = p.projectPath,
                            .onOpenWorktree = p.onOpenWorktree,
                            .onChooseProject = p.onChooseProject,
                            .onAgentSettings = p.onAgentSettings,
                            .onShowEvidence = p.onShowEvidence,
                            .settingsStore = p.settingsStore,
                            .checkAgent = probe(),
                            .confirmTrust = trust()});
    }
    if (failure_) {
      return engine::Center({.child = renewalText(std::string(AgentTeamLoader::kFailedPrefix) + *failure_,
                                                  {.color = engine::Color(0xFFF04452),
                                                   .key = engine::ValueKey(std::string("team.loader.error")),
                                                   .maxLines = 6,
                                                   .textAlign = engine::TextAlign::center})});
    }
    return engine::Center({.child = renewalText(std::string(AgentTeamLoader::kLoading),
                                                {.color = RenewalTokens::secondaryText,
                                                 .key = engine::ValueKey(std::string("team.loader.loading"))})});
  }

 private:
  void open() {
    controller_ = nullptr;
    failure_.reset();
    auto* feature = widget().props.feature;
    if (feature == nullptr) return;
    const int generation = ++generation_;
    tasks_->spawn([](platform::WeakPtr<AgentTeamLoaderState> alive, AgentTeamFeature* feature,
                     int generation) -> awaitable<void> {
      AgentTeamController* controller = nullptr;
      std::optional<std::string> failure;
      try {
        controller = co_await feature->open();
      } catch (const std::exception& error) {
        failure = loaderFailureText(error);
      }
      if (!alive || !alive->mounted() || alive->generation_ != generation) co_return;
      alive->setState([&] {
        alive->controller_ = controller;
        alive->failure_ = std::move(failure);
      });
    }(weak_.weak(), feature, generation));
  }

  AgentTeamPage::CheckAgent probe() const {
    return [controller = controller_](AgentLaunchProfile profile) -> awaitable<void> {
      auto launcher = controller->executor().processLauncher();
      if (!launcher) throw platform::StateError("NO_LAUNCHER", "에이전트를 확인할 실행기가 없습니다.");
      co_await AgentCliProbe(*launcher).check(std::move(profile));
    };
  }

  AgentTeamPage::ConfirmTrust trust() {
    return [alive = weak_.weak(), store = widget().props.trustStore](
               std::string path, std::set<CodingAgent> agents) -> awaitable<std::optional<WorkspaceTrust>> {
      if (!alive || !alive->mounted()) co_return std::nullopt;
      if (store == nullptr) co_return WorkspaceTrust::untrusted;
      std::optional<std::string> note;
      if (agents.contains(CodingAgent::opencode)) note = std::string(AgentTeamLoader::kOpenCodeTrustNote);
      // The question is asked with the dialog's options built beforehand: a braced options
      // temporary inside the awaited call is destroyed twice by this compiler.
      AskTrust ask = [alive](TrustQuestion question) -> awaitable<std::optional<WorkspaceTrust>> {
        if (!alive || !alive->mounted()) co_return std::nullopt;
        WorkspaceTrustDialogOptions options;
        options.restrictedNote = std::move(question.restrictedNote);
        auto answer = co_await showWorkspaceTrustDialog(alive->context(), std::move(question.path),
                                                        std::move(question.remote), std::move(options));
        co_return answer;
      };
      auto answer = co_await confirmWorkspaceTrust(*store, std::move(path), TrustReason::agentRun, std::move(note),
                                                   std::move(ask));
      co_return answer;
    };
  }

  AgentTeamController* controller_ = nullptr;
  std::optional<std::string> failure_{};
  int generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentTeamLoaderState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> AgentTeamLoader::createState() const {
  return std::make_unique<AgentTeamLoaderState>();
}

}  // namespace tarvik
