#include "app/shell/workbench_run_preview.hpp"

#include "app/editor/editor_session_bloc.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/preview_inspector/project_paths.hpp"
#include "app/preview_inspector/vm_service_preview_inspector.hpp"
#include "app/run/run_prerequisite_check.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/trust_store.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>

namespace tarvik {
namespace {

constexpr std::string_view kRunPreviewLogger = "tarvik.workspace";

bool runPreviewIsPreviewable(RunTargetKind kind) {
  return kind == RunTargetKind::flutterApp || kind == RunTargetKind::jasprWeb;
}

awaitable<bool> runPreviewTrustedByStore(platform::PreferencesStore* preferences, std::filesystem::path folder) {
  if (!preferences) co_return false;
  const WorkspaceTrustStore store(*preferences);
  const auto location = co_await store.resolver().locate(folder.string());
  co_return co_await store.trustOf(location.key) == WorkspaceTrust::trusted;
}

std::shared_ptr<RunPrerequisiteCheck> runPreviewCheckOf(ProcessLauncher* launcher, const TerminalShellProfile* profile,
                                                        platform::Clock& clock);

}  // namespace

WorkbenchRunPreview::WorkbenchRunPreview(Options options)
    : options_(std::move(options)),
      inspectRequests_(std::make_unique<PreviewInspectRequests>()),
      tasks_(options_.executor, std::string(kRunPreviewLogger)) {
  if (!options_.clock) throw platform::ArgumentError("clock", "is required");
  if (!options_.layout) throw platform::ArgumentError("layout", "is required");
  if (!options_.isTrusted) {
    options_.isTrusted = [preferences = options_.preferences](std::filesystem::path folder) {
      return runPreviewTrustedByStore(preferences, std::move(folder));
    };
  }
}

WorkbenchRunPreview::~WorkbenchRunPreview() { weak_.invalidate(); }

TerminalSessionManager* WorkbenchRunPreview::terminals() const {
  return options_.terminals ? options_.terminals() : nullptr;
}

awaitable<void> WorkbenchRunPreview::refreshRunTargets() {
  if (!options_.folder) co_return;
  auto weak = weak_.weak();
  std::vector<RunTarget> found;
  try {
    found = co_await detectRunTargets(*options_.folder);
  } catch (const std::exception& error) {
    platform::logWarning(kRunPreviewLogger, std::string("detecting run targets failed: ") + error.what());
    co_return;
  }
  if (!weak) co_return;
  weak->setRunTargets(std::move(found));
  const auto detection = ++weak->detections_;
  const bool previewable = std::any_of(weak->runTargets_.begin(), weak->runTargets_.end(),
                                       [](const RunTarget& t) { return runPreviewIsPreviewable(t.kind); });
  if (previewable) {
    weak->noPreviewReason_.reset();
    co_return;
  }
  co_await weak->explainNoPreview(detection);
}

awaitable<void> WorkbenchRunPreview::explainNoPreview(std::uint64_t detection) {
  auto weak = weak_.weak();
  std::optional<FlutterPreviewGap> gap;
  try {
    gap = co_await findFlutterPreviewGap(*options_.folder);
  } catch (const std::exception& error) {
    platform::logWarning(kRunPreviewLogger, std::string("looking for a Flutter package failed: ") + error.what());
  }
  if (!weak || weak->detections_ != detection) co_return;
  if (!gap) {
    weak->noPreviewReason_.reset();
    weak->notifyChanged();
    co_return;
  }
  std::optional<bool> onPath;
  if (auto check = runPreviewCheckOf(weak->options_.launcher,
                                     weak->options_.shellProfile ? weak->options_.shellProfile() : nullptr,
                                     *weak->options_.clock)) {
    onPath = co_await check->isOnPath("flutter");
  }
  if (!weak || weak->detections_ != detection) co_return;
  weak->noPreviewReason_ = previewGapText(*gap, onPath);
  weak->notifyChanged();
}

void WorkbenchRunPreview::setRunTargets(std::vector<RunTarget> targets) {
  runTargets_ = std::move(targets);
  notifyChanged();
}

awaitable<void> WorkbenchRunPreview::runPrimary() {
  auto weak = weak_.weak();
  if (runTargets_.empty()) co_await refreshRunTargets();
  if (!weak) co_return;
  if (runTargets_.empty()) {
    setStatusNotice(kNoTargets);
    co_return;
  }
  co_await run(runTargets_.front());
}

bool WorkbenchRunPreview::refuseForShell() {
  const auto* profile = options_.shellProfile ? options_.shellProfile() : nullptr;
  if (!profile || !profile->error) return false;
  setStatusNotice(*profile->error);
  return true;
}

namespace {

std::shared_ptr<RunPrerequisiteCheck> runPreviewCheckOf(ProcessLauncher* launcher, const TerminalShellProfile* profile,
                                                        platform::Clock& clock) {
  if (!launcher) return nullptr;
  auto shell = profile ? profile->shell : TerminalSessionManager::hostLoginShell();
  auto environment = profile ? profile->environment : EnvironmentMap{};
  return std::make_shared<RunPrerequisiteCheck>(*launcher, std::move(shell), std::move(environment), clock);
}

TerminalPreflight runPreviewPreflightOf(std::shared_ptr<RunPrerequisiteCheck> check, RunTarget target) {
  if (!check) return {};
  return [check = std::move(check), target = std::move(target)]() { return check->unmetReason(target); };
}

}  // namespace

awaitable<void> WorkbenchRunPreview::run(RunTarget target) {
  if (runPreviewIsPreviewable(target.kind)) {
    openPreview();
    co_await runPreview(std::move(target));
    co_return;
  }
  auto* manager = terminals();
  if (!manager) co_return;
  if (refuseForShell()) co_return;
  options_.layout->setBottomTab(BottomPaneTab::terminal);
  setStatusNotice(std::nullopt);
  auto check = runPreviewCheckOf(options_.launcher, options_.shellProfile ? options_.shellProfile() : nullptr,
                                 *options_.clock);
  auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    const auto companions = target.companionTargets(runTargets_);
    if (!companions.empty()) {
      previewTargetId_ = companions.front().id();
      openPreview();
    }
    auto preflight = runPreviewPreflightOf(std::move(check), target);
    co_await manager->runTarget(target, runTargets_, std::move(preflight));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // After the folder changed the failure belongs to terminals nobody shows any more.
  if (failure && weak && weak->terminals() == manager) {
    weak->setStatusNotice(kRunFailed + TerminalSessionManager::reasonOf(failure));
  }
}

awaitable<void> WorkbenchRunPreview::runPreview(RunTarget target) {
  auto* manager = terminals();
  if (!manager) co_return;
  if (refuseForShell()) co_return;
  auto check = runPreviewCheckOf(options_.launcher, options_.shellProfile ? options_.shellProfile() : nullptr,
                                 *options_.clock);
  previewTargetId_ = target.id();
  options_.layout->setBottomTab(BottomPaneTab::terminal);
  setStatusNotice(std::nullopt);
  notifyChanged();

  // A front end of a stack that runs already joins that stack's run.
  RunTarget preview = target;
  std::optional<std::string> parent;
  for (const auto& stack : runTargets_) {
    if (stack.kind != RunTargetKind::serverpodStack || !manager->runningFor(stack.id())) continue;
    auto companions = stack.companionTargets({target});
    if (companions.empty()) continue;
    preview = std::move(companions.front());
    parent = stack.id();
    break;
  }
  auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    co_await manager->openPreview(std::move(preview), std::move(parent),
                                  runPreviewPreflightOf(std::move(check), std::move(target)));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure && weak) weak->setStatusNotice(kPreviewFailed + TerminalSessionManager::reasonOf(failure));
}

