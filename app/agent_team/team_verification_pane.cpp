#include "app/agent_team/team_verification_pane.hpp"

#include "app/agent_team/agent_team_feature.hpp"
#include "app/agent_team/team_verification_controller.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdio>
#include <ctime>

namespace tarvik {

namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using Target = TeamVerificationController::Target;

engine::Color paneColor(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(color));
}

engine::TextStyle paneStyle(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  return kit::CoreTextStyleToToolkit::toValue(style, kit::Theme::of(context), paneColor(context, color));
}

WidgetRef subdued(BuildContext& context, std::string text, const CoreTextStyle& style) {
  return engine::Text(
      {.text = std::move(text), .style = paneStyle(context, style, kit::Theme::of(context).colorScheme().onSurfaceSubtle())});
}

std::string targetLabel(const Target& target) {
  return target.task.spec.title + " · " + std::string(codingAgentLabel(target.task.spec.provider));
}

std::string stateText(const TeamCheckResult& result) {
  switch (result.state) {
    case TeamCheckState::notRun:
      return "미실행";
    case TeamCheckState::running:
      return "진행 중";
    case TeamCheckState::passed:
      return result.passedTests ? std::to_string(*result.passedTests) + "개 통과" : "통과";
    case TeamCheckState::failed:
      return result.exitCode ? "실패 · 종료 코드 " + std::to_string(*result.exitCode) : "실패";
    case TeamCheckState::noTarget:
      return "대상 없음";
    case TeamCheckState::unavailable:
      return "실행을 확인하지 못함";
    case TeamCheckState::timedOut: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(result.durationMs.value_or(0)) / 1000.0);
      return std::string("시간 초과 · ") + seconds + "초";
    }
    case TeamCheckState::cancelled:
      return "중지됨";
    case TeamCheckState::interrupted:
      return "앱 종료로 중단됨";
  }
  return "";
}

std::string_view reasonText(TeamCheckReason reason) {
  switch (reason) {
    case TeamCheckReason::noPubspec:
      return "pubspec.yaml 없음";
    case TeamCheckReason::noSources:
      return "Dart 소스 없음";
    case TeamCheckReason::noTests:
      return "실행된 테스트 없음";
    case TeamCheckReason::noDesktopTarget:
      return "통합 테스트를 실행할 데스크톱 대상 없음";
    case TeamCheckReason::pinnedSdkUnavailable:
      return "프로젝트에 고정한 SDK를 확인할 수 없음";
    case TeamCheckReason::invalidProject:
      return "프로젝트 구성을 확인할 수 없음";
    case TeamCheckReason::tooManyTargets:
      return "검증 파일 목록이 실행 인수 한도를 넘음";
    case TeamCheckReason::processUnavailable:
      return "검증 도구를 시작하거나 읽을 수 없음";
    case TeamCheckReason::processFailed:
      return "";
    case TeamCheckReason::incompleteReport:
      return "완료 보고서가 불완전함";
    case TeamCheckReason::outputLimit:
      return "출력 크기 한도 초과";
  }
  return "";
}

std::string localIso(TeamVerification::Time time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto micros = (time - seconds).count();
  const std::time_t t = seconds.time_since_epoch().count();
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros));
  return text;
}

