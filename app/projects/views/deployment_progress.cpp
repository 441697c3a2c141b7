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
#include "platform/async/event_loop.hpp"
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

/// The app's name: its snapshot's, else the registered project's at `path`.
std::string appNameOf(const std::optional<ProjectDeploymentSnapshot>& snapshot,
                      const std::function<std::vector<ProjectEntry>()>& projects, const std::string& path) {
  std::string appName = "앱";
  if (snapshot) {
    appName = snapshot->project.name;
  } else if (projects) {
    for (const auto& entry : projects()) {
      if (entry.path == path) {
        appName = entry.name;
        break;
      }
    }
  }
  return appName;
}

/// Whether the history holds a successful run of the version a rollback returns to, with
/// the same artifact.
bool hasRollbackRecord(const std::optional<ProjectDeploymentSnapshot>& snapshot, const DeploymentIntent& intent) {
  if (!(snapshot && snapshot->catalog) || !intent.expectedActiveSha()) return false;
  for (const auto& record : snapshot->catalog->history) {
    if (record.sha == *intent.expectedActiveSha() && record.artifactDigest() == intent.expectedActiveDigest() &&
        record.state == "success") {
      return true;
    }
  }
  return false;
}

struct OutcomeTitle {
  std::string headline;
  std::string badge;
};

OutcomeTitle outcomeTitle(DeploymentOutcome shown, DeploymentOperation operation, const std::string& environmentLabel) {
  switch (shown) {
    case DeploymentOutcome::succeeded:
      return {operation == DeploymentOperation::rollback ? "롤백 완료" : "배포 완료", "성공"};
    case DeploymentOutcome::rolledBack:
      return {"배포 실패", "자동 롤백됨"};
    case DeploymentOutcome::failed:
      return {"배포 실패", "실패"};
    case DeploymentOutcome::cancelled:
      return {"배포 실행이 취소됐어요", "취소됨"};
    case DeploymentOutcome::awaitingEvidence:
      return {"서비스 반영을 확인하는 중", "확인 중"};
    case DeploymentOutcome::running:
      return {environmentLabel + "에 배포하는 중", "진행 중"};
  }
  return {};
}

/// An action that opens `address`; it fails when there is none or the opener declines.
auto openAddress(ExternalUriOpener opener, std::optional<std::string> address) {
  return [opener, address]() -> awaitable<void> {
    bool opened = false;
    if (address && !address->empty() && opener) opened = co_await opener(*address);
    if (!opened) throw std::runtime_error("address not opened");
  };
}

WidgetRef metaRow(std::string label, std::string value) {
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
}

/// The step of `phase` with its status and note: waiting, running, its duration, or the
/// failed check.
WidgetRef phaseStep(const std::optional<DeploymentObservation>& observation, DeploymentPhase phase, const char* label) {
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
  return kit::StepItem({.key = progressKey("deployment.progress.step." + std::string(nameOf(phase))),
                        .label = label,
                        .status = status,
                        .note = note});
}

