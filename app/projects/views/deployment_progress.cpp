#include "app/projects/views/deployment_progress.hpp"

#include "app/design/components/layout/step_item.hpp"
#include "app/projects/views/deployment_confirmation.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kProgressDim{0xFF9BA1AB};
constexpr engine::Color kProgressRed{0xFFFF6B6B};
constexpr engine::Color kProgressGreen{0xFF4ADE80};
constexpr engine::Color kProgressTrace{0xFF111317};

engine::Key progressKey(const std::string& name) { return engine::ValueKey(name); }

std::string shortSha(const std::string& sha) { return sha.substr(0, 7); }

std::string hostOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto start = scheme + 3;
  const auto end = url.find_first_of("/:?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string phaseDuration(const DeploymentPhaseObservation& phase) {
  if (!phase.startedAt || !phase.completedAt) return "—";
  return deploymentDuration(phase.completedAt->instant - phase.startedAt->instant);
}

/// The observation of the step of `phase`: a failed health check shows on the traffic step.
const DeploymentPhaseObservation* stepObservation(const DeploymentObservation& observation, DeploymentPhase phase) {
  auto find = [&](DeploymentPhase p) -> const DeploymentPhaseObservation* {
    const auto it = observation.phases.find(p);
    return it == observation.phases.end() ? nullptr : &it->second;
  };
  if (phase == DeploymentPhase::switchTraffic) {
    if (const auto* health = find(DeploymentPhase::health); health != nullptr && health->failed()) return health;
  }
  return find(phase);
}

WidgetRef progressPanel(const char* key, WidgetList children, std::optional<engine::Color> color = std::nullopt) {
  return views::TarvikPanel({.key = progressKey(key),
                             .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                      .spacing = 12,
                                                      .children = std::move(children)}),
                             .contentInset = engine::EdgeInsets::all(18),
                             .color = color.value_or(engine::Color(0xFF1D2025))});
}

}  // namespace

std::string deploymentDuration(std::chrono::microseconds span) {
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count());
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buffer;
}

std::string deploymentObservedStamp(const DateTime& time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.instant);
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  localtime_r(&t, &local);
  const auto micros = (time.instant - seconds).count();
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(micros / 1000));
  std::string out = buffer;
  if (micros % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(micros % 1000));
    out += buffer;
  }
  return out;
}

std::unique_ptr<engine::StateBase> DeploymentProgress::createState() const {
  return std::make_unique<DeploymentProgressState>();
}

DeploymentProgressState::DeploymentProgressState() = default;
DeploymentProgressState::~DeploymentProgressState() = default;

void DeploymentProgressState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.progress");
}

void DeploymentProgressState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void DeploymentProgressState::act(std::function<awaitable<void>()> operation) {
  if (error_) setState([&] { error_.reset(); });
  tasks_->spawn([](platform::WeakPtr<DeploymentProgressState> alive,
                   std::function<awaitable<void>()> run) -> awaitable<void> {
    std::exception_ptr failure;
    try {
      co_await run();
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (failure && self != nullptr && self->mounted()) {
      self->setState([&] { self->error_ = deploymentFailureMessage(failure); });
    }
  }(weak_.weak(), std::move(operation)));
}

void DeploymentProgressState::repeat(bool rollback) {
  auto* source = widget().props.source;
  if (source == nullptr) return;
  const auto selected = source->selected();
  if (!selected) return;
  const auto snapshot = source->forProject(selected->projectPath);
  const auto& intent = selected->intent;
  DeploymentVersion version = selected->version;
  std::optional<std::string> digest;
  if (rollback) {
    if (!intent.expectedActiveSha()) return;
    const std::string sha = *intent.expectedActiveSha();
    version = DeploymentVersion{.label = snapshot && snapshot->catalog ? snapshot->catalog->labelFor(sha) : shortSha(sha),
                                .sha = sha};
    if (snapshot && snapshot->catalog) {
      for (const auto& record : snapshot->catalog->history) {
        if (record.sha == sha && record.artifactDigest() == intent.expectedActiveDigest() && record.state == "success") {
          digest = record.artifactDigest();
          break;
        }
      }
    }
  }
  act([alive = weak_.weak(), source, environment = intent.environment(), note = intent.note(),
       path = selected->projectPath, version, rollback, digest]() -> awaitable<void> {
    auto prepared = co_await source->prepare(environment, note, path, version, true, false,
                                             rollback ? DeploymentOperation::rollback : DeploymentOperation::deploy,
                                             digest);
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || !prepared) co_return;
    auto confirm = self->widget().props.confirmProduction;
    if (prepared->intent.environment() == DeploymentEnvironment::production) {
      if (confirm) {
        co_await confirm(prepared);
      } else {
        co_await showDeploymentConfirmation(self->context(), *source, prepared);
      }
      co_return;
    }
    co_await source->start(prepared);
  });
}

