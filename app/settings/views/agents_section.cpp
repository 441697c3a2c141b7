#include "app/settings/views/agents_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/settings/agent_cli_probe.hpp"
#include "app/settings/agent_label.hpp"
#include "app/settings/containment_file_view.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <stdexcept>

namespace tarvik {

namespace agents_section_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;

engine::Key agentKey(std::string_view prefix, CodingAgent agent) {
  return engine::ValueKey(std::string(prefix) + std::string(codingAgentName(agent)));
}


WidgetRef smallMuted(BuildContext& context, std::string text, engine::Key key = {}) {
  const auto& theme = Theme::of(context);
  return engine::Text({.key = std::move(key),
                       .text = std::move(text),
                       .style = settingsThemedText(context, theme.typography().bodySmall, theme.colorScheme().onSurfaceVariant())});
}

WidgetRef agentsButton(engine::Key key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                       bool enabled, CoreComponentSize size = CoreComponentSize::sm) {
  return kit::Button({.key = std::move(key),
                      .child = engine::Text(std::move(label)),
                      .onPressed = enabled ? std::move(onPressed) : std::function<void()>{},
                      .enabled = enabled,
                      .variant = variant,
                      .size = size});
}


std::string_view modeExplanation(CodingAgent agent) {
  switch (agent) {
    case CodingAgent::codex: return "코드 수정은 승인 없이 자동 실행하고, 분석·계획은 read-only로 실행해요.";
    case CodingAgent::claude: return "코드 수정은 승인 없이 자동 실행하고, 분석·계획은 plan 모드로 실행해요.";
    case CodingAgent::opencode:
      return "코드 수정은 권한 요청을 자동 승인하고, 분석·계획은 plan 에이전트로 실행해요. 명시적으로 금지한 권한은 유지해요.";
  }
  return "";
}

std::string gibibytes(std::uint64_t bytes) {
  const auto whole = bytes >> 30;
  return std::to_string(whole) + "GiB";
}

/// What a contained agent may use, as the relay sets it for each agent.
std::string agentLimitsText(const AgentLimits& limits) {
  return "격리된 에이전트는 프로세스 " + std::to_string(limits.processes) + "개, 프로세스마다 메모리 " +
         gibibytes(limits.memoryBytes) + ", 파일 하나 " + gibibytes(limits.fileSizeBytes) + ", 임시·홈 폴더 각 " +
         gibibytes(limits.scratchBytes) + "까지 쓸 수 있어요. 파일은 작업공간에만 남고, 네트워크는 허용한 주소로만 나가요.";
}

std::string errorDescription(const std::exception& error) {
  // The store's own sentences are complete; other errors read as the platform wrote them.
  if (const auto* argument = dynamic_cast<const platform::ArgumentError*>(&error)) return argument->message();
  if (const auto* state = dynamic_cast<const platform::StateError*>(&error)) return state->code();
  return error.what();
}

/// One agent's card. Its edits live in the card, which keeps them across the section's
/// reloads (cards are keyed by their agent).
class AgentCard final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    AgentLaunchProfile profile;
    bool isDefault = false;
    AgentSettingsStore store;
    ProcessLauncher* launcher = nullptr;
    AgentSettingsSection::OpenAddress openAddress{};
    std::function<void()> onSaved{};
    /// The probed command and what the tool printed.
    std::function<void(std::string, std::string)> onProbed{};
  };
  explicit AgentCard(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class AgentCardState final : public engine::State<AgentCard> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.agents.card");
    const auto& profile = widget().props.profile;
    executable_.setText(profile.executable);
    model_.setText(profile.model);
    enabled_ = profile.enabled;
    planOnly_ = profile.planOnly;
    makeDefault_ = widget().props.isDefault;
  }

  void didUpdateWidget(const AgentCard& old) override {
    if (old.props.isDefault != widget().props.isDefault) makeDefault_ = widget().props.isDefault;
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const CodingAgent agent = p.profile.agent;
    const auto& theme = Theme::of(context);
    const bool idle = !busy_;

    WidgetList head{CodingAgentLabel({.agent = agent})};
    if (p.isDefault) head.push_back(smallMuted(context, "기본 에이전트"));
    WidgetList items{engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                  .spacing = 10,
                                  .children = std::move(head)})};
    items.push_back(engine::Wrap(
        {.spacing = 8,
         .runSpacing = 8,
         .crossAxisAlignment = engine::WrapCrossAlignment::center,
         .children = {agentsButton(agentKey("agents.install.", agent), "설치 안내 열기", CoreButtonVariant::outline,
                                   [this] { run(openGuide()); }, idle),
                      agentsButton(agentKey("agents.copy_login.", agent), "로그인 명령 복사", CoreButtonVariant::ghost, [this] { run(copyLogin(), false); }, true,
                                   CoreComponentSize::xs)}}));
    items.push_back(smallMuted(context, std::string(codingAgentLoginCommand(agent))));
    items.push_back(field(context, "실행 파일 경로", agentKey("agents.executable.", agent), executable_,
                          std::string(codingAgentName(agent)) + " (PATH에서 찾기)"));
    items.push_back(field(context, "기본 모델", agentKey("agents.model.", agent), model_,
                          agent == CodingAgent::opencode ? "provider/model · 비우면 CLI 기본값"
                                                         : "모델 ID · 비우면 CLI 기본값"));
    items.push_back(engine::Wrap(
        {.spacing = 8,
         .runSpacing = 8,
         .children = {modeButton(false, "코드 수정"), modeButton(true, "분석·계획"),
                      agentsButton(agentKey("agents.listed.", agent), enabled_ ? "✓ 실행 목록에 표시" : "실행 목록에서 숨김", CoreButtonVariant::ghost,
                                   [this] { setState([&] { enabled_ = !enabled_; }); }, idle),
                      agentsButton(agentKey("agents.default.", agent), makeDefault_ ? "✓ 기본으로 사용" : "기본으로 사용", CoreButtonVariant::ghost,
                                   [this] { setState([&] { makeDefault_ = !makeDefault_; }); }, idle && enabled_)}}));
    items.push_back(smallMuted(context, std::string(modeExplanation(agent))));
    engine::TextStyle mono = views::tarvikFontStyle(views::kTarvikGeistMono);
    mono.fontSize = 12;
    mono.height = 1.5;
    mono.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(theme.colorScheme().onSurface()));
    items.push_back(engine::Container(
        {.padding = engine::EdgeInsets::symmetric(12, 8),
         .decoration = engine::BoxDecoration{.color = kit::CoreColorToToolkit::toValue(
                                                 theme.colorScheme().resolve(theme.colorScheme().surfaceContainerHigh())),
                                             .borderRadius = engine::BorderRadius::circular(8)},
         .child = engine::Text({.key = agentKey("agents.preview.", agent),
                                .text = edited().terminalPreview(),
                                .style = mono})}));
    items.push_back(smallMuted(context, "대화형 터미널에서 실행해요. 전체 화면에서 추가 지시와 권한 요청에 응답할 수 있어요."));
    items.push_back(engine::Wrap(
        {.spacing = 8,
         .runSpacing = 8,
         .children = {agentsButton(agentKey("agents.check.", agent), "CLI 확인", CoreButtonVariant::outline,
                                   [this] { run(check()); }, idle && p.launcher != nullptr),
                      agentsButton(agentKey("agents.save.", agent), busy_ ? "처리 중…" : "설정 저장",
                                   CoreButtonVariant::outline, [this] { run(save()); }, idle)}}));
    if (message_) {
      items.push_back(engine::Semantics(
          {.properties = {.liveRegion = true},
           .child = engine::Text({.key = agentKey("agents.message.", agent),
                                  .text = *message_,
                                  .style = settingsThemedText(context, theme.typography().bodySmall, theme.colorScheme().onSurface())})}));
    }
    return settingsFilledCard(agentKey("agents.card.", agent), std::move(items), 12, 20, 18);
  }

 private:
  AgentLaunchProfile edited() const {
    return AgentLaunchProfile{.agent = widget().props.profile.agent,
                              .executable = executable_.text(),
                              .model = model_.text(),
                              .enabled = enabled_,
                              .planOnly = planOnly_};
  }

  engine::WidgetRef field(engine::BuildContext& context, const char* label, engine::Key key,
                          engine::TextEditingController& controller, std::string placeholder) {
    const auto& theme = Theme::of(context);
    engine::TextStyle labelStyle = settingsThemedText(context, theme.typography().labelSmall, theme.colorScheme().onSurfaceVariant());
    labelStyle.fontWeight = engine::FontWeight::w600;
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 6,
                           .children = {engine::Text({.text = label, .style = labelStyle}),
                                        kit::TextField({.key = std::move(key),
                                                        .controller = &controller,
                                                        .enabled = !busy_,
                                                        .hintText = std::move(placeholder),
                                                        .size = CoreComponentSize::sm,
                                                        .onChanged = [this](const std::string&) { setState(); }})}});
  }

  engine::WidgetRef modeButton(bool planOnly, const char* label) {
    const bool current = planOnly_ == planOnly;
    return engine::Semantics(
        {.properties = {.checked = current},
         .child = agentsButton(agentKey(planOnly ? "agents.plan." : "agents.edit.", widget().props.profile.agent),
                               (current ? "✓ " : "") + std::string(label), CoreButtonVariant::outline,
                               [this, planOnly] { setState([&] { planOnly_ = planOnly; }); }, !busy_)});
  }

  /// Runs one of the card's actions: busy meanwhile, its result or failure as the message.
  /// An action that is not `gated` also runs while another is busy and leaves the busy flag
  /// to that one.
  void run(std::function<awaitable<std::string>()> action, bool gated = true) {
    if (busy_ && gated) return;
    setState([&] {
      if (gated) busy_ = true;
      message_.reset();
    });
    tasks_->spawn([](platform::WeakPtr<AgentCardState> alive, std::function<awaitable<std::string>()> action,
                     bool gated) -> awaitable<void> {
      std::optional<std::string> message;
      try {
        message = co_await action();
      } catch (const std::exception& error) {
        message = std::string(AgentSettingsSection::kFailedPrefix) + errorDescription(error);
      }
      if (!alive || !alive->mounted()) co_return;
      alive->setState([&] {
        alive->message_ = std::move(message);
        if (gated) alive->busy_ = false;
      });
    }(weak_.weak(), std::move(action), gated));
  }

  std::function<awaitable<std::string>()> openGuide() {
    return [open = widget().props.openAddress,
            address = std::string(codingAgentInstallGuide(widget().props.profile.agent))]() -> awaitable<std::string> {
      const bool opened = open ? co_await open(address) : false;
      if (!opened) throw std::runtime_error("브라우저에서 " + address + " 을 열어 주세요.");
      co_return "공식 설치 안내를 열었어요.";
    };
  }

  std::function<awaitable<std::string>()> copyLogin() {
    engine::Clipboard* clipboard = &context().binding().platformDispatcher().clipboard();
    return [clipboard, command = std::string(codingAgentLoginCommand(widget().props.profile.agent))]()
               -> awaitable<std::string> {
      co_await clipboard->setText(command);
      co_return "로그인 명령을 복사했어요. 터미널에서 실행해 주세요.";
    };
  }

  std::function<awaitable<std::string>()> check() {
    return [launcher = widget().props.launcher, profile = edited(),
            onProbed = widget().props.onProbed]() -> awaitable<std::string> {
      const std::string output = co_await AgentCliProbe(*launcher).check(profile);
      if (onProbed) onProbed(profile.command(), output);
      co_return output + " · 설치 확인됨 (로그인 상태는 별도 확인)";
    };
  }

  std::function<awaitable<std::string>()> save() {
    return [store = widget().props.store, profile = edited(), makeDefault = makeDefault_,
            onSaved = widget().props.onSaved]() -> awaitable<std::string> {
      co_await store.save(profile, makeDefault);
      if (onSaved) onSaved();
      co_return std::string(AgentSettingsSection::kSaved);
    };
  }

  engine::TextEditingController executable_;
  engine::TextEditingController model_;
  bool enabled_ = true;
  bool planOnly_ = false;
  bool makeDefault_ = false;
  bool busy_ = false;
  std::optional<std::string> message_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentCardState> weak_{this};
};