awaitable<void> WorkbenchRunPreview::stopPreview(RunTarget target) {
  auto* manager = terminals();
  if (!manager) co_return;
  const auto running = manager->runningFor(target.previewRunId());
  if (!running) co_return;
  co_await manager->stopRun(running->id);
}

void WorkbenchRunPreview::showPreviewOutput(const RunTarget& target) {
  if (auto* manager = terminals()) {
    const auto runId = target.previewRunId();
    std::shared_ptr<const TerminalSessionEntry> last;
    for (const auto& entry : manager->entries()) {
      if (entry->runTargetId == runId) last = entry;
    }
    if (last) manager->activate(last->id);
  }
  options_.layout->showBottomPane(BottomPaneTab::terminal);
}

PreviewRunState WorkbenchRunPreview::previewState() const {
  const auto target = previewTarget();
  auto* manager = terminals();
  if (!target || !manager) return PreviewIdle{};
  return manager->previewStateFor(target->previewRunId());
}

std::optional<RunTarget> WorkbenchRunPreview::previewTarget() const {
  const RunTarget* first = nullptr;
  for (const auto& target : runTargets_) {
    if (!runPreviewIsPreviewable(target.kind)) continue;
    if (previewTargetId_ && target.id() == *previewTargetId_) return target;
    if (!first) first = &target;
  }
  if (first) return *first;
  return std::nullopt;
}

