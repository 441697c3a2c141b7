#include "app/store_screenshots/store_screenshots_setup_card.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_setup.hpp"
#include "app/store_screenshots/store_screenshots_step_title.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

namespace {

using engine::WidgetRef;

WidgetRef setupGrey(std::string text, double size = 13) {
  return renewalText(std::move(text), {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = size});
}

WidgetRef setupStatusRow(bool ok, bool warning, std::string title, std::optional<std::string> detail) {
  const auto* icon = ok ? "circle-check" : warning ? "circle-alert" : "circle-x";
  const auto color = ok ? RenewalTokens::doneTone : warning ? RenewalTokens::attentionTone : RenewalTokens::dangerTone;
  engine::WidgetList texts{renewalText(std::move(title), {.maxLines = 1, .size = 14, .weight = engine::FontWeight::w600})};
  if (detail && !detail->empty()) {
    texts.push_back(renewalText(*detail, {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 13}));
  }
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .children = {engine::Padding({.padding = engine::EdgeInsets::only(0, 2),
                                     .child = kit::Icon({.name = IconName{"lucide", icon},
                                                         .style = CoreIconStyle{.size = 16, .color = CoreColor(color.value)}})}),
                    engine::SizedBox({.width = 8}),
                    engine::Expanded({.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                               .spacing = 2,
                                                               .children = std::move(texts)})})}});
}

/// The install log, kept scrolled to its newest line.
class StoreInstallLog final : public engine::StatefulWidget {
 public:
  struct Props {
    std::string log;
  };
  explicit StoreInstallLog(Props p) : StatefulWidget(engine::ValueKey("store.installLog")), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class StoreInstallLogState final : public engine::State<StoreInstallLog> {
 public:
  void initState() override { followEnd(); }
  void didUpdateWidget(const StoreInstallLog&) override { followEnd(); }
  void dispose() override { weak_.invalidate(); }

  WidgetRef build(engine::BuildContext&) override {
    return engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.maxHeight = 180},
         .child = engine::Container(
             {.decoration = engine::BoxDecoration{.color = RenewalTokens::frameBackground,
                                                  .border = engine::Border::all(RenewalTokens::separator, 1),
                                                  .borderRadius = engine::BorderRadius::circular(8)},
              .child = engine::SingleChildScrollView(
                  {.controller = &scroll_,
                   .child = engine::Padding(
                       {.padding = engine::EdgeInsets::all(10),
                        .child = engine::Text({.text = widget().props.log,
                                               .style = engine::TextStyle{.color = RenewalTokens::secondaryText,
                                                                          .fontFamily = std::string(views::kTarvikGeistMono),
                                                                          .fontSize = 12}})})})})});
  }

 private:
  void followEnd() {
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive || !mounted() || !scroll_.hasClients()) return;
      scroll_.jumpTo(scroll_.position().maxScrollExtent());
    });
  }

  engine::ScrollController scroll_;
  platform::WeakPtrFactory<StoreInstallLogState> weak_{this};
};

std::unique_ptr<engine::StateBase> StoreInstallLog::createState() const { return std::make_unique<StoreInstallLogState>(); }

WidgetRef setupLoginTerminal(TarvikXtermSession* session, std::function<void()> cancel, std::function<void()> close) {
  return engine::ListenableBuilder(
      {.listenable = &session->exitCode(), .builder = [session, cancel, close](engine::BuildContext&, const WidgetRef&) {
         const bool running = !session->exitCode().value().has_value();
         return engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 8,
              .children = {setupGrey(running ? "브라우저에서 Figma 접근을 허용해 주세요(Allow access). 끝나면 자동으로 다시 확인해요."
                                             : "Figma 로그인 창이 닫혔어요."),
                           engine::SizedBox(
                               {.height = 180,
                                .child = engine::ClipRRect(
                                    {.borderRadius = engine::BorderRadius::circular(8),
                                     .child = TarvikXtermView(
                                         {.key = engine::ObjectKey(session), .session = session, .fontSize = 12})})}),
                           engine::Align({.alignment = engine::Alignment::centerLeft(),
                                          .child = renewalButton(running ? "로그인 취소" : "닫기", running ? cancel : close,
                                                                 {.height = 32,
                                                                  .key = engine::ValueKey("store.figmaLogin.close"),
                                                                  .quiet = true})})}});
       }});
}

}  // namespace

