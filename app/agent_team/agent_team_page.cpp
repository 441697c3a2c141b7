#include "app/agent_team/agent_team_page.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_session_cards.hpp"
#include "app/agent_team/agent_team_task_actions.hpp"
#include "app/agent_team/agent_team_terminal_page.hpp"
#include "app/agent_team/team_blocked_hosts_panel.hpp"
#include "app/agent_team/team_network_switches.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/text_area.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_session_menu.hpp"
#include "app/settings/agent_label.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/process/child_process.hpp"

#include <algorithm>
#include <map>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kPageRed{0xFFF04452};
constexpr engine::Color kPageGreen{0xFF14C37E};
constexpr engine::Color kPageGrey{0xFFB1B5BA};
constexpr engine::Color kPagePath{0xFF90959B};
constexpr engine::Color kTaskCardSurface{0xFF14171B};
constexpr int kMaxDrafts = 8;

std::string pageTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string_view providerLabel(CodingAgent agent) {
  switch (agent) {
    case CodingAgent::codex:
      return "Codex";
    case CodingAgent::claude:
      return "Claude Code";
    case CodingAgent::opencode:
      return "OpenCode";
  }
  return "?";
}

struct TeamDraft {
  int id = 0;
  std::unique_ptr<engine::TextEditingController> title = std::make_unique<engine::TextEditingController>();
  std::unique_ptr<engine::TextEditingController> prompt = std::make_unique<engine::TextEditingController>();
  CodingAgent provider = CodingAgent::codex;
  bool allowBuildNetwork = false;
  bool allowLoginNetwork = false;
};

/// What the page itself holds: the drafts, the user's choices and the page's asynchronous
/// steps. Every change goes through `change`, which does nothing once the page is gone, so
/// late completions of its asynchronous steps change nothing; `dispose` cancels them.
class TeamPresentation final : public engine::ChangeNotifier {
 public:
  TeamPresentation() { drafts.push_back(TeamDraft{.id = 0}); }

  void change(const std::function<void(TeamPresentation&)>& mutation) {
    if (!active) return;
    mutation(*this);
    notifyListeners();
  }
  void start(awaitable<void> task) {
    if (active && tasks) tasks->spawn(std::move(task));
  }
  void dispose() override {
    active = false;
    tasks.reset();
    drafts.clear();
    engine::ChangeNotifier::dispose();
  }

  std::optional<platform::TaskSet> tasks;
  bool active = true;
  std::vector<TeamDraft> drafts;
  int nextDraftId = 1;
  int concurrency = 2;
  bool withKnowledge = true;
  bool starting = false;
  std::optional<std::string> error{};
  std::optional<std::string> notice{};
  std::optional<AgentProfiles> profiles{};
  bool profilesLoaded = false;
  CodingAgent newDraftAgent = CodingAgent::codex;
};

bool anyEnabled(const AgentProfiles& profiles) {
  return std::any_of(profiles.begin(), profiles.end(), [](const auto& entry) { return entry.second.enabled; });
}

awaitable<void> loadTeamProfiles(std::shared_ptr<TeamPresentation> presentation, AgentSettingsStore store) {
  AgentProfiles profiles;
  CodingAgent fallback = CodingAgent::codex;
  std::optional<std::string> failure;
  try {
    profiles = co_await store.load();
    fallback = co_await store.defaultAgent();
  } catch (const std::exception& error) {
    failure = agentTeamFailureText(error);
  }
  if (!presentation->active) co_return;
  if (failure) {
    presentation->change([&](TeamPresentation& p) {
      p.profilesLoaded = false;
      p.error = "에이전트 설정을 불러오지 못했어요. " + *failure;
    });
    co_return;
  }
  presentation->change([&](TeamPresentation& p) {
    CodingAgent agent = fallback;
    const auto held = profiles.find(agent);
    if (held != profiles.end() && !held->second.enabled) {
      for (const CodingAgent candidate : kCodingAgents) {
        const auto it = profiles.find(candidate);
        if (it != profiles.end() && it->second.enabled) {
          agent = candidate;
          break;
        }
      }
    }
    p.profiles = std::move(profiles);
    p.newDraftAgent = agent;
    if (!p.profilesLoaded) {
      for (auto& draft : p.drafts) draft.provider = agent;
    }
    p.profilesLoaded = true;
    p.error.reset();
  });
}