void WorkbenchRunPreview::selectPreviewTarget(std::string id) {
  if (previewTargetId_ == id) return;
  previewTargetId_ = std::move(id);
  notifyChanged();
}

PreviewPlacement WorkbenchRunPreview::effectivePreviewPlacement() const {
  if (placement_ != PreviewPlacement::tab) return placement_;
  if (options_.layout->mode() == TarvikShellMode::chat) return PreviewPlacement::dock;
  return previewHostGroupId() ? PreviewPlacement::tab : PreviewPlacement::hidden;
}

std::optional<int> WorkbenchRunPreview::previewHostGroupId() const {
  auto* session = options_.session ? options_.session() : nullptr;
  if (!session || options_.layout->mode() != TarvikShellMode::code) return std::nullopt;
  const auto& layout = session->state().layout;
  auto showsPreview = [](const EditorGroup& group) {
    return group.active && std::holds_alternative<EditorToolTabId>(*group.active);
  };
  if (showsPreview(layout.activeGroup())) return layout.activeGroupId();
  for (const auto& group : layout.groupsInOrder()) {
    if (showsPreview(group)) return group.id;
  }
  return std::nullopt;
}

void WorkbenchRunPreview::openPreview() { setPlacement(PreviewPlacement::dock); }

void WorkbenchRunPreview::hidePreview() {
  setPlacement(PreviewPlacement::hidden);
  options_.layout->leavePreviewView();
}

void WorkbenchRunPreview::showPreviewTab() {
  setPlacement(PreviewPlacement::tab);
  options_.layout->leavePreviewView(TarvikShellMode::code);
  if (auto* session = options_.session ? options_.session() : nullptr) session->add(OpenToolTabRequested{});
}

void WorkbenchRunPreview::previewTabSelected() {
  setPlacement(PreviewPlacement::tab);
  options_.layout->leavePreviewView(TarvikShellMode::code);
}

void WorkbenchRunPreview::previewTabClosed() {
  if (placement_ == PreviewPlacement::tab) setPlacement(PreviewPlacement::hidden);
}

void WorkbenchRunPreview::maybeStartChatPreview() {
  if (chatPreviewStarted_) return;
  // Without a folder, its terminals or an app to preview a later frame tries again.
  if (!options_.folder || !terminals()) return;
  auto target = previewTarget();
  if (!target) return;
  chatPreviewStarted_ = true;
  auto start = [](platform::WeakPtr<WorkbenchRunPreview> weak, std::filesystem::path folder,
                  RunTarget target) -> awaitable<void> {
    if (!weak) co_return;
    bool trusted = false;
    try {
      const auto isTrusted = weak->options_.isTrusted;
      trusted = co_await isTrusted(folder);
    } catch (const std::exception& error) {
      platform::logWarning(kRunPreviewLogger, std::string("reading the folder's trust failed: ") + error.what());
    }
    auto* manager = weak ? weak->terminals() : nullptr;
    if (!manager) co_return;
    // The user may have started it meanwhile.
    if (!std::holds_alternative<PreviewIdle>(manager->previewStateFor(target.previewRunId()))) co_return;
    weak->openPreview();
    // An untrusted folder's tool runs only when the user asks for it.
    if (trusted) co_await weak->runPreview(std::move(target));
  };
  tasks_.spawn(start(weak_.weak(), *options_.folder, std::move(*target)));
}

awaitable<void> WorkbenchRunPreview::loadPreviewDisplaySettings() {
  const auto ticket = displayLoads_.next();
  if (!options_.preferences) co_return;
  auto weak = weak_.weak();
  const PreviewSettingsStore store(*options_.preferences);
  const auto loaded = co_await store.displayPreferences();
  if (!weak || !weak->displayLoads_.isCurrent(ticket) || loaded == weak->display_) co_return;
  weak->display_ = loaded;
  weak->notifyChanged();
}

void WorkbenchRunPreview::togglePreviewInspect() {
  if (effectivePreviewPlacement() == PreviewPlacement::hidden) openPreview();
  inspectRequests_->request();
}