class TeamVerificationPaneState final : public engine::State<TeamVerificationPane> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "team.verification");
    open();
  }
  void didUpdateWidget(const TeamVerificationPane& old) override {
    if (old.props.feature != widget().props.feature) open();
  }
  void dispose() override {
    listening_ = {};
    tasks_.reset();
    popover_.dispose();
  }
  WidgetRef build(BuildContext& context) override;

 private:
  void open() {
    tasks_->cancelAll();
    listening_ = {};
    controller_ = nullptr;
    failed_ = false;
    tasks_->spawn(openController(weak_.weak(), ++generation_));
  }
  static awaitable<void> openController(platform::WeakPtr<TeamVerificationPaneState> self, int generation) {
    TeamVerificationController* controller = nullptr;
    bool failed = false;
    try {
      if (self->widget().props.openChecks) {
        controller = co_await self->widget().props.openChecks();
      } else if (self->widget().props.feature != nullptr) {
        controller = co_await self->widget().props.feature->openChecks();
      } else {
        failed = true;
      }
    } catch (...) {
      failed = true;
    }
    if (!self || !self->mounted() || generation != self->generation_) co_return;
    self->setState([&] {
      self->failed_ = failed || controller == nullptr;
      self->controller_ = controller;
      if (controller != nullptr) {
        self->listening_ = controller->addListener([s = self] {
          if (s && s->mounted()) s->setState();
        });
      }
    });
  }

  double buttonHeight(BuildContext& context) const {
    return 13 * engine::MediaQuery::textScaleFactorOf(context) > 19.5 ? 56 : 32;
  }
  WidgetRef message(BuildContext& context, std::string title, std::optional<std::string> second = {}) {
    const auto& theme = kit::Theme::of(context);
    WidgetList lines{engine::Text({.text = std::move(title),
                                   .style = paneStyle(context, theme.typography().titleSmall,
                                                      theme.colorScheme().onSurface()),
                                   .textAlign = engine::TextAlign::center})};
    if (second) {
      lines.push_back(engine::Text({.text = std::move(*second),
                                    .style = paneStyle(context, theme.typography().bodySmall,
                                                       theme.colorScheme().onSurfaceSubtle()),
                                    .textAlign = engine::TextAlign::center}));
    }
    return engine::Center({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .spacing = 6,
                                                    .children = std::move(lines)})});
  }
  WidgetRef selector(BuildContext& context, const std::string& folder, const std::optional<Target>& selected);
  WidgetRef taskList(BuildContext& context, const std::string& folder);
  WidgetRef verificationView(BuildContext& context, const std::string& folder);
  std::function<void()> navigateTo(BuildContext& context, RenewalDestination destination);
  WidgetRef runControl(BuildContext& context, const std::optional<Target>& selected);
  void appendResults(BuildContext& context, const TeamVerification& latest, WidgetList& column);
  void appendNotices(BuildContext& context, const std::optional<TeamVerification>& latest, WidgetList& column);
  void spawn(awaitable<void> work) { tasks_->spawn(std::move(work)); }

  TeamVerificationController* controller_ = nullptr;
  bool failed_ = false;
  int generation_ = 0;
  kit::PopoverController popover_;
  platform::Subscription listening_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TeamVerificationPaneState> weak_{this};
};

WidgetRef TeamVerificationPaneState::taskList(BuildContext& context, const std::string& folder) {
  const auto targets = controller_->targets(folder);
  WidgetList items;
  if (targets.empty()) {
    items.push_back(engine::Padding({.padding = engine::EdgeInsets::all(8),
                                     .child = subdued(context, "이 프로젝트의 에이전트 작업이 없어요.",
                                                      kit::Theme::of(context).typography().bodySmall)}));
  }
  auto weak = weak_.weak();
  for (const auto& target : targets) {
    items.push_back(kit::Button(
        {.key = engine::ValueKey("team.verification.task." + target.run.id + "." + target.task.id),
         .child = engine::Text({.text = targetLabel(target), .overflow = engine::TextOverflow::ellipsis, .maxLines = 1}),
         .onPressed = platform::bindWeak(weak,
                                         [folder, target](TeamVerificationPaneState& s) {
                                           s.popover_.close();
                                           if (s.controller_ != nullptr) s.spawn(s.controller_->select(folder, target));
                                         }),
         .variant = CoreButtonVariant::ghost,
         .alignment = engine::Alignment::centerLeft(),
         .expand = true}));
  }
  return engine::SingleChildScrollView(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = std::move(items)})});
}

WidgetRef TeamVerificationPaneState::selector(BuildContext& context, const std::string& folder,
                                              const std::optional<Target>& selected) {
  const double paneWidth = engine::MediaQuery::sizeOf(context).width;
  const double width = paneWidth >= 360 ? 280 : std::max(0.0, paneWidth - 32);
  const double listWidth = paneWidth < 380 ? std::max(0.0, paneWidth - 32) : 340;
  const std::string text = selected ? targetLabel(*selected) : "검증할 작업 선택";
  WidgetRef button = kit::Button(
      {.key = engine::ValueKey(std::string("team.verification.select")),
       .child = engine::Text({.text = text, .overflow = engine::TextOverflow::ellipsis, .maxLines = 1}),
       .trailing = kit::Icon({.name = {"lucide", "chevron-down"}, .style = CoreIconStyle{.size = 14}}),
       .onPressed = [this] { popover_.toggle(); },
       .variant = CoreButtonVariant::secondary,
       .alignment = engine::Alignment::centerLeft(),
       .expand = true});
  button = kit::Tooltip({.message = selected ? selected->task.spec.title : "검증할 작업 선택",
                         .child = std::move(button),
                         .position = CoreTooltipPosition::top,
                         .showDelay = std::chrono::milliseconds(150),
                         .hideDelay = std::chrono::milliseconds(150)});
  return engine::SizedBox(
      {.width = width,
       .child = kit::Popover({.placement = CorePopoverPlacement::bottomStart,
                              .controller = &popover_,
                              .trigger = CorePopoverTrigger::manual,
                              .content = engine::SizedBox(
                                  {.width = listWidth,
                                   .child = engine::ConstrainedBox(
                                       {.constraints = engine::BoxConstraints{.maxWidth = listWidth, .maxHeight = 300},
                                        .child = taskList(context, folder)})}),
                              .child = std::move(button)})});
}