WidgetRef traceLine(std::string text, engine::Color color) {
  return deploymentText(std::move(text), {.color = color, .maxLines = std::nullopt, .mono = true, .size = 12});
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

/// What the detail of the selected run is built from, read once per build.
struct DeploymentProgressState::SelectedView {
  const SelectedDeployment& selected;
  const DeploymentIntent& intent;
  const std::optional<DeploymentObservation>& observation;
  DeploymentProgressSource* source;
  bool busy;
  DateTime now;
  std::string environmentLabel;
  std::string appName;
  /// The label of the version a rollback returns to.
  std::optional<std::string> previous;
  bool rollbackRecord;
  std::optional<std::string> requester;
  bool running;
  DeploymentOutcome shown;
  std::string headline;
  std::string badge;
};

WidgetRef DeploymentProgressState::buildSelected(engine::BuildContext&, const SelectedDeployment& selected) {
  const SelectedView view = viewOf(selected);
  WidgetList top = buildHeader(view);
  WidgetRef metadata = buildMetadata(view);
  WidgetRef phases = buildPhases(view);
  WidgetRef trace = buildTrace(view);
  WidgetList footer = buildFooter(view);
  return layOut(std::move(top), std::move(metadata), std::move(phases), std::move(trace), std::move(footer));
}

DeploymentProgressState::SelectedView DeploymentProgressState::viewOf(const SelectedDeployment& selected) const {
  const auto& props = widget().props;
  auto* source = props.source;
  const bool busy = source->busy();
  const auto snapshot = source->forProject(selected.projectPath);
  const auto& intent = selected.intent;
  const DateTime now = props.now ? props.now() : DateTime::nowUtc();
  auto environmentLabel = std::string(labelOf(intent.environment()));
  auto appName = appNameOf(snapshot, props.projects, selected.projectPath);
  std::optional<std::string> previous;
  if (intent.expectedActiveSha()) {
    previous = snapshot && snapshot->catalog ? snapshot->catalog->labelFor(*intent.expectedActiveSha())
                                             : shortSha(*intent.expectedActiveSha());
  }
  const bool rollbackRecord = hasRollbackRecord(snapshot, intent);
  const auto& observation = selected.observation;
  std::optional<std::string> requester = selected.actor;
  if (!requester && observation && !observation->run.actorLogin.empty()) requester = observation->run.actorLogin;
  const bool running = !observation || observation->run.status != "completed";
  const DeploymentOutcome shown = observation ? observation->outcome() : DeploymentOutcome::running;
  auto title = outcomeTitle(shown, intent.operation(), environmentLabel);
  return {.selected = selected,
          .intent = intent,
          .observation = observation,
          .source = source,
          .busy = busy,
          .now = now,
          .environmentLabel = std::move(environmentLabel),
          .appName = std::move(appName),
          .previous = std::move(previous),
          .rollbackRecord = rollbackRecord,
          .requester = std::move(requester),
          .running = running,
          .shown = shown,
          .headline = std::move(title.headline),
          .badge = std::move(title.badge)};
}

WidgetList DeploymentProgressState::buildActions(const SelectedView& view) {
  auto* source = view.source;
  const auto& observation = view.observation;
  WidgetList actions;
  if (view.running) {
    std::function<void()> cancel;
    if (!view.busy && view.selected.runId) {
      cancel = [this, source] { act([source] { return source->cancelSelected(); }); };
    }
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.cancel"), .label = "배포 취소", .onPressed = cancel, .danger = true}));
  } else if (view.shown == DeploymentOutcome::succeeded) {
    std::function<void()> rollback;
    if (!view.busy && view.rollbackRecord) rollback = [this] { repeat(true); };
    actions.push_back(views::TarvikButton({.key = progressKey("deployment.rollback"),
                                           .label = view.previous ? *view.previous + "로 롤백" : "이전 버전으로 롤백",
                                           .onPressed = rollback,
                                           .leading = deploymentAsset("undo-2")}));
    std::optional<std::string> app;
    if (observation->release) app = observation->release->applicationUrl;
    actions.push_back(views::TarvikButton({.key = progressKey("deployment.open"),
                                           .label = "열어 보기",
                                           .onPressed = [this, open = openAddress(widget().props.openUrl, app)] {
                                             act(open);
                                           },
                                           .primary = true,
                                           .leading = deploymentAsset("external-link")}));
  } else {
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.output"),
         .label = "출력 전체 보기",
         .onPressed = [this, open = openAddress(widget().props.openUrl, observation->run.htmlUrl)] { act(open); }}));
    std::function<void()> retry;
    if (!view.busy && view.shown == DeploymentOutcome::rolledBack) retry = [this] { repeat(false); };
    actions.push_back(views::TarvikButton(
        {.key = progressKey("deployment.retry"), .label = "다시 배포", .onPressed = retry, .primary = true}));
  }
  return actions;
}

