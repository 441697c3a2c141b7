#include "app/projects/views/deployment_draft.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/projects/views/deployment_confirmation.hpp"
#include "app/projects/views/deployment_connection_dialog.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <any>

namespace tarvik {
namespace {

constexpr engine::Color kDraftDanger{0xFFFF6B6B};
constexpr engine::Color kDraftDim{0xFFB4BAC4};

CoreDialogStyle draftStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = 580;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

const ProjectDeploymentSnapshot* draftSnapshotOf(const std::vector<ProjectDeploymentSnapshot>& all,
                                                 const std::optional<std::string>& path) {
  if (!path) return nullptr;
  for (const auto& s : all) {
    if (s.project.path == *path) return &s;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<engine::StateBase> DeploymentDraft::createState() const {
  return std::make_unique<DeploymentDraftState>();
}

DeploymentDraftState::DeploymentDraftState() = default;
DeploymentDraftState::~DeploymentDraftState() = default;

std::vector<ProjectDeploymentSnapshot> DeploymentDraftState::candidates() const {
  std::vector<ProjectDeploymentSnapshot> out;
  if (widget().props.source == nullptr) return out;
  for (auto& s : widget().props.source->snapshots()) {
    if (s.configuration && s.catalog) out.push_back(std::move(s));
  }
  return out;
}

void DeploymentDraftState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.draft");
  const auto all = candidates();
  app_ = widget().props.projectPath;
  if (!app_ && !all.empty()) app_ = all.front().project.path;
  if (const auto* s = draftSnapshotOf(all, app_); s != nullptr && !s->catalog->versions.empty()) {
    version_ = s->catalog->versions.front().label;
  }
}

void DeploymentDraftState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void DeploymentDraftState::chooseApp(std::string path) {
  if (working_) return;
  const auto all = candidates();
  setState([&] {
    app_ = std::move(path);
    version_.reset();
    if (const auto* s = draftSnapshotOf(all, app_); s != nullptr && !s->catalog->versions.empty()) {
      version_ = s->catalog->versions.front().label;
    }
  });
  widget().props.source->discardPrepared();
}

void DeploymentDraftState::chooseVersion(std::string label) {
  if (working_) return;
  setState([&] { version_ = std::move(label); });
  widget().props.source->discardPrepared();
}

void DeploymentDraftState::chooseEnvironment(DeploymentEnvironment environment) {
  if (working_) return;
  setState([&] {
    environment_ = environment;
    firstDeployment_ = false;
  });
  widget().props.source->discardPrepared();
}

void DeploymentDraftState::setFirstDeployment(bool on) {
  if (!working_) setState([&] { firstDeployment_ = on; });
}

void DeploymentDraftState::setNote(std::string text) { setState([&] { note_ = std::move(text); }); }

void DeploymentDraftState::close() {
  if (working_) return;
  if (widget().props.source != nullptr) widget().props.source->discardPrepared();
  if (widget().props.onClose) widget().props.onClose();
}

void DeploymentDraftState::openConnection() {
  auto* source = widget().props.source;
  if (working_ || source == nullptr) return;
  // The connection dialog takes this dialog's place on the same navigator.
  auto shown = showDeploymentConnection(context(), *source, widget().props.projects, widget().props.projectPath);
  (void)shown;
  kit::closeDialogRouteOf(context(), std::any());
}

void DeploymentDraftState::start() {
  if (working_) return;
  const auto all = candidates();
  const auto* snapshot = draftSnapshotOf(all, app_);
  if (snapshot == nullptr || !version_) return;
  std::optional<DeploymentVersion> version;
  for (const auto& v : snapshot->catalog->versions) {
    if (v.label == *version_) {
      version = v;
      break;
    }
  }
  if (!version) return;
  setState([&] {
    working_ = true;
    error_.reset();
  });
  tasks_->spawn([](platform::WeakPtr<DeploymentDraftState> alive, DeploymentProgressSource* source,
                   DeploymentEnvironment environment, std::string note, std::string path, DeploymentVersion version,
                   bool firstDeployment, std::function<void()> onShowRun) -> awaitable<void> {
    std::exception_ptr failure;
    std::shared_ptr<const PreparedDeployment> prepared;
    try {
      prepared = co_await source->prepare(environment, note, path, version, !firstDeployment, firstDeployment,
                                          DeploymentOperation::deploy, std::nullopt);
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    if (prepared && environment == DeploymentEnvironment::production) {
      // The confirmation takes this dialog's place on the same navigator.
      auto& context = self->context();
      auto shown = showDeploymentConfirmation(context, *source, prepared, onShowRun);
      (void)shown;
      self->working_ = false;
      kit::closeDialogRouteOf(context, std::any());
      co_return;
    }
    if (prepared) {
      try {
        co_await source->start(prepared);
      } catch (...) {
        failure = std::current_exception();
      }
      self = alive.get();
      if (self == nullptr || !self->mounted()) co_return;
      // A dispatch that may have gone out is followed in the progress view.
      const auto selected = source->selected();
      if (selected && selected->intent.requestId() == prepared->intent.requestId()) {
        self->working_ = false;
        if (self->widget().props.onClose) self->widget().props.onClose();
        if (onShowRun) onShowRun();
        co_return;
      }
    }
    self->setState([&] {
      if (failure) self->error_ = deploymentFailureMessage(failure);
      self->working_ = false;
    });
  }(weak_.weak(), widget().props.source, environment_, note_, *app_, *version, firstDeployment_,
    widget().props.onShowRun));
}

engine::WidgetRef DeploymentDraftState::build(engine::BuildContext& context) {
  auto* source = widget().props.source;
  return engine::ListenableBuilder(
      {.listenable = source != nullptr ? source->listenable() : nullptr,
       .builder = [this, &context](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         return buildDraft(context);
       }});
}

engine::WidgetRef DeploymentDraftState::buildDraft(engine::BuildContext& context) {
  const auto all = candidates();
  const auto& media = engine::MediaQuery::of(context);
  const bool stacked = media.size.width < 620 || 14 * media.textScaleFactor > 20;
  std::function<void()> closePress;
  if (!working_) closePress = [this] { close(); };
  engine::WidgetRef closeButton =
      kit::Button({.key = engine::ValueKey(std::string("deployment.draft.close")),
                   .child = kit::Icon({.name = IconName{"lucide", "x"}, .style = CoreIconStyle{.size = 16}}),
                   .onPressed = closePress,
                   .enabled = static_cast<bool>(closePress),
                   .variant = CoreButtonVariant::ghost,
                   .size = CoreComponentSize::sm,
                   .shape = CoreButtonShape::square});
  engine::WidgetList body;
  engine::WidgetList actions;
  if (all.empty()) {
    body.push_back(deploymentText("연결된 앱의 버전 목록을 먼저 불러와 주세요.", {.maxLines = std::nullopt}));
    actions.push_back(views::TarvikButton({.key = engine::ValueKey(std::string("deployment.draft.connect")),
                                           .label = "연결 설정",
                                           .onPressed = [this] { openConnection(); },
                                           .primary = true}));
  } else {
    const auto* chosen = draftSnapshotOf(all, app_);
    body.push_back(buildSelects(all, chosen, stacked));
    body.push_back(deploymentText("환경", {.color = kDraftDim, .size = 13}));
    body.push_back(buildEnvironments(chosen, stacked));
    if (chosen != nullptr) {
      if (auto release = buildRelease(*chosen)) body.push_back(std::move(*release));
    }
    appendNote(body);
    actions = buildActions(closePress);
  }
  if (stacked && actions.size() > 1) {
    actions = {engine::Expanded({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .spacing = 8,
                                                          .children = std::move(actions)})})};
  }
  return engine::PopScope(
      {.canPop = !working_,
       .child = kit::DialogContent({.key = engine::ValueKey(std::string("deployment.draft")),
                                    .title = engine::Text("새 배포"),
                                    .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .spacing = 12,
                                                               .children = std::move(body)}),
                                    .trailing = std::move(closeButton),
                                    .actions = std::move(actions),
                                    .style = draftStyle()})});
}