struct TeamStartInputs {
  AgentTeamController* controller = nullptr;
  std::string projectPath;
  std::optional<AgentSettingsStore> store;
  AgentTeamPage::CheckAgent checkAgent;
  AgentTeamPage::ConfirmTrust confirmTrust;
};

awaitable<void> startTeamRun(std::shared_ptr<TeamPresentation> presentation, TeamStartInputs inputs) {
  struct DraftCopy {
    std::string title, prompt;
    CodingAgent provider;
    bool build, login;
  };
  std::vector<DraftCopy> drafts;
  for (const auto& draft : presentation->drafts) {
    drafts.push_back({pageTrimmed(draft.title->text()), pageTrimmed(draft.prompt->text()), draft.provider,
                      draft.allowBuildNetwork, draft.allowLoginNetwork});
  }
  const int concurrency = presentation->concurrency;
  const bool withKnowledge = presentation->withKnowledge;
  std::optional<std::string> failure;
  std::optional<WorkspaceTrust> trust;
  bool cancelled = false;
  try {
    std::optional<AgentProfiles> profiles;
    if (inputs.store) profiles = co_await inputs.store->load();
    if (!profiles) profiles = presentation->profiles;
    auto profileOf = [&](CodingAgent agent) {
      if (profiles) {
        const auto it = profiles->find(agent);
        if (it != profiles->end()) return it->second;
      }
      return AgentLaunchProfile{.agent = agent, .enabled = true};
    };
    std::vector<CodingAgent> distinct;
    for (const auto& draft : drafts) {
      if (std::find(distinct.begin(), distinct.end(), draft.provider) == distinct.end()) distinct.push_back(draft.provider);
    }
    for (const CodingAgent agent : distinct) {
      AgentLaunchProfile profile = profileOf(agent);
      if (!profile.enabled) {
        throw platform::StateError(std::string(codingAgentLabel(agent)) +
                                   "가 설정에서 숨겨져 있어요. 다른 에이전트를 선택해 주세요.");
      }
      if (inputs.checkAgent) {
        try {
          co_await inputs.checkAgent(std::move(profile));
        } catch (const platform::ProgramNotFound& missing) {
          throw platform::StateError(agentProgramMissingText(agent, missing.program()));
        }
      }
    }
    if (inputs.confirmTrust) {
      trust = co_await inputs.confirmTrust(inputs.projectPath, std::set<CodingAgent>(distinct.begin(), distinct.end()));
    }
    if (!trust) {
      cancelled = true;
    } else {
      std::vector<TeamTaskSpec> specs;
      for (const auto& draft : drafts) {
        specs.push_back(TeamTaskSpec{.title = draft.title,
                                     .prompt = draft.prompt,
                                     .provider = draft.provider,
                                     .launchProfile = profileOf(draft.provider),
                                     .interactive = true,
                                     .allowBuildNetwork = draft.build,
                                     .allowLoginNetwork = draft.login});
      }
      // The run starts to its end even when the page goes meanwhile.
      co_await platform::runUncancellable(
          inputs.controller->startRun(concurrency, inputs.projectPath, std::move(specs), withKnowledge));
    }
  } catch (const std::exception& error) {
    failure = "팀 실행을 시작하지 못했습니다. " + agentTeamFailureText(error);
  }
  presentation->change([&](TeamPresentation& p) {
    if (failure) {
      p.error = std::move(failure);
    } else if (!cancelled && trust == WorkspaceTrust::untrusted) {
      p.notice = "이 저장소를 신뢰하지 않아 제한 모드(읽기 전용)로 실행해요. 설정 › 저장소 신뢰에서 신뢰할 수 있어요.";
    }
    p.starting = false;
  });
}

awaitable<void> cancelTeamWork(std::shared_ptr<TeamPresentation> presentation, std::function<awaitable<void>()> action) {
  std::optional<std::string> failure;
  try {
    co_await platform::runUncancellable(action());
  } catch (const std::exception& error) {
    failure = "취소하지 못했습니다. " + agentTeamFailureText(error);
  }
  if (failure) presentation->change([&](TeamPresentation& p) { p.error = std::move(failure); });
}

WidgetRef pageLine(std::string text, engine::Color color, engine::Key key = {}, double size = 13) {
  return renewalText(std::move(text), {.color = color, .key = std::move(key), .maxLines = std::nullopt, .size = size});
}

WidgetRef pageKey(const std::string& key, WidgetRef child) {
  return engine::KeyedSubtree({.key = engine::ValueKey(key), .child = std::move(child)});
}