WidgetList DeploymentProgressState::buildHeader(const SelectedView& view) {
  WidgetList actions = buildActions(view);
  const DeploymentOutcome shown = view.shown;
  WidgetList top;
  top.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 16,
       .children = {
           engine::Expanded({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 6,
                                  .children = {deploymentText(view.appName + " · " + view.environmentLabel,
                                                              {.color = kProgressDim,
                                                               .size = 15,
                                                               .weight = engine::FontWeight::w500}),
                                               engine::Wrap(
                                                   {.spacing = 12,
                                                    .runSpacing = 6,
                                                    .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                    .children = {deploymentText(view.headline,
                                                                                {.letterSpacing = -0.56,
                                                                                 .lineHeight = 1.3,
                                                                                 .maxLines = std::nullopt,
                                                                                 .size = 28,
                                                                                 .weight = engine::FontWeight::bold}),
                                                                 DeploymentStatusBadge(
                                                                     {.key = progressKey("deployment.progress.badge"),
                                                                      .label = view.badge,
                                                                      .success = shown == DeploymentOutcome::succeeded,
                                                                      .danger = shown == DeploymentOutcome::failed ||
                                                                                shown == DeploymentOutcome::rolledBack,
                                                                      .running = view.running})}})}})}),
           engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(actions)})}}));

  const std::optional<std::string> alert = error_ ? error_ : view.selected.message;
  if (alert) {
    std::function<void()> recheck;
    if (!view.busy) recheck = [this, source = view.source] { act([source] { return source->refresh(); }); };
    top.push_back(views::TarvikAlert({.key = progressKey("deployment.progress.error"),
                                      .title = *alert,
                                      .message = "같은 요청의 결과를 확인한 뒤 다음 작업을 진행해 주세요.",
                                      .tone = views::TarvikAlertTone::danger,
                                      .action = views::TarvikButton({.key = progressKey("deployment.progress.recheck"),
                                                                     .label = "다시 확인",
                                                                     .onPressed = recheck,
                                                                     .height = 32})}));
  }
  return top;
}

WidgetRef DeploymentProgressState::buildMetadata(const SelectedView& view) {
  const auto& selected = view.selected;
  const auto& intent = view.intent;
  WidgetList meta{deploymentText("이번 배포", {.size = 16, .weight = engine::FontWeight::bold}),
                  metaRow("버전", selected.version.label), metaRow("환경", view.environmentLabel),
                  metaRow("요청", view.requester.value_or("확인 중") + " · " +
                                      deploymentRelative(intent.createdAt(), view.now))};
  if (intent.environment() == DeploymentEnvironment::production && selected.actor) {
    meta.push_back(metaRow("확인", *selected.actor));
  }
  meta.push_back(metaRow("변경", intent.note().empty() ? shortSha(intent.sourceSha()) : intent.note()));
  meta.push_back(metaRow("되돌릴 버전", view.previous.value_or("확인된 이전 버전 없음")));
  return progressPanel("deployment.progress.metadata", std::move(meta));
}

WidgetRef DeploymentProgressState::buildPhases(const SelectedView& view) {
  const auto& observation = view.observation;
  // A finished run counts up to its last completed phase, a running one up to now.
  Microseconds end = view.now.instant;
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
                                          view.selected.version.label + " · " +
                                              deploymentDuration(end - view.intent.createdAt().instant),
                                          {.color = kProgressDim, .mono = true, .size = 12})})}})};
  for (const auto& [phase, label] : {std::pair{DeploymentPhase::build, "빌드"}, {DeploymentPhase::check, "검사"},
                                     {DeploymentPhase::upload, "올리기"}, {DeploymentPhase::switchTraffic, "트래픽 전환"}}) {
    phases.push_back(phaseStep(observation, phase, label));
  }
  if (auto alert = outcomeAlert(view)) phases.push_back(std::move(*alert));
  return progressPanel("deployment.progress.phases", std::move(phases));
}

