#include "app/store_screenshots/store_screenshots_run_card.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_prompt.hpp"
#include "app/store_screenshots/store_screenshots_source_card.hpp"
#include "app/store_screenshots/store_screenshots_step_title.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/weak_ptr.hpp"

#include <set>

namespace tarvik {

namespace {

using engine::WidgetRef;

WidgetRef runGrey(std::string text, double size = 13) {
  return renewalText(std::move(text), {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = size});
}

class StoreScreenshotsRunCardState final : public engine::State<StoreScreenshotsRunCard> {
 public:
  void dispose() override { weak_.invalidate(); }

  WidgetRef build(engine::BuildContext&) override {
    auto* controller = widget().props.controller;
    auto& run = controller->run();
    auto& setup = controller->setup();
    auto& capture = controller->capture();
    const auto& draft = controller->draft().value();
    const auto& path = widget().props.workspacePath;
    const auto& readiness = setup.readiness();

    const auto problem = draft.problem(capture.captures().size());
    std::optional<StoreScreenshotsRequest> request;
    if (!problem) request = draft.toRequest(path);
    std::optional<std::string> hint = problem;
    if (!hint && !readiness) hint = "① 준비 상태를 확인하고 있어요.";
    if (!hint && !readiness->canStart()) hint = "① 준비를 먼저 끝내 주세요.";
    if (!hint && run.running()) hint = "세션이 끝나거나 중지한 뒤 새로 만들 수 있어요.";
    const bool canStart = !hint && !run.starting() && request && readiness && readiness->executable;

    syncSelection(run.blockedHosts());

    engine::WidgetList parts;
    if (run.starting()) {
      parts.push_back(StoreScreenshotsStepTitle({.title = "④ 만들기", .tag = "시작 중…", .tagColor = RenewalTokens::progressTone}));
    } else if (run.running()) {
      parts.push_back(StoreScreenshotsStepTitle({.title = "④ 만들기", .tag = "실행 중", .tagColor = RenewalTokens::progressTone}));
    } else {
      parts.push_back(StoreScreenshotsStepTitle({.title = "④ 만들기"}));
    }
    parts.push_back(runGrey("Claude 에게 보낼 요청", 12));
    parts.push_back(engine::Container(
        {.key = engine::ValueKey("store.prompt"),
         .padding = engine::EdgeInsets::all(12),
         .decoration = engine::BoxDecoration{.color = RenewalTokens::frameBackground,
                                             .borderRadius = engine::BorderRadius::circular(8)},
         .child = engine::Text({.text = request ? storeScreenshotsPrompt(*request) : problem.value_or(""),
                                .style = engine::TextStyle{.color = request ? RenewalTokens::primaryText : RenewalTokens::secondaryText,
                                                           .fontFamily = std::string(views::kTarvikGeistMono),
                                                           .fontSize = 13,
                                                           .height = 1.5}})}));
    engine::WidgetList buttons;
    std::function<void()> start;
    if (canStart) {
      start = [this, request = *request, command = *readiness->executable, model = readiness->model] {
        startTrusted(command, model, request);
      };
    }
    buttons.push_back(renewalButton(run.starting() ? "Claude 시작 중…" : "Claude로 만들기", start,
                                    {.height = 32, .key = engine::ValueKey("store.start"), .primary = canStart}));
    if (run.running()) {
      buttons.push_back(renewalButton(
          "중지", [controller] { controller->start(controller->run().stop()); },
          {.height = 32, .key = engine::ValueKey("store.stop")}));
    }
    parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
    if (hint && request) parts.push_back(runGrey(*hint));
    if (run.error()) {
      parts.push_back(renewalText(*run.error(), {.color = RenewalTokens::dangerTone, .maxLines = std::nullopt, .size = 13}));
    }
    if (auto* session = run.session()) {
      parts.push_back(sessionTerminal(session, widget().props.terminalHeight));
    } else {
      parts.push_back(engine::Container(
          {.height = std::min(widget().props.terminalHeight, 200.0),
           .alignment = engine::Alignment::center(),
           .padding = engine::EdgeInsets::all(24),
           .decoration = engine::BoxDecoration{.color = RenewalTokens::frameBackground,
                                               .borderRadius = engine::BorderRadius::circular(8)},
           .child = renewalText("「Claude로 만들기」를 누르면 여기에 Claude Code 터미널이 열려요. 문구 확인 · 권한 승인 같은 "
                                "대화는 터미널에서 이어 가세요.",
                                {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 13,
                                 .textAlign = engine::TextAlign::center})}));
    }
    if (!run.blockedHosts().empty()) parts.push_back(blockedHosts(run.blockedHosts(), run.starting()));
    if (run.request()) parts.push_back(results(run.request()->appName, run.resultsFolder()));
    return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                        .spacing = 12,
                                        .children = std::move(parts)}),
                        {.padding = engine::EdgeInsets::all(16)});
  }

  void initState() override {
    auto* controller = widget().props.controller;
    const auto rebuild = [this] { setState([] {}); };
    listening_.push_back(controller->draft().addListener(rebuild));
    listening_.push_back(controller->setup().addListener(rebuild));
    listening_.push_back(controller->capture().addListener(rebuild));
    listening_.push_back(controller->run().addListener(rebuild));
  }

 private:
  void syncSelection(const std::vector<std::string>& hosts) {
    std::string joined;
    for (const auto& host : hosts) joined += (joined.empty() ? "" : ",") + host;
    if (joined == shownHosts_) return;
    shownHosts_ = joined;
    if (hosts.empty()) selected_.clear();
    for (const auto& host : hosts) {
      if (isFigmaHost(host)) selected_.insert(host);
    }
  }

  void startTrusted(std::string command, std::string model, StoreScreenshotsRequest request) {
    auto* controller = widget().props.controller;
    const auto* store = widget().props.trustStore;
    auto path = widget().props.workspacePath;
    auto weak = weak_.weak();
    auto task = [](StoreScreenshotsRunCardState* self, platform::WeakPtr<StoreScreenshotsRunCardState> alive,
                   StoreScreenshotsController* c, const WorkspaceTrustStore* trust, std::string folder, std::string cmd,
                   std::string mdl, StoreScreenshotsRequest req) -> awaitable<void> {
      if (trust) {
        auto asking = confirmWorkspaceTrust(
            self->context(), *trust, folder, TrustReason::agentRun,
            std::string("스토어 스크린샷은 Claude 가 파일을 만들고 명령을 실행해야 해서 제한 모드로는 할 수 없어요. 이 저장소를 "
                        "신뢰해야 시작할 수 있어요."));
        const auto answer = co_await std::move(asking);
        if (!alive || answer != WorkspaceTrust::trusted) co_return;
      }
      co_await c->run().start(std::move(cmd), std::move(mdl), std::move(folder), std::move(req));
    };
    controller->start(
        task(this, weak, controller, store, std::move(path), std::move(command), std::move(model), std::move(request)));
  }

  WidgetRef sessionTerminal(TarvikXtermSession* session, double height) {
    return engine::ListenableBuilder(
        {.listenable = &session->exitCode(), .builder = [session, height](engine::BuildContext&, const WidgetRef&) {
           const auto code = session->exitCode().value();
           return engine::Column(
               {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                .spacing = 8,
                .children = {runGrey(code ? "Claude Code 세션이 끝났어요(종료 코드 " + std::to_string(*code) + ")."
                                          : "터미널에서 Claude 와 이어서 이야기하세요 — 빠진 정보 · 문구 초안 확인 · 권한 승인을 여기서 해요."),
                             engine::SizedBox({.height = height,
                                               .child = engine::ClipRRect(
                                                   {.borderRadius = engine::BorderRadius::circular(8),
                                                    .child = TarvikXtermView({.key = engine::ObjectKey(session), .session = session})})})}});
         }});
  }

  WidgetRef blockedHosts(const std::vector<std::string>& hosts, bool starting) {
    engine::WidgetList toggles;
    for (const auto& host : hosts) {
      const bool chosen = selected_.contains(host);
      toggles.push_back(renewalButton(chosen ? "✓ " + host : host,
                                      [this, host] {
                                        setState([this, host] {
                                          if (!selected_.erase(host)) selected_.insert(host);
                                        });
                                      },
                                      {.height = 28, .key = engine::ValueKey("store.blocked." + host), .primary = chosen}));
    }
    std::function<void()> allow;
    if (!selected_.empty() && !starting) {
      allow = [this] {
        auto* controller = widget().props.controller;
        controller->start(controller->run().allowAndResume(selected_));
      };
    }
    return engine::Container(
        {.key = engine::ValueKey("store.blockedHosts"),
         .padding = engine::EdgeInsets::all(12),
         .decoration = engine::BoxDecoration{.color = RenewalTokens::attentionTone.withOpacity(0.12),
                                             .borderRadius = engine::BorderRadius::circular(8)},
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 8,
              .children = {renewalText("네트워크 정책이 막은 호스트",
                                       {.color = RenewalTokens::attentionTone, .size = 14, .weight = engine::FontWeight::w600}),
                           runGrey("Claude 가 아래 주소에 접속하려다 막혔어요. 작업이 이 때문에 멈췄다면 고른 주소를 허용하고 이어서 "
                                   "하세요. Figma 주소는 미리 골라 두었어요. 허용은 앱을 끌 때까지만 유지돼요.",
                                   12),
                           engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(toggles)}),
                           engine::Align({.alignment = engine::Alignment::centerLeft(),
                                          .child = renewalButton("허용하고 이어서 하기", allow,
                                                                 {.height = 32, .key = engine::ValueKey("store.allowHosts"),
                                                                  .primary = true})})}})});
  }

  WidgetRef results(const std::string& appName, const std::optional<std::string>& folder) {
    auto open = widget().props.openExternally;
    engine::WidgetList buttons{renewalButton(
        "Figma에서 보기", [open] { if (open) open(std::string(kStoreFigmaKitAddress)); },
        {.height = 32, .key = engine::ValueKey("store.openOutput")})};
    if (folder) {
      buttons.push_back(renewalButton(
          "결과 폴더 열기", [open, folder = *folder] { if (open) open("file://" + folder); },
          {.height = 32, .key = engine::ValueKey("store.openResults")}));
    }
    return engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .spacing = 8,
         .children = {runGrey("결과는 키트의 「Output — " + appName +
                                  "」 페이지에 생겨요. 섹션을 고르고 Export 하면 규격 그대로 내려받을 수 있어요.",
                              12),
                      engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)})}});
  }

  std::vector<platform::Subscription> listening_;
  std::set<std::string> selected_;
  std::string shownHosts_;
  platform::WeakPtrFactory<StoreScreenshotsRunCardState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> StoreScreenshotsRunCard::createState() const {
  return std::make_unique<StoreScreenshotsRunCardState>();
}

}  // namespace tarvik
