#include "app/agent_team/agent_team_session_cards.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/agent_team_task_actions.hpp"
#include "app/agent_team/agent_team_terminal_page.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/settings/agent_label.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <filesystem>

namespace tarvik {

std::string_view agentTeamSessionStatus(TeamTaskStatus status) { return teamTaskStatusLabel(status); }

RenewalSession agentTeamSession(engine::BuildContext& context, AgentTeamController& controller,
                                const TeamRunSnapshot& run, const TeamTaskSnapshot& task) {
  std::string projectName = std::filesystem::path(run.repositoryPath).filename().string();
  if (projectName.empty()) projectName = std::filesystem::path(run.repositoryPath).parent_path().filename().string();
  auto* element = &context;
  auto* owner = &controller;
  const CodingAgent agent = task.spec.provider;
  return RenewalSession{
      .id = "agent-team/" + run.id + "/" + task.id,
      .projectPath = run.repositoryPath,
      .projectName = std::move(projectName),
      .title = task.spec.title,
      .status = std::string(agentTeamSessionStatus(task.status)),
      .onOpen =
          [element, owner, runId = run.id, taskId = task.id] {
            if (!element->mounted()) return;
            // The root navigator shows the terminal and outlives the card.
            if (auto* navigator = engine::Navigator::maybeOf(*element, true)) {
              navigator->start(showAgentTeamTerminal(*element, *owner, runId, taskId));
            }
          },
      .agentLabel = CodingAgentLabel({.agent = agent}),
      .agentName = std::string(codingAgentLabel(agent)),
      .agentLogo = CodingAgentLogo({.agent = agent, .size = 18}),
      .detail = task.error ? task.error : task.branch,
      .isAgentTeamTask = true,
      .worktreePath = task.worktreePath,
      .branch = task.branch,
      .menuActions = [owner, runId = run.id, task](engine::BuildContext& menuContext) {
        return agentTeamTaskActions(menuContext, *owner, runId, task);
      }};
}

std::vector<RenewalSession> agentTeamSessions(engine::BuildContext& context, AgentTeamController& controller) {
  std::vector<RenewalSession> cards;
  for (const auto& run : controller.runs()) {
    for (const auto& task : run.tasks) cards.push_back(agentTeamSession(context, controller, run, task));
  }
  return cards;
}

namespace {

class AgentTeamSessionsState final : public engine::State<AgentTeamSessions> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.agent_team.sessions");
    open();
  }
  void didUpdateWidget(const AgentTeamSessions& old) override {
    if (old.props.feature != widget().props.feature) open();
  }
  void dispose() override {
    weak_.invalidate();
    listener_ = {};
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return RenewalTaskHost({.child = engine::Builder({.builder = [this](engine::BuildContext& inner) {
                              std::vector<RenewalSession> cards;
                              if (controller_ != nullptr) cards = agentTeamSessions(inner, *controller_);
                              return widget().props.builder ? widget().props.builder(inner, std::move(cards))
                                                            : engine::SizedBox::shrink();
                            }})});
  }

 private:
  void open() {
    controller_ = nullptr;
    listener_ = {};
    auto* feature = widget().props.feature;
    if (feature == nullptr) return;
    const int generation = ++generation_;
    tasks_->spawn([](platform::WeakPtr<AgentTeamSessionsState> alive, AgentTeamFeature* feature,
                     int generation) -> awaitable<void> {
      AgentTeamController* controller = nullptr;
      try {
        controller = co_await feature->open();
      } catch (const std::exception&) {
        controller = nullptr;
      }
      if (!alive || !alive->mounted() || alive->generation_ != generation || controller == nullptr) co_return;
      alive->setState([&] {
        alive->controller_ = controller;
        alive->listener_ = controller->addListener([weak = alive->weak_.weak()] {
          if (weak && weak->mounted()) weak->setState();
        });
      });
    }(weak_.weak(), feature, generation));
  }

  AgentTeamController* controller_ = nullptr;
  engine::Subscription listener_{};
  int generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentTeamSessionsState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> AgentTeamSessions::createState() const {
  return std::make_unique<AgentTeamSessionsState>();
}

}  // namespace tarvik