/// The page's outward callbacks, read when they are called: task cards built once keep
/// working when the page is given new callbacks.
struct TeamPageCallbacks {
  std::function<void(const std::string&)> onOpenWorktree{};
  std::function<void()> onAgentSettings{};
  std::function<void(std::shared_ptr<const KnowledgeTrace>)> onShowEvidence{};

  void take(const AgentTeamPage::Props& p) {
    onOpenWorktree = p.onOpenWorktree;
    onAgentSettings = p.onAgentSettings;
    onShowEvidence = p.onShowEvidence;
  }
  /// Which callbacks are set: a card that was built with others is built again.
  int presence() const { return (onOpenWorktree ? 1 : 0) | (onAgentSettings ? 2 : 0) | (onShowEvidence ? 4 : 0); }
};

/// A task card as last built, with everything it was built from. A page rebuilt while
/// only some tasks changed hands the others' cards back unchanged, so that their
/// subtrees are neither rebuilt nor laid out again.
struct TeamCachedCard {
  std::string runId;
  std::string repositoryPath;
  TeamTaskSnapshot task;
  int callbacks = 0;
  WidgetRef card;
};

class AgentTeamPageState final : public engine::State<AgentTeamPage> {
 public:
  void initState() override {
    callbacks_->take(widget().props);
    presentation_ = std::make_shared<TeamPresentation>();
    presentation_->tasks.emplace(context().binding().loop().executor(), "tarvik.agent_team.page");
    presentationListener_ = presentation_->addListener([this] {
      if (mounted()) setState();
    });
    revisionListener_ = AgentSettingsStore::revision().addListener([this] {
      if (mounted()) loadProfiles();
    });
    listenController();
    loadProfiles();
  }
  void didUpdateWidget(const AgentTeamPage& old) override {
    callbacks_->take(widget().props);
    if (old.props.controller != widget().props.controller) {
      cards_.clear();
      listenController();
    }
  }
  void dispose() override {
    *callbacks_ = {};
    cards_.clear();
    controllerListener_ = {};
    revisionListener_ = {};
    presentationListener_ = {};
    presentation_->dispose();
  }

  WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext& context,
                                                    const engine::BoxConstraints& constraints) -> WidgetRef {
      return page(context, constraints.maxWidth >= AgentTeamPage::kWideLayout);
    }});
  }

 private:
  WidgetRef page(engine::BuildContext& context, bool wide) {
    const auto& p = widget().props;
    auto& state = *presentation_;
    WidgetList rows;
    rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                .spacing = 12,
                                .children = {engine::Expanded({.child = renewalText("멀티에이전트",
                                                                                   {.maxLines = 1,
                                                                                    .size = 24,
                                                                                    .weight = engine::FontWeight::w700})}),
                                             renewalButton("작업 이력", historyOpener(nullptr),
                                                           {.height = 36, .key = engine::ValueKey(std::string("team.history.open"))})}}));
    if (const auto& warning = p.controller->historyWarning()) {
      rows.push_back(pageLine("이력: " + *warning, kPageRed, engine::ValueKey(std::string("team.historyWarning"))));
    }
    rows.push_back(pageLine("프로젝트를 선택하고, 원하는 에이전트를 새 워크트리에서 실행하세요.", kPageGrey));
    rows.push_back(projectPanel());
    if (state.profiles && !anyEnabled(*state.profiles)) {
      rows.push_back(pageLine("실행 목록에 표시할 에이전트가 없어요. 에이전트 설치·설정에서 표시를 켜 주세요.", kPageGrey,
                              engine::ValueKey(std::string("team.noAgents"))));
    }
    if (const auto& persist = p.controller->persistError()) {
      rows.push_back(pageLine(*persist, kPageRed, engine::ValueKey(std::string("team.persistError"))));
    }
    if (state.error) rows.push_back(pageLine(*state.error, kPageRed, engine::ValueKey(std::string("team.error"))));
    if (state.notice) rows.push_back(pageLine(*state.notice, kPageGreen, engine::ValueKey(std::string("team.notice"))));
    if (wide) {
      rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 20,
                                  .children = {engine::Expanded({.child = composer()}),
                                               engine::Expanded({.child = runList(context)})}}));
    } else {
      rows.push_back(composer());
      rows.push_back(runList(context));
    }
    return engine::SingleChildScrollView(
        {.key = engine::ValueKey(std::string("team.page")),
         .child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 12,
                                                            .children = std::move(rows)})})});
  }

  void listenController() {
    controllerListener_ = {};
    if (auto* controller = widget().props.controller) {
      controllerListener_ = controller->addListener([this] {
        if (mounted()) setState();
      });
    }
  }

  void loadProfiles() {
    if (!widget().props.settingsStore) return;
    presentation_->start(loadTeamProfiles(presentation_, *widget().props.settingsStore));
  }

  std::function<void()> historyOpener(const TeamTaskSnapshot*) {
    if (!agentTeamHistoryOpener()) return {};
    return [this] {
      if (agentTeamHistoryOpener()) agentTeamHistoryOpener()(context(), *widget().props.controller, std::nullopt, std::nullopt);
    };
  }

  void start() {
    const auto& p = widget().props;
    auto& state = *presentation_;
    if (!p.projectPath || state.starting) return;
    for (const auto& draft : state.drafts) {
      if (pageTrimmed(draft.title->text()).empty() || pageTrimmed(draft.prompt->text()).empty()) {
        state.change([](TeamPresentation& s) { s.error = "모든 작업의 이름과 지시 내용을 입력해 주세요."; });
        return;
      }
    }
    state.change([](TeamPresentation& s) {
      s.starting = true;
      s.error.reset();
      s.notice.reset();
    });
    presentation_->start(startTeamRun(
        presentation_, TeamStartInputs{.controller = p.controller,
                                       .projectPath = *p.projectPath,
                                       .store = p.settingsStore,
                                       .checkAgent = p.checkAgent,
                                       .confirmTrust = p.confirmTrust}));
  }

  bool canStart() const {
    const auto& p = widget().props;
    const auto& state = *presentation_;
    return p.projectPath && !state.starting && !p.controller->busy() && state.profilesLoaded &&
           (!state.profiles || anyEnabled(*state.profiles));
  }

  WidgetRef projectPanel() {
    const auto& p = widget().props;
    const bool starting = presentation_->starting;
    WidgetList rows{
        renewalText("1 · 프로젝트", {.color = kPageGrey, .maxLines = 1, .size = 13, .weight = engine::FontWeight::w600}),
        renewalText(p.projectPath.value_or("프로젝트를 먼저 열어 주세요."),
                    {.color = p.projectPath ? kPagePath : kPageGrey,
                     .key = engine::ValueKey(std::string("team.projectPath")),
                     .size = 14}),
        pageLine("현재 커밋(HEAD)에서 작업마다 별도 브랜치와 워크트리를 만들어요. 커밋하지 않은 변경은 먼저 커밋하거나 보관해 "
                 "주세요.",
                 kPageGrey, {}, 12),
        engine::Wrap({.spacing = 8,
                      .runSpacing = 8,
                      .children = {renewalButton(p.projectPath ? "프로젝트 변경" : "프로젝트 선택",
                                                 starting ? std::function<void()>{} : p.onChooseProject,
                                                 {.height = 36, .key = engine::ValueKey(std::string("team.chooseProject"))}),
                                   renewalButton("에이전트 설치·설정", p.onAgentSettings,
                                                 {.height = 36,
                                                  .key = engine::ValueKey(std::string("team.settings")),
                                                  .quiet = true})}})};
    return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                        .spacing = 8,
                                        .children = std::move(rows)}),
                        {.padding = engine::EdgeInsets::all(20)});
  }

  WidgetRef choiceButton(std::string key, std::string label, bool chosen, std::function<void()> onPressed) {
    return renewalButton(std::move(label), presentation_->starting ? std::function<void()>{} : std::move(onPressed),
                         {.height = 32, .key = engine::ValueKey(std::move(key)), .primary = chosen, .quiet = !chosen});
  }

  WidgetRef composer() {
    auto& state = *presentation_;
    const auto presentation = presentation_;
    WidgetList rows;
    rows.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 8,
         .children = {renewalText("2 · 에이전트와 작업", {.maxLines = 1, .size = 16, .weight = engine::FontWeight::w600}),
                      pageKey("team.draftCount", renewalTag(std::to_string(state.drafts.size()) + "/8 작업"))}}));
    for (std::size_t i = 0; i < state.drafts.size(); ++i) rows.push_back(draftCard(i));
    const bool canAdd = static_cast<int>(state.drafts.size()) < kMaxDrafts && !state.starting;
    rows.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = renewalButton("작업 추가",
                                canAdd ? std::function<void()>([presentation] {
                                  presentation->change([](TeamPresentation& s) {
                                    if (static_cast<int>(s.drafts.size()) >= kMaxDrafts) return;
                                    s.drafts.push_back(TeamDraft{.id = s.nextDraftId++, .provider = s.newDraftAgent});
                                  });
                                })
                                       : std::function<void()>{},
                                {.height = 36, .key = engine::ValueKey(std::string("team.add"))})}));
    WidgetList parallel{renewalText("동시 실행", {.color = kPageGrey, .maxLines = 1, .size = 13})};
    for (int n = 1; n <= 4; ++n) {
      parallel.push_back(choiceButton("team.parallel." + std::to_string(n), std::to_string(n), state.concurrency == n,
                                      [presentation, n] {
                                        presentation->change([n](TeamPresentation& s) { s.concurrency = n; });
                                      }));
    }
    rows.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                 .children = std::move(parallel)}));
    WidgetList knowledge{renewalText("지식 근거", {.color = kPageGrey, .maxLines = 1, .size = 13})};
    for (const bool on : {true, false}) {
      knowledge.push_back(choiceButton(std::string("team.knowledge.") + (on ? "true" : "false"), on ? "싣기" : "빼기",
                                       state.withKnowledge == on, [presentation, on] {
                                         presentation->change([on](TeamPresentation& s) { s.withKnowledge = on; });
                                       }));
    }
    rows.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                 .children = std::move(knowledge)}));
    rows.push_back(pageLine(state.withKnowledge
                                ? "프로젝트 지식 그래프에서 작업 지시로 찾은 근거(파일·줄)를 프롬프트 앞에 실어요. 결과에서 「근거 "
                                  "보기」로 무엇을 보냈는지 확인할 수 있어요."
                                : "작업 지시만 그대로 보내요.",
                            kPageGrey, engine::ValueKey(std::string("team.knowledgeNote")), 12));
    rows.push_back(renewalButton(state.starting ? "CLI 확인·워크트리 준비 중…" : "워크트리 생성 및 실행",
                                 canStart() ? std::function<void()>([this] { start(); }) : std::function<void()>{},
                                 {.height = 44, .key = engine::ValueKey(std::string("team.start")), .primary = true}));
    return engine::Column({.key = engine::ValueKey(std::string("team.composer")),
                           .mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 12,
                           .children = std::move(rows)});
  }

  WidgetRef draftCard(std::size_t index) {
    auto& state = *presentation_;
    const auto presentation = presentation_;
    TeamDraft& draft = state.drafts[index];
    const int id = draft.id;
    const std::string idText = std::to_string(id);
    const bool starting = state.starting;
    const bool canDelete = state.drafts.size() >= 2 && !starting;
    auto mutateDraft = [presentation, id](std::function<void(TeamDraft&)> fn) {
      presentation->change([&](TeamPresentation& s) {
        for (auto& d : s.drafts) {
          if (d.id == id) fn(d);
        }
      });
    };
    WidgetList rows;
    rows.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .children = {engine::Expanded({.child = renewalText("작업 " + std::to_string(index + 1),
                                                             {.key = engine::ValueKey("team.draft.header." + idText),
                                                              .maxLines = 1,
                                                              .size = 14,
                                                              .weight = engine::FontWeight::w600})}),
                      renewalButton("삭제",
                                    canDelete ? std::function<void()>([presentation, id] {
                                      presentation->change([id](TeamPresentation& s) {
                                        if (s.drafts.size() < 2) return;
                                        std::erase_if(s.drafts, [id](const TeamDraft& d) { return d.id == id; });
                                      });
                                    })
                                              : std::function<void()>{},
                                    {.height = 30, .key = engine::ValueKey("team.delete." + idText), .quiet = true})}}));
    rows.push_back(kit::TextField({.key = engine::ValueKey("team.title." + idText),
                                   .controller = draft.title.get(),
                                   .enabled = !starting,
                                   .maxLength = 120,
                                   .hintText = std::string("작업 이름")}));
    rows.push_back(kit::TextArea({.key = engine::ValueKey("team.prompt." + idText),
                                  .maxLength = 12000,
                                  .hintText = "담당 범위와 기대 결과를 구체적으로 적어 주세요.",
                                  .lines = 3,
                                  .controller = draft.prompt.get()}));
    WidgetList providers;
    for (const CodingAgent agent : kCodingAgents) {
      if (state.profiles) {
        const auto it = state.profiles->find(agent);
        if (it != state.profiles->end() && !it->second.enabled) continue;
      }
      const bool current = draft.provider == agent;
      providers.push_back(kit::Button(
          {.key = engine::ValueKey("team.provider." + idText + "." + std::string(codingAgentName(agent))),
           .child = engine::Text((current ? "✓ " : "") + std::string(providerLabel(agent))),
           .leading = CodingAgentLogo({.agent = agent, .size = 20}),
           .onPressed = starting ? std::function<void()>{}
                                 : std::function<void()>([mutateDraft, agent] {
                                     mutateDraft([agent](TeamDraft& d) { d.provider = agent; });
                                   }),
           .enabled = !starting,
           .variant = current ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
           .size = CoreComponentSize::sm}));
    }
    rows.push_back(engine::Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(providers)}));
    if (state.profiles) {
      const auto it = state.profiles->find(draft.provider);
      if (it != state.profiles->end()) {
        const auto& profile = it->second;
        const std::string model = pageTrimmed(profile.model);
        rows.push_back(pageLine((model.empty() ? std::string("CLI 기본 모델") : model) + " · " +
                                    (profile.planOnly ? "분석·계획" : "코드 수정"),
                                kPageGrey, engine::ValueKey("team.profile." + idText), 12));
      }
    }
    rows.push_back(TeamNetworkSwitches(
        {.draft = id,
         .provider = draft.provider,
         .allowBuild = draft.allowBuildNetwork,
         .allowLogin = draft.allowLoginNetwork,
         .enabled = !starting,
         .onBuildChanged = [mutateDraft](bool v) { mutateDraft([v](TeamDraft& d) { d.allowBuildNetwork = v; }); },
         .onLoginChanged = [mutateDraft](bool v) { mutateDraft([v](TeamDraft& d) { d.allowLoginNetwork = v; }); }}));
    return engine::KeyedSubtree(
        {.key = engine::ValueKey("team.draft." + idText),
         .child = renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                               .spacing = 10,
                                               .children = std::move(rows)}),
                               {.padding = engine::EdgeInsets::all(16), .radius = 12})});
  }

  WidgetRef runList(engine::BuildContext& context) {
    auto* controller = widget().props.controller;
    const auto presentation = presentation_;
    WidgetList rows{renewalText("실행 현황", {.maxLines = 1, .size = 16, .weight = engine::FontWeight::w600})};
    const auto hosts = controller->blockedHosts();
    if (!hosts.empty()) {
      rows.push_back(renewalPanel(
          TeamBlockedHostsPanel({.hosts = hosts, .onClear = [controller] { controller->clearBlockedHosts(); }}),
          {.padding = engine::EdgeInsets::all(16)}));
    }
    const auto runs = controller->runs();
    // Cards hold this element for their actions: a new one builds every card afresh.
    if (cardContext_ != &context) {
      cards_.clear();
      cardContext_ = &context;
    }
    std::map<std::string, TeamCachedCard> seen;
    if (runs.empty()) {
      rows.push_back(renewalPanel(pageLine("작업을 나누고 팀을 실행해 보세요. 각 작업의 진행 상황과 결과가 여기에 표시됩니다.",
                                           kPageGrey, engine::ValueKey(std::string("team.runs.empty"))),
                                  {.padding = engine::EdgeInsets::all(20)}));
    }
    for (const auto& run : runs) {
      const bool anyActive =
          std::any_of(run.tasks.begin(), run.tasks.end(), [](const auto& t) { return isActive(t.status); });
      WidgetList header{engine::Expanded(
          {.child = renewalText(std::to_string(run.tasks.size()) + "개 작업 · 최대 " + std::to_string(run.maxConcurrent) +
                                    "개 병렬",
                                {.key = engine::ValueKey("team.run.header." + run.id),
                                 .maxLines = 1,
                                 .size = 14,
                                 .weight = engine::FontWeight::w600})})};
      if (anyActive) {
        header.push_back(renewalButton("전체 취소",
                                       [presentation, controller, runId = run.id] {
                                         presentation->start(cancelTeamWork(
                                             presentation, [controller, runId] { return controller->cancelRun(runId); }));
                                       },
                                       {.height = 30, .key = engine::ValueKey("team.run.cancel." + run.id)}));
      }
      WidgetList runRows{engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                      .spacing = 8,
                                      .children = std::move(header)}),
                         renewalText(run.repositoryPath, {.color = kPagePath, .maxLines = 1, .size = 12})};
      for (const auto& task : run.tasks) runRows.push_back(cachedTaskCard(context, run, task, seen));
      rows.push_back(renewalPanel(engine::Column({.key = engine::ValueKey("team.run." + run.id),
                                                  .mainAxisSize = engine::MainAxisSize::min,
                                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                  .spacing = 10,
                                                  .children = std::move(runRows)}),
                                  {.padding = engine::EdgeInsets::all(16)}));
    }
    cards_ = std::move(seen);
    return engine::Column({.key = engine::ValueKey(std::string("team.runs")),
                           .mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 12,
                           .children = std::move(rows)});
  }

  WidgetRef cachedTaskCard(engine::BuildContext& context, const TeamRunSnapshot& run, const TeamTaskSnapshot& task,
                           std::map<std::string, TeamCachedCard>& seen) {
    const std::string key = run.id + "/" + task.id;
    const int callbacks = callbacks_->presence();
    if (auto it = cards_.find(key); it != cards_.end() && it->second.runId == run.id &&
                                    it->second.repositoryPath == run.repositoryPath && it->second.task == task &&
                                    it->second.callbacks == callbacks) {
      auto& kept = seen[key] = std::move(it->second);
      cards_.erase(it);
      return kept.card;
    }
    auto& made = seen[key] = TeamCachedCard{.runId = run.id,
                                            .repositoryPath = run.repositoryPath,
                                            .task = task,
                                            .callbacks = callbacks,
                                            .card = taskCard(context, run, task)};
    return made.card;
  }

  WidgetRef taskCard(engine::BuildContext& context, const TeamRunSnapshot& run, const TeamTaskSnapshot& task) {
    const auto& p = widget().props;
    auto* controller = p.controller;
    const auto callbacks = callbacks_;
    const auto presentation = presentation_;
    const std::string suffix = run.id + "/" + task.id;
    WidgetList rows;
    rows.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 8,
         .children = {pageKey("team.task.status." + suffix,
                              renewalTag(std::string(teamTaskStatusLabel(task.status)),
                                         {.color = agentTeamStatusColor(task.status)})),
                      CodingAgentLabel({.agent = task.spec.provider})}}));
    rows.push_back(renewalText(task.spec.title, {.key = engine::ValueKey("team.task.title." + suffix),
                                                 .size = 15,
                                                 .weight = engine::FontWeight::w600}));
    if (task.branch) rows.push_back(renewalText(*task.branch, {.color = kPageGrey, .maxLines = 1, .size = 12}));
    if (task.error) rows.push_back(pageLine(*task.error, kPageRed, engine::ValueKey("team.task.error." + suffix)));
    if (task.status == TeamTaskStatus::review) {
      rows.push_back(pageLine("실행이 종료되었습니다. 변경 사항과 검증 결과를 확인해 주세요.", kPageGrey, {}, 12));
    }
    if (!task.output.empty()) {
      engine::TextStyle mono = renewalTextStyle(12, engine::FontWeight::w400, RenewalTokens::primaryText);
      mono.fontFamily = "Geist Mono";
      rows.push_back(kit::ShrinkWrapScrollView(
          {.maxHeight = 160,
           .child = engine::Text({.key = engine::ValueKey("team.task.output." + suffix),
                                  .text = agentTeamOutputTail(task.output, AgentTeamPage::kOutputTail),
                                  .style = mono})}));
    }
    if (task.worktreePath) rows.push_back(renewalText(*task.worktreePath, {.color = kPagePath, .maxLines = 1, .size = 12}));
    WidgetList buttons;
    auto* element = &context;
    buttons.push_back(renewalButton(task.spec.interactive ? "TUI 열기" : "실행 기록 열기",
                                    [element, controller, runId = run.id, taskId = task.id] {
                                      if (auto* navigator = engine::Navigator::maybeOf(*element, true)) {
                                        navigator->start(showAgentTeamTerminal(*element, *controller, runId, taskId));
                                      }
                                    },
                                    {.height = 32, .key = engine::ValueKey("team.terminal.open." + suffix)}));
    if (task.evidence) {
      const auto count = task.evidence->evidence.size();
      if (count == 0) {
        buttons.push_back(pageKey("team.evidence.none." + run.id + "." + task.id, renewalTag("근거 없음")));
      } else {
        buttons.push_back(renewalButton("근거 보기 · " + std::to_string(count),
                                        [callbacks, trace = task.evidence] {
                                          if (callbacks->onShowEvidence) callbacks->onShowEvidence(trace);
                                        },
                                        {.height = 32, .key = engine::ValueKey("team.evidence." + run.id + "." + task.id)}));
      }
    }
    if (isActive(task.status)) {
      buttons.push_back(renewalButton("취소",
                                      [presentation, controller, runId = run.id, taskId = task.id] {
                                        presentation->start(cancelTeamWork(presentation, [controller, runId, taskId] {
                                          return controller->cancelTask(runId, taskId);
                                        }));
                                      },
                                      {.height = 32, .key = engine::ValueKey("team.task.cancel." + suffix)}));
    }
    if (task.worktreePath) {
      const std::string path = *task.worktreePath;
      buttons.push_back(renewalButton("작업공간 열기",
                                      [callbacks, path] {
                                        if (callbacks->onOpenWorktree) callbacks->onOpenWorktree(path);
                                      },
                                      {.height = 32, .key = engine::ValueKey("team.worktree.open." + suffix)}));
      auto* clipboard = &context.binding().platformDispatcher().clipboard();
      buttons.push_back(renewalButton(
          "경로 복사",
          [clipboard, presentation, path] {
            presentation->start([](engine::Clipboard* clipboard, std::shared_ptr<TeamPresentation> presentation,
                                        std::string path) -> awaitable<void> {
              co_await clipboard->setText(std::move(path));
              presentation->change([](TeamPresentation& s) { s.notice = "작업공간 경로를 복사했습니다."; });
            }(clipboard, presentation, path));
          },
          {.height = 32, .key = engine::ValueKey("team.worktree.copy." + suffix), .quiet = true}));
    }
    rows.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
    WidgetRef card = engine::Container(
        {.padding = engine::EdgeInsets::all(14),
         .decoration = engine::BoxDecoration{.color = kTaskCardSurface, .borderRadius = engine::BorderRadius::circular(12)},
         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 8,
                                  .children = std::move(rows)})});
    return RenewalSessionMenu({.key = engine::ValueKey("team.task." + suffix),
                               .session = agentTeamSession(context, *controller, run, task),
                               .child = std::move(card),
                               .onOpenWorktree = p.onOpenWorktree ? std::function<void(const std::string&)>(
                                                                        [callbacks](const std::string& path) {
                                                                          if (callbacks->onOpenWorktree) callbacks->onOpenWorktree(path);
                                                                        })
                                                                  : nullptr,
                               .onAgentSettings = p.onAgentSettings ? std::function<void()>([callbacks] {
                                 if (callbacks->onAgentSettings) callbacks->onAgentSettings();
                               })
                                                                    : nullptr});
  }

  std::shared_ptr<TeamPresentation> presentation_;
  std::shared_ptr<TeamPageCallbacks> callbacks_ = std::make_shared<TeamPageCallbacks>();
  std::map<std::string, TeamCachedCard> cards_;
  const engine::BuildContext* cardContext_ = nullptr;
  engine::Subscription presentationListener_{};
  engine::Subscription controllerListener_{};
  engine::Subscription revisionListener_{};
};

}  // namespace

std::unique_ptr<engine::StateBase> AgentTeamPage::createState() const { return std::make_unique<AgentTeamPageState>(); }

engine::Color agentTeamStatusColor(TeamTaskStatus status) {
  switch (status) {
    case TeamTaskStatus::running:
    case TeamTaskStatus::preparing:
      return engine::Color(0xFF3182F6);
    case TeamTaskStatus::review:
      return engine::Color(0xFFE7A719);
    case TeamTaskStatus::completed:
      return engine::Color(0xFF14C37E);
    case TeamTaskStatus::failed:
    case TeamTaskStatus::interrupted:
      return engine::Color(0xFFF04452);
    case TeamTaskStatus::queued:
    case TeamTaskStatus::cancelled:
      return engine::Color(0xFFB1B5BA);
  }
  return engine::Color(0xFFB1B5BA);
}

std::string agentTeamOutputTail(std::string_view output, std::size_t characters) {
  // Walk back over whole UTF-8 sequences, so that the cut never splits a character.
  std::size_t count = 0;
  std::size_t pos = output.size();
  while (pos > 0 && count < characters) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(output[pos]) & 0xC0) == 0x80) --pos;
    ++count;
  }
  return std::string(output.substr(pos));
}

}  // namespace tarvik