std::unique_ptr<engine::StateBase> AgentCard::createState() const { return std::make_unique<AgentCardState>(); }

WidgetRef overviewRow(BuildContext& context, std::string key, engine::Key openKey, std::string title, std::string status,
                      std::string detail, std::function<void()> onOpen, WidgetRef logo) {
  const auto& theme = Theme::of(context);
  engine::TextStyle titleStyle = settingsThemedText(context, theme.typography().labelMedium, theme.colorScheme().onSurface());
  titleStyle.fontWeight = engine::FontWeight::w600;
  WidgetList lead;
  if (logo) lead.push_back(std::move(logo));
  lead.push_back(engine::Expanded(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 2,
                                .children = {engine::GestureDetector({.onTap = onOpen,
                                                                      .child = engine::Text({.text = std::move(title),
                                                                                             .style = titleStyle})}),
                                             smallMuted(context, std::move(detail))}})}));
  lead.push_back(engine::Container(
      {.padding = engine::EdgeInsets::symmetric(8, 2),
       .decoration = engine::BoxDecoration{.color = kit::CoreColorToToolkit::toValue(
                                               theme.colorScheme().resolve(theme.colorScheme().surfaceContainerHigh())),
                                           .borderRadius = engine::BorderRadius::circular(10)},
       .child = engine::Text(
           {.text = std::move(status),
            .style = settingsThemedText(context, theme.typography().labelSmall, theme.colorScheme().onSurfaceVariant())})}));
  lead.push_back(agentsButton(std::move(openKey), "열기", CoreButtonVariant::outline, std::move(onOpen), true));
  return engine::Row({.key = engine::ValueKey(std::move(key)),
                      .crossAxisAlignment = engine::CrossAxisAlignment::center,
                      .spacing = 12,
                      .children = std::move(lead)});
}

}  // namespace agents_section_detail