std::optional<WidgetRef> DeploymentProgressState::outcomeAlert(const SelectedView& view) {
  const auto& observation = view.observation;
  const DeploymentOutcome shown = view.shown;
  switch (shown) {
    case DeploymentOutcome::succeeded: {
      std::string body = hostOf(observation->release ? observation->release->applicationUrl : std::string()) +
                         "의 현재 소스·아티팩트와 정상 응답을 확인했어요.";
      if (view.rollbackRecord && view.previous) body += " " + *view.previous + "로 되돌릴 수 있어요.";
      return views::TarvikAlert({.title = view.environmentLabel + "에 " + view.selected.version.label + "을 배포했어요",
                                 .message = body,
                                 .tone = views::TarvikAlertTone::success});
    }
    case DeploymentOutcome::rolledBack:
      return views::TarvikAlert({.title = "트래픽 전환 후 상태 검사에 실패했어요.",
                                 .message = view.previous.value_or("이전 버전") +
                                            "로 복원했고, 이전 아티팩트의 정상 응답을 확인했어요.",
                                 .tone = views::TarvikAlertTone::danger});
    case DeploymentOutcome::failed:
    case DeploymentOutcome::cancelled:
      return views::TarvikAlert(
          {.title = shown == DeploymentOutcome::failed ? "배포 실행이 완료되지 못했어요." : "워크플로 취소를 확인했어요.",
           .message = "현재 서비스 반영 여부를 다시 확인해 주세요. 확인되지 않은 복원을 완료로 표시하지 않습니다.",
           .tone = views::TarvikAlertTone::danger});
    case DeploymentOutcome::awaitingEvidence:
      return views::TarvikAlert({.title = "실행 결과와 현재 서비스 응답을 대조하고 있어요.",
                                 .message = "서비스의 현재 버전이 확인되면 완료 상태로 바뀝니다.",
                                 .tone = views::TarvikAlertTone::info});
    case DeploymentOutcome::running:
      break;
  }
  return std::nullopt;
}

WidgetRef DeploymentProgressState::buildTrace(const SelectedView& view) {
  const auto& observation = view.observation;
  WidgetList trace{deploymentText("출력", {.color = kProgressDim, .size = 13, .weight = engine::FontWeight::w600})};
  if (!observation) {
    const auto& runId = view.selected.runId;
    trace.push_back(traceLine(runId ? "실행 " + std::to_string(*runId) + "의 상태를 읽는 중입니다."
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
  return progressPanel("deployment.progress.trace", std::move(trace), kProgressTrace);
}

WidgetList DeploymentProgressState::buildFooter(const SelectedView& view) {
  auto* source = view.source;
  WidgetList footer;
  if (view.observation) {
    footer.push_back(deploymentText("마지막 확인 " + deploymentObservedStamp(view.observation->observedAt),
                                    {.color = kProgressDim, .size = 12}));
  }
  footer.push_back(engine::Spacer());
  footer.push_back(views::TarvikButton({.key = progressKey("deployment.back"),
                                        .label = "배포 목록",
                                        .onPressed = [source] { source->showOverview(); },
                                        .quiet = true,
                                        .height = 32}));
  std::function<void()> reload;
  if (!view.busy) reload = [this, source] { act([source] { return source->refresh(); }); };
  footer.push_back(views::TarvikButton({.key = progressKey("deployment.refresh"),
                                        .label = "새로고침",
                                        .onPressed = reload,
                                        .quiet = true,
                                        .height = 32}));
  return footer;
}

WidgetRef DeploymentProgressState::layOut(WidgetList top, WidgetRef metadata, WidgetRef phasesPanel,
                                          WidgetRef tracePanel, WidgetList footer) {
  auto body = [top = std::move(top), metadata = std::move(metadata), phasesPanel = std::move(phasesPanel),
               tracePanel = std::move(tracePanel),
               footer = std::move(footer)](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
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