WidgetRef DeploymentProgressState::build(engine::BuildContext&) {
  auto* source = widget().props.source;
  if (source == nullptr) return engine::SizedBox({});
  return engine::ListenableBuilder(
      {.listenable = source->listenable(), .builder = [this, source](engine::BuildContext& inner, const WidgetRef&) {
         const auto selected = source->selected();
         if (!selected) return WidgetRef(engine::SizedBox({}));
         return buildSelected(inner, *selected);
       }});
}

WidgetRef DeploymentProgressState::buildSelected(engine::BuildContext&, const SelectedDeployment& selected) {
  const auto& props = widget().props;
  auto* source = props.source;
  const bool busy = source->busy();
  const auto snapshot = source->forProject(selected.projectPath);
  const auto& intent = selected.intent;
  const DateTime now = props.now ? props.now() : DateTime::nowUtc();
  const auto environmentLabel = std::string(labelOf(intent.environment()));

  std::string appName = "앱";
  if (snapshot) {
    appName = snapshot->project.name;
  } else if (props.projects) {
    for (const auto& entry : props.projects()) {
      if (entry.path == selected.projectPath) {
        appName = entry.name;
        break;
      }
    }
  }
  const bool hasCatalog = snapshot && snapshot->catalog;
  std::optional<std::string> previous;
  if (intent.expectedActiveSha()) {
    previous = hasCatalog ? snapshot->catalog->labelFor(*intent.expectedActiveSha()) : shortSha(*intent.expectedActiveSha());
  }
  bool rollbackRecord = false;
  if (hasCatalog && intent.expectedActiveSha()) {
    for (const auto& record : snapshot->catalog->history) {
      if (record.sha == *intent.expectedActiveSha() && record.artifactDigest() == intent.expectedActiveDigest() &&
          record.state == "success") {
        rollbackRecord = true;
        break;
      }
    }
  }
  const auto& observation = selected.observation;
  std::optional<std::string> requester = selected.actor;
  if (!requester && observation && !observation->run.actorLogin.empty()) requester = observation->run.actorLogin;
  const bool running = !observation || observation->run.status != "completed";
  const std::optional<DeploymentOutcome> outcome =
      observation ? std::optional(observation->outcome()) : std::nullopt;
  const DeploymentOutcome shown = outcome.value_or(DeploymentOutcome::running);

  std::string headline;
  std::string badge;
  switch (shown) {
    case DeploymentOutcome::succeeded:
      headline = intent.operation() == DeploymentOperation::rollback ? "롤백 완료" : "배포 완료";
      badge = "성공";
      break;
    case DeploymentOutcome::rolledBack:
      headline = "배포 실패";
      badge = "자동 롤백됨";
      break;
    case DeploymentOutcome::failed:
      headline = "배포 실패";
      badge = "실패";
      break;
    case DeploymentOutcome::cancelled:
      headline = "배포 실행이 취소됐어요";
      badge = "취소됨";
      break;
    case DeploymentOutcome::awaitingEvidence:
      headline = "서비스 반영을 확인하는 중";
      badge = "확인 중";
      break;
    case DeploymentOutcome::running:
      headline = environmentLabel + "에 배포하는 중";
      badge = "진행 중";
      break;
  }

  auto openAddress = [opener = props.openUrl](std::optional<std::string> address) {
    return [opener, address]() -> awaitable<void> {
      bool opened = false;
      if (address && !address->empty() && opener) opened = co_await opener(*address);
      if (!opened) throw std::runtime_error("address not opened");
    };
  };

  WidgetList actions;
  if (running) {
    std::function<void()> cancel;
    if (!busy && selected.runId) cancel = [this, source] { act([source] { return source->cancelSelected(); }); };
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.cancel"), .label = "배포 취소", .onPressed = cancel, .danger = true}));
  } else if (shown == DeploymentOutcome::succeeded) {
    std::function<void()> rollback;
    if (!busy && rollbackRecord) rollback = [this] { repeat(true); };
    actions.push_back(views::TarvikButton({.key = progressKey("deployment.rollback"),
                                           .label = previous ? *previous + "로 롤백" : "이전 버전으로 롤백",
                                           .onPressed = rollback,
                                           .leading = deploymentAsset("undo-2")}));
    std::optional<std::string> app;
    if (observation->release) app = observation->release->applicationUrl;
    actions.push_back(views::TarvikButton({.key = progressKey("deployment.open"),
                                           .label = "열어 보기",
                                           .onPressed = [this, open = openAddress(app)] { act(open); },
                                           .primary = true,
                                           .leading = deploymentAsset("external-link")}));
  } else {
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.output"),
         .label = "출력 전체 보기",
         .onPressed = [this, open = openAddress(observation->run.htmlUrl)] { act(open); }}));
    std::function<void()> retry;
    if (!busy && shown == DeploymentOutcome::rolledBack) retry = [this] { repeat(false); };
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.retry"), .label = "다시 배포", .onPressed = retry, .primary = true}));
  }

  WidgetList top;
  top.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 16,
       .children = {
           engine::Expanded({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 6,
                                  .children = {deploymentText(appName + " · " + environmentLabel,
                                                              {.color = kProgressDim,
                                                               .size = 15,
                                                               .weight = engine::FontWeight::w500}),
                                               engine::Wrap(
                                                   {.spacing = 12,
                                                    .runSpacing = 6,
                                                    .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                    .children = {deploymentText(headline,
                                                                                {.letterSpacing = -0.56,
                                                                                 .lineHeight = 1.3,
                                                                                 .maxLines = std::nullopt,
                                                                                 .size = 28,
                                                                                 .weight = engine::FontWeight::bold}),
                                                                 DeploymentStatusBadge(
                                                                     {.key = progressKey("deployment.progress.badge"),
                                                                      .label = badge,
                                                                      .success = shown == DeploymentOutcome::succeeded,
                                                                      .danger = shown == DeploymentOutcome::failed ||
                                                                                shown == DeploymentOutcome::rolledBack,
                                                                      .running = running})}})}})}),
           engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(actions)})}}));

  const std::optional<std::string> alert = error_ ? error_ : selected.message;
  if (alert) {
    std::function<void()> recheck;
    if (!busy) recheck = [this, source] { act([source] { return source->refresh(); }); };
    top.push_back(views::TarvikAlert({.key = progressKey("deployment.progress.error"),
                                      .title = *alert,
                                      .message = "같은 요청의 결과를 확인한 뒤 다음 작업을 진행해 주세요.",
                                      .tone = views::TarvikAlertTone::danger,
                                      .action = views::TarvikButton({.key = progressKey("deployment.progress.recheck"),
                                                                     .label = "다시 확인",
                                                                     .onPressed = recheck,
                                                                     .height = 32})}));
  }

  // What is deployed.
  auto metaRow = [](std::string label, std::string value) {
    return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                        .children = {engine::SizedBox({.width = 90,
                                                       .child = deploymentText(std::move(label),
                                                                               {.color = kProgressDim,
                                                                                .size = 13,
                                                                                .weight = engine::FontWeight::w500})}),
                                     engine::Expanded({.child = deploymentText(
                                                           std::move(value), {.maxLines = std::nullopt,
                                                                              .size = 13,
                                                                              .weight = engine::FontWeight::w500})})}});
  };
  WidgetList meta{deploymentText("이번 배포", {.size = 16, .weight = engine::FontWeight::bold}),
                  metaRow("버전", selected.version.label), metaRow("환경", environmentLabel),
                  metaRow("요청", requester.value_or("확인 중") + " · " + deploymentRelative(intent.createdAt(), now))};
  if (intent.environment() == DeploymentEnvironment::production && selected.actor) {
    meta.push_back(metaRow("확인", *selected.actor));
  }
  meta.push_back(metaRow("변경", intent.note().empty() ? shortSha(intent.sourceSha()) : intent.note()));
  meta.push_back(metaRow("되돌릴 버전", previous.value_or("확인된 이전 버전 없음")));
  WidgetRef metadata = progressPanel("deployment.progress.metadata", std::move(meta));

  // The phases.
  Microseconds end = now.instant;
  if (observation && observation->run.status == "completed") {
    std::optional<Microseconds> latest;
    for (const auto& [phase, seen] : observation->phases) {
      if (seen.completedAt && (!latest || seen.completedAt->instant > *latest)) latest = seen.completedAt->instant;
    }
    if (latest) end = *latest;
  }
  WidgetList phases{engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 10,
       .children = {deploymentText("진행", {.size = 18, .weight = engine::FontWeight::bold}),
                    engine::Expanded({.child = deploymentText(
                                          selected.version.label + " · " +
                                              deploymentDuration(end - intent.createdAt().instant),
                                          {.color = kProgressDim, .mono = true, .size = 12})})}})};
  for (const auto& [phase, label] : {std::pair{DeploymentPhase::build, "빌드"}, {DeploymentPhase::check, "검사"},
                                     {DeploymentPhase::upload, "올리기"}, {DeploymentPhase::switchTraffic, "트래픽 전환"}}) {
    const auto* seen = observation ? stepObservation(*observation, phase) : nullptr;
    CoreStepStatus status = CoreStepStatus::todo;
    std::string note = "대기";
    if (seen != nullptr) {
      if (seen->failed()) {
        status = CoreStepStatus::failed;
      } else if (seen->succeeded()) {
        status = CoreStepStatus::done;
      } else if (seen->status == "in_progress") {
        status = CoreStepStatus::current;
      }
      if (seen->failed()) {
        note = "상태 검사";
      } else if (!seen->completedAt) {
        note = seen->status == "in_progress" ? "진행 중" : "대기";
      } else {
        note = phaseDuration(*seen);
      }
    }
    phases.push_back(kit::StepItem({.key = progressKey("deployment.progress.step." + std::string(nameOf(phase))),
                                    .label = label,
                                    .status = status,
                                    .note = note}));
  }
  const std::string versionLabel = selected.version.label;
  switch (shown) {
    case DeploymentOutcome::succeeded: {
      std::string body = hostOf(observation->release ? observation->release->applicationUrl : std::string()) +
                         "의 현재 소스·아티팩트와 정상 응답을 확인했어요.";
      if (rollbackRecord && previous) body += " " + *previous + "로 되돌릴 수 있어요.";
      phases.push_back(views::TarvikAlert({.title = environmentLabel + "에 " + versionLabel + "을 배포했어요",
                                           .message = body,
                                           .tone = views::TarvikAlertTone::success}));
      break;
    }
    case DeploymentOutcome::rolledBack:
      phases.push_back(views::TarvikAlert({.title = "트래픽 전환 후 상태 검사에 실패했어요.",
                                           .message = previous.value_or("이전 버전") +
                                                      "로 복원했고, 이전 아티팩트의 정상 응답을 확인했어요.",
                                           .tone = views::TarvikAlertTone::danger}));
      break;
    case DeploymentOutcome::failed:
    case DeploymentOutcome::cancelled:
      phases.push_back(views::TarvikAlert(
          {.title = shown == DeploymentOutcome::failed ? "배포 실행이 완료되지 못했어요." : "워크플로 취소를 확인했어요.",
           .message = "현재 서비스 반영 여부를 다시 확인해 주세요. 확인되지 않은 복원을 완료로 표시하지 않습니다.",
           .tone = views::TarvikAlertTone::danger}));
      break;
    case DeploymentOutcome::awaitingEvidence:
      phases.push_back(views::TarvikAlert({.title = "실행 결과와 현재 서비스 응답을 대조하고 있어요.",
                                           .message = "서비스의 현재 버전이 확인되면 완료 상태로 바뀝니다.",
                                           .tone = views::TarvikAlertTone::info}));
      break;
    case DeploymentOutcome::running:
      break;
  }
  WidgetRef phasesPanel = progressPanel("deployment.progress.phases", std::move(phases));

  // The raw trace.
  WidgetList trace{deploymentText("출력", {.color = kProgressDim, .size = 13, .weight = engine::FontWeight::w600})};
  auto traceLine = [](std::string text, engine::Color color) {
    return deploymentText(std::move(text), {.color = color, .maxLines = std::nullopt, .mono = true, .size = 12});
  };
  if (!observation) {
    trace.push_back(traceLine(selected.runId ? "실행 " + std::to_string(*selected.runId) + "의 상태를 읽는 중입니다."
                                             : std::string("요청의 실행 번호를 다시 찾는 중입니다."),
                              kProgressDim));
  } else {
    for (const auto& [phase, seen] : observation->phases) {
      std::string line = "[" + std::string(nameOf(phase)) + "] " + seen.status;
      if (seen.conclusion) line += " · " + *seen.conclusion;
      if (seen.completedAt) line += " · " + phaseDuration(seen);
      const engine::Color color = seen.failed() ? kProgressRed : seen.succeeded() ? kProgressGreen : kProgressDim;
      trace.push_back(traceLine(std::move(line), color));
    }
  }
  WidgetRef tracePanel = progressPanel("deployment.progress.trace", std::move(trace), kProgressTrace);

  WidgetList footer;
  if (observation) {
    footer.push_back(deploymentText("마지막 확인 " + deploymentObservedStamp(observation->observedAt),
                                    {.color = kProgressDim, .size = 12}));
  }
  footer.push_back(engine::Spacer());
  footer.push_back(views::TarvikButton({.key = progressKey("deployment.back"),
                                        .label = "배포 목록",
                                        .onPressed = [source] { source->showOverview(); },
                                        .quiet = true,
                                        .height = 32}));
  std::function<void()> reload;
  if (!busy) reload = [this, source] { act([source] { return source->refresh(); }); };
  footer.push_back(views::TarvikButton({.key = progressKey("deployment.refresh"),
                                        .label = "새로고침",
                                        .onPressed = reload,
                                        .quiet = true,
                                        .height = 32}));

  auto body = [top, metadata, phasesPanel, tracePanel, footer](engine::BuildContext&,
                                                                const engine::BoxConstraints& constraints) -> WidgetRef {
    const bool wide = constraints.maxWidth >= 900;
    const double margin = constraints.maxWidth >= 600 ? 28 : 16;
    WidgetList column = top;
    const WidgetRef footerRow = engine::Row({.spacing = 8, .children = footer});
    auto page = [&](WidgetList children) {
      return engine::Padding({.padding = engine::EdgeInsets::all(margin),
                              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                       .spacing = 18,
                                                       .children = std::move(children)})});
    };
    if (!wide) {
      column.push_back(phasesPanel);
      column.push_back(metadata);
      column.push_back(tracePanel);
      column.push_back(footerRow);
      return engine::SingleChildScrollView({.key = progressKey("deployment.progress"), .child = page(std::move(column))});
    }
    // Side by side the row fills at least the visible height, the trace taking what the
    // phases leave, so that the footer stays at the bottom of a short run.
    column.push_back(engine::Expanded({.child = engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .spacing = 16,
         .children = {engine::Expanded({.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 16,
                                                                 .children = {phasesPanel,
                                                                              engine::Expanded({.child = tracePanel})}})}),
                      engine::SizedBox({.width = 340,
                                        .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .children = {metadata}})})}})}));
    column.push_back(footerRow);
    WidgetRef filled = page(std::move(column));
    if (std::isfinite(constraints.maxHeight)) {
      filled = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.minHeight = constraints.maxHeight},
                                       .child = engine::IntrinsicHeight({.child = std::move(filled)})});
    }
    return engine::SingleChildScrollView({.key = progressKey("deployment.progress"), .child = std::move(filled)});
  };
  return engine::LayoutBuilder({.builder = std::move(body)});
}

}  // namespace tarvik