engine::WidgetRef AgentSettingsOverview::build(engine::BuildContext& context) const {
  using namespace agents_section_detail;
  const auto& theme = Theme::of(context);
  engine::TextStyle heading = settingsThemedText(context, theme.typography().titleSmall, theme.colorScheme().onSurface());
  heading.fontWeight = engine::FontWeight::w700;
  WidgetList rows{engine::Text({.text = "외부 에이전트", .style = heading})};
  for (const CodingAgent agent : {CodingAgent::claude, CodingAgent::codex}) {
    const bool probed = props.probeResults.contains(agent);
    std::string detail;
    if (agent == props.defaultAgent) detail = "기본 · ";
    detail += probed ? "로그인 상태는 별도 확인" : "설치·로그인 확인 필요";
    rows.push_back(overviewRow(context, "agents.summary." + std::string(codingAgentName(agent)),
                               agentKey("agents.open.", agent), std::string(codingAgentLabel(agent)),
                               probed ? "설치됨" : "확인 전", std::move(detail),
                               [open = props.onOpen, agent] {
                                 if (open) open(agent);
                               },
                               CodingAgentLogo({.agent = agent, .size = 20})));
  }
  for (const char* tool : {"Gemini CLI", "Copilot CLI"}) {
    rows.push_back(overviewRow(context, "agents.summary." + std::string(tool),
                               engine::ValueKey("agents.summary." + std::string(tool) + ".open"), tool, "사용 불가", "아직 검증 전이에요",
                               [open = props.onOpenUnavailable, name = std::string(tool)] {
                                 if (open) open(name);
                               },
                               engine::SizedBox({.width = 20, .height = 20})));
  }
  return settingsFilledCard(engine::ValueKey(std::string("agents.overview")), std::move(rows), 16, 20, 18);
}