engine::WidgetRef DeploymentDraftState::buildSelects(const std::vector<ProjectDeploymentSnapshot>& all,
                                                     const ProjectDeploymentSnapshot* chosen, bool stacked) {
  std::vector<CoreSelectItem<std::string>> apps;
  for (const auto& s : all) apps.push_back({.value = s.project.path, .label = s.project.name});
  std::vector<CoreSelectItem<std::string>> versions;
  if (chosen != nullptr) {
    for (const auto& v : chosen->catalog->versions) {
      versions.push_back({.value = v.label, .label = v.label + " · " + chosen->configuration->connection().workflowRef()});
    }
  }
  engine::WidgetList selects{
      kit::Select<std::string>({.key = engine::ValueKey(std::string("deployment.draft.app")),
                                .items = std::move(apps),
                                .value = chosen != nullptr ? app_ : std::nullopt,
                                .label = std::string("앱"),
                                .enabled = !working_,
                                .onChanged = [this](const std::string& v) { chooseApp(v); }}),
      kit::Select<std::string>({.key = engine::ValueKey(std::string("deployment.draft.version")),
                                .items = std::move(versions),
                                .value = chosen != nullptr ? version_ : std::nullopt,
                                .label = std::string("버전"),
                                .enabled = !working_,
                                .onChanged = [this](const std::string& v) { chooseVersion(v); }})};
  if (stacked) {
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 12,
                           .children = std::move(selects)});
  }
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                      .spacing = 12,
                      .children = {engine::Expanded({.child = selects[0]}), engine::Expanded({.child = selects[1]})}});
}