WidgetRef TeamVerificationPaneState::verificationView(BuildContext& context, const std::string& folder) {
  const auto& typography = kit::Theme::of(context).typography();
  auto& c = *controller_;
  const auto selected = c.selected(folder);
  const auto latest = selected ? c.latest(*selected) : std::nullopt;
  const double height = buttonHeight(context);

  WidgetRef summary = engine::Text(
      {.key = engine::ValueKey(std::string("team.verification.summary")),
       .text = latest ? "자가 검증 " + std::to_string(latest->passed()) + " / 4 통과" : "검증 전",
       .style = paneStyle(context, typography.labelMedium, kit::Theme::of(context).colorScheme().onSurfaceSubtle())});
  WidgetList column{engine::Wrap({.spacing = 8,
                                  .runSpacing = 8,
                                  .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                  .children = {selector(context, folder, selected), std::move(summary),
                                               views::TarvikButton(
                                                   {.key = engine::ValueKey(std::string("team.verification.board")),
                                                    .label = "작업 보드에서 보기",
                                                    .onPressed = navigateTo(context, RenewalDestination::board),
                                                    .quiet = true,
                                                    .height = height}),
                                               runControl(context, selected)}})};
  if (!selected) {
    column.push_back(subdued(context, "멀티에이전트에서 실행한 작업을 골라 주세요. 결과는 작업 폴더에서 검증한 시점의 기록이에요.",
                             typography.bodySmall));
  } else if (isActive(selected->task.status)) {
    column.push_back(subdued(context, "에이전트 작업이 끝난 뒤 검증할 수 있어요.", typography.bodySmall));
  }
  if (latest) appendResults(context, *latest, column);
  appendNotices(context, latest, column);
  return engine::SingleChildScrollView(
      {.key = engine::ValueKey(std::string("team.verification.scroll")),
       .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                          .spacing = 10,
                                                          .children = std::move(column)})})});
}

std::function<void()> TeamVerificationPaneState::navigateTo(BuildContext& context, RenewalDestination destination) {
  return [&context, destination] { context.dispatchNotification(renewalNavigationRequest(destination)); };
}

WidgetRef TeamVerificationPaneState::runControl(BuildContext& context,
                                                const std::optional<Target>& selected) {
  auto& c = *controller_;
  const double height = buttonHeight(context);
  if (selected && c.isVerifying(*selected)) {
    return views::TarvikButton({.key = engine::ValueKey(std::string("team.verification.cancel")),
                                .label = "검증 중지",
                                .onPressed = [controller = controller_] { controller->cancel(); },
                                .quiet = true,
                                .height = height});
  }
  if (c.verifying()) return subdued(context, "다른 작업을 검증하고 있어요.", kit::Theme::of(context).typography().bodySmall);
  const bool enabled = selected && !isActive(selected->task.status) && !c.closing();
  std::function<void()> run;
  if (enabled) {
    run = platform::bindWeak(weak_.weak(), [target = *selected](TeamVerificationPaneState& s) {
      if (s.controller_ != nullptr) s.spawn(s.controller_->verify(target));
    });
  }
  return views::TarvikButton({.key = engine::ValueKey(std::string("team.verification.run")),
                              .label = "검증 실행",
                              .onPressed = std::move(run),
                              .height = height});
}

void TeamVerificationPaneState::appendResults(BuildContext& context, const TeamVerification& latest, WidgetList& column) {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  for (const auto& result : latest.results()) {
    CoreColor color = scheme.onSurfaceSubtle();
    if (result.state == TeamCheckState::passed) color = scheme.success();
    if (result.state == TeamCheckState::failed || result.state == TeamCheckState::timedOut) color = scheme.error();
    column.push_back(engine::Text(
        {.key = engine::ValueKey("team.verification.result." + std::string(platform::enumValueName(result.check))),
         .text = TeamVerificationPane::resultText(result),
         .style = engine::TextStyle{.color = paneColor(context, color),
                                    .fontFamily = std::string(kit::kGeistMonoFamily),
                                    .fontSize = 13,
                                    .height = 1.8}}));
  }
  column.push_back(kit::Tooltip(
      {.message = localIso(latest.startedAt()),
       .child = subdued(context, "검증 시점의 결과 · " + std::to_string(latest.attempt()) + "번째 실행",
                        theme.typography().labelSmall)}));
}