class AgentSettingsSectionState final : public engine::State<AgentSettingsSection> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.agents");
    allowUncontained_ = widget().props.store.allowUncontained();
    reload();
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    using namespace agents_section_detail;
    const auto& p = widget().props;
    const bool overview = p.shellLook;
    std::string title = "코딩 에이전트";
    std::string description =
        "CLI를 설치하고 로그인한 뒤, 프로젝트에서 사용할 에이전트를 선택하세요. 저장한 옵션은 새 작업부터 적용됩니다.";
    if (overview) {
      title = selected_ ? std::string(codingAgentLabel(*selected_)) : unavailable_.value_or("에이전트");
      description = "코딩 에이전트를 한곳에서 관리해요. 연결 안 된 것도 숨기지 않고 이유를 보여 줘요.";
    }
    WidgetList children;
    const bool picked = selected_.has_value() || unavailable_.has_value();
    if (overview && picked) {
      children.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = agentsButton(engine::ValueKey(std::string("agents.overview.back")), "에이전트 목록",
                                 CoreButtonVariant::ghost, [this] {
                                   setState([&] {
                                     selected_.reset();
                                     unavailable_.reset();
                                   });
                                 },
                                 true)}));
    }
    if (!loaded_ && !failed_) {
      children.push_back(smallMuted(context, "에이전트 설정을 불러오는 중…"));
    } else if (failed_) {
      children.push_back(smallMuted(context, "설정을 불러오지 못했어요. 다시 시도해 주세요."));
      children.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(),
                                        .child = agentsButton(engine::ValueKey(std::string("agents.reload")),
                                                              "다시 불러오기", CoreButtonVariant::outline,
                                                              [this] { reload(); }, true)}));
    } else if (overview && !picked) {
      children.push_back(AgentSettingsOverview({.defaultAgent = defaultAgent_,
                                                .onOpen = [this](CodingAgent a) { setState([&] { selected_ = a; }); },
                                                .onOpenUnavailable =
                                                    [this](std::string name) { setState([&] { unavailable_ = name; }); },
                                                .probeResults = probeResults_}));
    } else if (!unavailable_) {
      for (const CodingAgent agent : kCodingAgents) {
        if (overview && selected_ != agent) continue;
        children.push_back(card(agent));
      }
    } else {
      children.push_back(views::TarvikAlert(
          {.key = engine::ValueKey(std::string("agents.unavailable")),
           .title = *unavailable_ + "는 아직 사용할 수 없어요",
           .message = std::string("Tarvik에서 설치·인증과 실행을 아직 검증하지 않았어요. 현재 Codex, Claude Code, "
                                  "OpenCode 설정을 사용할 수 있어요."),
           .tone = views::TarvikAlertTone::info}));
    }
    if (overview && !picked) {
      children.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = agentsButton(engine::ValueKey(std::string("agents.open.opencode")), "OpenCode 설정",
                                 CoreButtonVariant::ghost,
                                 [this] { setState([&] { selected_ = CodingAgent::opencode; }); }, true)}));
    }
    if (!overview || !picked) {
      children.push_back(uncontainedSwitch());
      children.push_back(smallMuted(context, agentLimitsText(AgentLimits{}), engine::ValueKey(std::string("agents.limits"))));
    }
    return SettingsSectionFrame({.title = std::move(title),
                                 .description = std::move(description),
                                 .shellLook = p.shellLook,
                                 .children = std::move(children)});
  }

 private:
  engine::WidgetRef card(CodingAgent agent) {
    const auto& p = widget().props;
    return agents_section_detail::AgentCard(
        {.key = agents_section_detail::agentKey("agents.card-state.", agent),
         .profile = profiles_.at(agent),
         .isDefault = agent == defaultAgent_,
         .store = p.store,
         .launcher = p.launcher,
         .openAddress = p.openAddress,
         .onSaved = [alive = weak_.weak(), agent] {
           if (!alive || !alive->mounted()) return;
           alive->probeResults_.erase(agent);
           alive->reload();
         },
         .onProbed = [alive = weak_.weak(), agent](std::string command, std::string output) {
           if (!alive || !alive->mounted()) return;
           alive->setState([&] {
             alive->probeResults_.erase(agent);
             const auto stored = alive->profiles_.find(agent);
             if (stored != alive->profiles_.end() && stored->second.command() == command) {
               alive->probeResults_[agent] = std::move(output);
             }
           });
         }});
  }

  engine::WidgetRef uncontainedSwitch() {
    return kit::SwitchField(
        {.key = engine::ValueKey(std::string("agents.allow_uncontained")),
         .label = "격리 없이 실행 허용",
         .description = "bubblewrap 이 없는 컴퓨터에서도 에이전트를 격리 없이 실행해요. 에이전트가 네트워크와 파일에 "
                        "제한 없이 접근할 수 있어요.",
         .value = allowUncontained_,
         .onChanged = [this](bool value) { setAllowUncontained(value); },
         .enabled = !switchBusy_});
  }

  void setAllowUncontained(bool value) {
    if (switchBusy_) return;
    const bool before = allowUncontained_;
    setState([&] {
      switchBusy_ = true;
      allowUncontained_ = value;
    });
    tasks_->spawn([](platform::WeakPtr<AgentSettingsSectionState> alive, AgentSettingsStore store, bool value,
                     bool before) -> awaitable<void> {
      bool failed = false;
      try {
        co_await store.setAllowUncontained(value);
      } catch (const std::exception&) {
        failed = true;
      }
      if (!alive || !alive->mounted()) co_return;
      alive->setState([&] {
        if (failed) alive->allowUncontained_ = before;
        alive->switchBusy_ = false;
      });
    }(weak_.weak(), widget().props.store, value, before));
  }

  void reload() {
    const int generation = ++generation_;
    setState([&] { failed_ = false; });
    tasks_->spawn([](platform::WeakPtr<AgentSettingsSectionState> alive, AgentSettingsStore store,
                     int generation) -> awaitable<void> {
      std::optional<AgentProfiles> profiles;
      CodingAgent fallback = CodingAgent::codex;
      try {
        profiles = co_await store.load();
        fallback = co_await store.defaultAgent();
      } catch (const std::exception&) {
        profiles.reset();
      }
      if (!alive || !alive->mounted() || alive->generation_ != generation) co_return;
      alive->setState([&] {
        if (profiles) {
          alive->profiles_ = std::move(*profiles);
          alive->defaultAgent_ = fallback;
          alive->loaded_ = true;
          alive->failed_ = false;
        } else {
          alive->loaded_ = false;
          alive->failed_ = true;
        }
      });
    }(weak_.weak(), widget().props.store, generation));
  }

  AgentProfiles profiles_;
  CodingAgent defaultAgent_ = CodingAgent::codex;
  bool loaded_ = false;
  bool failed_ = false;
  int generation_ = 0;
  std::optional<CodingAgent> selected_;
  std::optional<std::string> unavailable_;
  std::map<CodingAgent, std::string> probeResults_;
  bool allowUncontained_ = false;
  bool switchBusy_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentSettingsSectionState> weak_{this};
};

std::unique_ptr<engine::StateBase> AgentSettingsSection::createState() const {
  return std::make_unique<AgentSettingsSectionState>();
}

}  // namespace tarvik