engine::WidgetRef DeploymentDraftState::buildEnvironments(const ProjectDeploymentSnapshot* chosen, bool stacked) {
  engine::WidgetList options;
  for (const auto environment : kDeploymentEnvironments) {
    const bool available = chosen != nullptr && chosen->configuration->applicationUrl(environment).has_value();
    std::function<void()> pick;
    if (!working_ && available) pick = [this, environment] { chooseEnvironment(environment); };
    engine::WidgetRef label = engine::Text(std::string(labelOf(environment)));
    if (environment == DeploymentEnvironment::production) {
      label = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                           .spacing = 6,
                           .children = {engine::Text("운영"),
                                        kit::Badge({.tone = CoreBadgeTone::warning,
                                                    .size = CoreComponentSize::sm,
                                                    .label = engine::Text("확인 필요")})}});
    }
    options.push_back(kit::Button({.key = engine::ValueKey("deployment.draft.environment." +
                                                           std::string(nameOf(environment))),
                                   .child = std::move(label),
                                   .onPressed = pick,
                                   .enabled = static_cast<bool>(pick),
                                   .variant = environment == environment_ ? CoreButtonVariant::secondary
                                                                          : CoreButtonVariant::outline,
                                   .size = CoreComponentSize::sm}));
  }
  if (stacked) {
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 8,
                           .children = std::move(options)});
  }
  return engine::Row({.spacing = 8, .children = std::move(options)});
}

std::optional<engine::WidgetRef> DeploymentDraftState::buildRelease(const ProjectDeploymentSnapshot& chosen) {
  const auto release = chosen.releases.find(environment_);
  if (release != chosen.releases.end()) {
    return views::TarvikPanel(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 4,
              .children = {deploymentText(chosen.catalog->labelFor(release->second.sourceSha) + " → " +
                                              version_.value_or("버전 선택") + "에서 바뀌는 것",
                                          {.size = 13, .weight = engine::FontWeight::w600}),
                           deploymentText("선택한 두 커밋의 변경 파일을 배포 확인 단계에서 조회합니다.",
                                          {.color = kDraftDim, .maxLines = std::nullopt, .size = 12})}}),
         .contentInset = engine::EdgeInsets::all(14)});
  }
  const bool hasHistory = std::any_of(chosen.catalog->history.begin(), chosen.catalog->history.end(),
                                      [&](const DeploymentHistoryRecord& r) { return r.environment == environment_; });
  if (hasHistory) return std::nullopt;
  std::function<void(bool)> toggle;
  if (!working_) toggle = [this](bool on) { setFirstDeployment(on); };
  return kit::Checkbox({.key = engine::ValueKey(std::string("deployment.draft.first")),
                        .value = firstDeployment_,
                        .onChanged = toggle,
                        .enabled = static_cast<bool>(toggle),
                        .label = std::string("최초 배포 · 현재 실행 중인 버전이 없음을 확인합니다.")});
}

void DeploymentDraftState::appendNote(engine::WidgetList& body) {
  body.push_back(deploymentText("배포 메모", {.color = kDraftDim, .size = 13}));
  body.push_back(kit::TextField({.key = engine::ValueKey(std::string("deployment.note")),
                                 .value = note_,
                                 .enabled = !working_,
                                 .hintText = std::string("예: 예약금 결제 공개"),
                                 .onChanged = [this](const std::string& t) { setNote(t); }}));
  if (error_) {
    body.push_back(deploymentText(*error_, {.color = kDraftDanger, .maxLines = std::nullopt, .size = 13}));
  }
  body.push_back(deploymentText("운영 배포는 한 번 더 확인한 뒤 시작돼요.", {.color = kDraftDim, .size = 12}));
}

engine::WidgetList DeploymentDraftState::buildActions(std::function<void()> closePress) {
  std::function<void()> startPress;
  if (!working_) startPress = [this] { start(); };
  engine::WidgetList actions;
  actions.push_back(views::TarvikButton({.key = engine::ValueKey(std::string("deployment.draft.cancel")),
                                         .label = "취소",
                                         .onPressed = std::move(closePress)}));
  actions.push_back(views::TarvikButton({.key = engine::ValueKey(std::string("deployment.draft.start")),
                                         .label = working_ ? "확인 중…" : "배포 시작",
                                         .onPressed = startPress,
                                         .primary = true}));
  return actions;
}

namespace {

awaitable<void> draftClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

awaitable<void> showDeploymentDraft(engine::BuildContext& context, DeploymentProgressSource& source,
                                    std::vector<ProjectEntry> projects, std::optional<std::string> projectPath,
                                    std::function<void()> onShowRun) {
  kit::DialogBuilder builder = [source = &source, projects = std::move(projects), projectPath = std::move(projectPath),
                                onShowRun = std::move(onShowRun)](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return DeploymentDraft({.source = source,
                              .projectPath = projectPath,
                              .onShowRun = onShowRun,
                              .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                              .projects = projects});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = draftStyle()});
  return draftClosed(std::move(route));
}

}  // namespace tarvik