void TeamVerificationPaneState::appendNotices(BuildContext& context, const std::optional<TeamVerification>& latest,
                                              WidgetList& column) {
  const auto& typography = kit::Theme::of(context).typography();
  auto& c = *controller_;
  const double height = buttonHeight(context);
  if (c.awaitingExit() && latest && latest->finishedAt()) {
    column.push_back(subdued(context, "검증 프로세스 종료를 확인하고 있어요.", typography.bodySmall));
  }
  if (c.verifyFailed()) {
    column.push_back(
        subdued(context, "작업 폴더를 확인하지 못했어요. 작업 보드에서 폴더 상태를 확인해 주세요.", typography.bodySmall));
  }
  if (c.untrusted()) {
    column.push_back(subdued(
        context, "이 저장소를 신뢰한 뒤 검증할 수 있어요. 프로젝트 목록에서 저장소 신뢰 상태를 확인해 주세요.",
        typography.bodySmall));
    column.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(),
                                    .child = views::TarvikButton(
                                        {.key = engine::ValueKey(std::string("team.verification.trust")),
                                         .label = "프로젝트 목록",
                                         .onPressed = navigateTo(context, RenewalDestination::apps),
                                         .height = height})}));
  }
  if (c.saveFailed()) {
    column.push_back(subdued(context,
                             "검증 기록을 저장하지 못했어요. 검증을 반복하지 않고 저장을 다시 시도할 수 있어요.",
                             typography.bodySmall));
    column.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = views::TarvikButton({.key = engine::ValueKey(std::string("team.verification.save")),
                                       .label = "기록 다시 저장",
                                       .onPressed = platform::bindWeak(weak_.weak(),
                                                                       [](TeamVerificationPaneState& s) {
                                                                         if (s.controller_ != nullptr) {
                                                                           s.spawn(s.controller_->save());
                                                                         }
                                                                       }),
                                       .height = height})}));
  }
}

WidgetRef TeamVerificationPaneState::build(BuildContext& context) {
  if (failed_) return message(context, "검증 기록을 열지 못했어요", "멀티에이전트에서 작업 기록을 확인해 주세요.");
  if (controller_ == nullptr) return message(context, "검증 기록을 불러오는 중…");
  const auto& folder = widget().props.folder;
  if (!folder) return message(context, "열린 프로젝트 없음", "프로젝트를 열고 작업을 선택해 주세요.");
  if (controller_->restoring()) return message(context, "검증 기록을 불러오는 중…");
  if (controller_->loadFailed()) {
    const auto& theme = kit::Theme::of(context);
    return engine::Center(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .spacing = 12,
              .children = {engine::Text({.text = "검증 기록을 읽지 못했어요. 기존 파일은 보존했어요.",
                                         .style = paneStyle(context, theme.typography().bodySmall,
                                                            theme.colorScheme().onSurface())}),
                           views::TarvikButton({.key = engine::ValueKey(std::string("team.verification.reload")),
                                                .label = "다시 불러오기",
                                                .onPressed = platform::bindWeak(weak_.weak(),
                                                                                [](TeamVerificationPaneState& s) {
                                                                                  if (s.controller_ != nullptr) {
                                                                                    s.spawn(s.controller_->restore());
                                                                                  }
                                                                                }),
                                                .height = 40})}})});
  }
  return verificationView(context, *folder);
}

}  // namespace

std::string TeamVerificationPane::resultText(const TeamCheckResult& result) {
  std::string text = std::string(teamCheckLabel(result.check)) + " · " + stateText(result);
  if (result.skippedTests && *result.skippedTests != 0) text += " · " + std::to_string(*result.skippedTests) + "개 건너뜀";
  if (result.reason && *result.reason != TeamCheckReason::processFailed) text += " · " + std::string(reasonText(*result.reason));
  return text;
}

std::unique_ptr<engine::StateBase> TeamVerificationPane::createState() const {
  return std::make_unique<TeamVerificationPaneState>();
}

}  // namespace tarvik