PreviewInspectController* WorkbenchRunPreview::previewInspectFor(const std::optional<std::string>& targetId) {
  if (!targetId) return nullptr;
  auto& controller = inspectControllers_[*targetId];
  if (!controller) controller = std::make_unique<PreviewInspectController>(options_.executor);
  return controller.get();
}

WorkbenchRunPreview::InspectorFactory WorkbenchRunPreview::previewInspectorFactory() const {
  if (!options_.folder) return {};
  return [root = resolveProjectRoot(options_.folder->string()), executor = options_.executor,
          clock = options_.clock](const std::string& vmServiceUri) -> std::unique_ptr<PreviewInspector> {
    return std::make_unique<VmServicePreviewInspector>(root, vmServiceUri, executor, *clock);
  };
}

EditorPreviewTab::Props WorkbenchRunPreview::previewPanelProps() {
  EditorPreviewTab::Props props;
  const auto target = previewTarget();
  props.targets = runTargets_;
  props.noTargetReason = noPreviewReason_;
  props.selectedTargetId = target ? std::optional(target->id()) : std::nullopt;
  props.state = previewState();
  auto weak = weak_.weak();
  props.onSelectTarget = platform::bindWeak(weak, [](WorkbenchRunPreview& self, const std::string& id) {
    self.selectPreviewTarget(id);
  });
  if (target) {
    props.onRun = platform::bindWeak(weak, [target = *target](WorkbenchRunPreview& self) {
      self.tasks_.spawn(self.runPreview(target));
    });
    props.onStop = platform::bindWeak(weak, [target = *target](WorkbenchRunPreview& self) {
      self.tasks_.spawn(self.stopPreview(target));
    });
    props.onShowOutput = platform::bindWeak(
        weak, [target = *target](WorkbenchRunPreview& self) { self.showPreviewOutput(target); });
  }
  const auto placement = effectivePreviewPlacement();
  if (placement == PreviewPlacement::tab) {
    props.onShowInDock = platform::bindWeak(weak, [](WorkbenchRunPreview& self) { self.openPreview(); });
  }
  if (placement == PreviewPlacement::dock) {
    props.onShowAsTab = platform::bindWeak(weak, [](WorkbenchRunPreview& self) { self.showPreviewTab(); });
  }
  props.onHide = platform::bindWeak(weak, [](WorkbenchRunPreview& self) { self.hidePreview(); });
  props.keepLastGood = display_.keepLastGood;
  props.inspectorFactory = previewInspectorFactory();
  props.inspectRequests = inspectRequests_.get();
  props.inspectControllerFor = [weak](const std::optional<std::string>& id) -> PreviewInspectController* {
    return weak ? weak->previewInspectFor(id) : nullptr;
  };
  if (options_.addFeedbackToChat) {
    props.onSendToChat = [weak](const std::vector<PreviewAnnotation>& annotations,
                                const PreviewScreenInfo& screen) -> std::optional<std::string> {
      if (!weak) return kChatNeedsFolder;
      return weak->sendAnnotationsToChat(annotations, screen);
    };
  }
  props.onCopyAnnotations = options_.copyAnnotations;
  props.onOpenSource = platform::bindWeak(
      weak, [](WorkbenchRunPreview& self, const PreviewSourceLocation& location) { self.openPreviewSource(location); });
  return props;
}

void WorkbenchRunPreview::openPreviewSource(const PreviewSourceLocation& location) {
  if (options_.openAtLocation) options_.openAtLocation(location.file, location.line, location.column);
}

std::optional<std::string> WorkbenchRunPreview::sendAnnotationsToChat(const std::vector<PreviewAnnotation>& annotations,
                                                                      const PreviewScreenInfo& screen) {
  if (!options_.folder || !options_.addFeedbackToChat) return kChatNeedsFolder;
  auto failure = options_.addFeedbackToChat(*options_.folder, annotations, screen);
  if (failure) return failure;
  showChatForFeedback();
  return std::nullopt;
}

void WorkbenchRunPreview::showChatForFeedback() { options_.layout->leavePreviewView(TarvikShellMode::chat); }

void WorkbenchRunPreview::setStatusNotice(std::optional<std::string> notice) {
  options_.layout->setStatusNotice(std::move(notice));
}

void WorkbenchRunPreview::setPlacement(PreviewPlacement placement) {
  if (placement == placement_) return;
  placement_ = placement;
  notifyChanged();
}

void WorkbenchRunPreview::notifyChanged() {
  if (options_.changed) options_.changed();
}

}  // namespace tarvik