WidgetRef StoreScreenshotsSetupCard::build(engine::BuildContext&) const {
  auto* setup = props.setup;
  auto props = this->props;
  return engine::ListenableBuilder({.listenable = setup, .builder = [setup, props](engine::BuildContext&, const WidgetRef&) {
    const auto& readiness = setup->readiness();
    const auto missing = readiness ? readiness->missingSteps() : std::vector<ClaudeSetupStep>{};
    const bool busy = setup->probing() || setup->installing();
    engine::WidgetList parts;
    if (setup->probing()) {
      parts.push_back(StoreScreenshotsStepTitle({.title = "① 준비", .tag = "확인 중…"}));
    } else if (readiness && readiness->canStart()) {
      parts.push_back(StoreScreenshotsStepTitle({.title = "① 준비", .tag = "준비됨", .tagColor = RenewalTokens::doneTone}));
    } else {
      parts.push_back(StoreScreenshotsStepTitle({.title = "① 준비"}));
    }
    if (!readiness) {
      parts.push_back(setupGrey(setup->probing() ? "Claude Code 와 플러그인 상태를 확인하고 있어요…" : "아직 확인하지 않았어요."));
    } else {
      const bool found = readiness->executable && !readiness->problem;
      parts.push_back(setupStatusRow(found, false, "Claude Code", found ? readiness->version : readiness->problem));
      if (const auto& inventory = readiness->inventory) {
        std::string storeDetail(claudePluginStateLabel(inventory->storeScreenshots));
        if (inventory->storeScreenshots == ClaudePluginState::missing && !inventory->hasTarvikMarketplace) {
          storeDetail += " · tarvik 마켓플레이스 없음";
        }
        parts.push_back(setupStatusRow(inventory->storeScreenshots == ClaudePluginState::enabled, false,
                                       "store-screenshots 플러그인", storeDetail));
        parts.push_back(setupStatusRow(inventory->figmaPlugin == ClaudePluginState::enabled, false, "Figma 플러그인",
                                       std::string(claudePluginStateLabel(inventory->figmaPlugin))));
        const auto& figma = readiness->figma;
        parts.push_back(setupStatusRow(figma && std::holds_alternative<FigmaMcpConnected>(*figma),
                                       figma && std::holds_alternative<FigmaMcpFailed>(*figma), "Figma 로그인",
                                       figma ? std::optional(figmaMcpStatusLabel(*figma)) : std::nullopt));
      }
    }

    engine::WidgetList buttons;
    const auto disabledWhen = [](bool off, std::function<void()> action) { return off ? std::function<void()>{} : action; };
    if (!missing.empty()) {
      buttons.push_back(renewalButton(setup->installing() ? "설치 중…" : "설치 (" + std::to_string(missing.size()) + "단계)",
                                      disabledWhen(busy, [setup] { setup->start(setup->install()); }),
                                      {.height = 32, .key = engine::ValueKey("store.install"), .primary = true}));
    }
    if (readiness && readiness->figma && std::holds_alternative<FigmaMcpNeedsLogin>(*readiness->figma)) {
      const bool signingIn = setup->loginSession() && setup->loginSession()->isRunning();
      buttons.push_back(renewalButton(
          "Figma 로그인",
          disabledWhen(busy || signingIn,
                       [setup] { setup->start(setup->startFigmaLogin()); }),
          {.height = 32, .key = engine::ValueKey("store.figmaLogin"), .primary = missing.empty()}));
    }
    if (readiness && (!readiness->executable || readiness->problem)) {
      buttons.push_back(renewalButton("에이전트 설치·설정", props.openAgentSettings,
                                      {.height = 32, .key = engine::ValueKey("store.agentSettings")}));
      auto open = props.openExternally;
      buttons.push_back(renewalButton(
          "Claude Code 설치 안내", [open] { if (open) open(std::string(kClaudeCodeSetupGuide)); },
          {.height = 32, .key = engine::ValueKey("store.installGuide"), .quiet = true}));
    }
    const auto path = props.workspacePath;
    buttons.push_back(renewalButton(
        "다시 확인",
        disabledWhen(busy, [setup, path] { setup->start(setup->probe(path)); }),
        {.height = 32, .key = engine::ValueKey("store.probe"), .quiet = true}));
    parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));

    if (!missing.empty() && setup->log().empty()) {
      std::string planned = "실행할 명령: ";
      for (std::size_t i = 0; i < missing.size(); ++i) planned += (i ? " → " : "") + claudeSetupStepCommandLine(missing[i]);
      parts.push_back(setupGrey(planned, 12));
    }
    if (setup->error()) {
      parts.push_back(renewalText(*setup->error(), {.color = RenewalTokens::dangerTone, .maxLines = std::nullopt, .size = 13}));
    }
    if (setup->gitHubAccessFailure()) {
      parts.push_back(renewalText(
          "팀 저장소(tarvik-hq/tarvik-claude-plugins)에 접근하지 못했어요. 터미널에서 `gh auth login` 으로 로그인하고 "
          "`gh auth setup-git` 을 한 번 실행한 뒤 다시 설치해 주세요.",
          {.color = RenewalTokens::attentionTone, .maxLines = std::nullopt, .size = 13}));
    }
    if (!setup->log().empty()) parts.push_back(StoreInstallLog({.log = setup->log()}));
    if (auto* session = setup->loginSession()) {
      parts.push_back(setupLoginTerminal(
          session, [setup] { setup->start(setup->cancelFigmaLogin()); },
          [setup] { setup->closeFigmaLogin(); }));
    }
    return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                        .spacing = 12,
                                        .children = std::move(parts)}),
                        {.padding = engine::EdgeInsets::all(16)});
  }});
}

}  // namespace tarvik
