#include "app/projects/views/deployment_page.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/page_header.hpp"
#include "app/projects/views/deployment_connection_dialog.hpp"
#include "app/projects/views/deployment_draft.hpp"
#include "app/projects/views/deployment_history.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <set>

namespace tarvik {
namespace {

constexpr engine::Color kPageDim{0xFF9BA1AB};

engine::Key pageKey(const std::string& name) { return engine::ValueKey(name); }

}  // namespace

std::unique_ptr<engine::StateBase> DeploymentPage::createState() const {
  return std::make_unique<DeploymentPageState>();
}

DeploymentPageState::DeploymentPageState() = default;
DeploymentPageState::~DeploymentPageState() = default;

void DeploymentPageState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.page");
  refreshAfterFrame();
}

void DeploymentPageState::didUpdateWidget(const DeploymentPage& oldWidget) {
  if (oldWidget.props.source != widget().props.source) refreshAfterFrame();
}

void DeploymentPageState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void DeploymentPageState::refreshAfterFrame() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    if (alive && alive->mounted()) alive->refresh();
  });
  context().binding().scheduler().scheduleFrame();
}

void DeploymentPageState::refresh() {
  auto* source = widget().props.source;
  if (source == nullptr) return;
  // A refresh failure shows on the app it concerns; the page error stays as it is.
  tasks_->spawn([](DeploymentProgressSource* s, platform::WeakPtr<DeploymentPageState> alive) -> awaitable<void> {
    try {
      co_await s->refresh();
    } catch (const std::exception&) {
    }
    (void)alive;
  }(source, weak_.weak()));
}

void DeploymentPageState::action(std::function<awaitable<void>()> operation) {
  if (error_) setState([&] { error_.reset(); });
  tasks_->spawn([](platform::WeakPtr<DeploymentPageState> alive,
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

engine::WidgetRef DeploymentPageState::build(engine::BuildContext&) {
  auto* source = widget().props.source;
  if (source == nullptr) return engine::SizedBox({});
  engine::WidgetRef content = engine::ListenableBuilder(
      {.listenable = source->listenable(),
       .builder = [this, source](engine::BuildContext& inner, const engine::WidgetRef&) -> engine::WidgetRef {
         const auto& props = widget().props;
         if (source->selected()) {
           return DeploymentProgress({.source = source,
                                      .projects = props.projects,
                                      .openUrl = props.openUrl,
                                      .now = props.now});
         }
         return buildOverview(inner);
       }});
  return engine::Focus({.focusNode = &keys_,
                        .onKeyEvent =
                            [alive = weak_.weak()](engine::FocusNode&, const engine::KeyEvent& event) {
                              if (event.logicalKey != engine::LogicalKeyboardKey::f5 || !event.isDownOrRepeat() ||
                                  event.modifiers.any()) {
                                return engine::KeyEventResult::ignored;
                              }
                              if (auto* self = alive.get()) self->refresh();
                              return engine::KeyEventResult::handled;
                            },
                        .child = std::move(content)});
}

struct DeploymentPageState::OverviewView {
  DeploymentProgressSource* source = nullptr;
  std::vector<ProjectDeploymentSnapshot> snapshots;
  bool busy = false;
  std::vector<ProjectEntry> projects;
  std::vector<const ProjectDeploymentSnapshot*> connected;
  std::set<DeploymentEnvironment> environments;
  std::function<void(std::optional<std::string>)> openConnection;
};

engine::WidgetRef DeploymentPageState::buildOverview(engine::BuildContext& context) {
  const auto view = overviewOf();
  engine::WidgetList column{buildOverviewHeader(view)};
  appendOverviewAlerts(view, column);
  appendOverviewBody(view, engine::MediaQuery::sizeOf(context).height, column);
  return engine::SingleChildScrollView(
      {.key = pageKey("deployment.overview"),
       .child = engine::Padding({.padding = engine::EdgeInsets::all(28),
                                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .spacing = 18,
                                                          .children = std::move(column)})})});
}

DeploymentPageState::OverviewView DeploymentPageState::overviewOf() {
  const auto& props = widget().props;
  OverviewView view;
  view.source = props.source;
  view.snapshots = view.source->snapshots();
  view.busy = view.source->busy();
  view.projects = props.projects ? props.projects() : std::vector<ProjectEntry>{};
  for (const auto& s : view.snapshots) {
    if (!s.configuration) continue;
    view.connected.push_back(&s);
    for (const auto& [environment, url] : s.configuration->applicationUrls()) view.environments.insert(environment);
  }
  view.openConnection = [this, source = view.source, projects = view.projects](std::optional<std::string> path) {
    auto shown = showDeploymentConnection(this->context(), *source, projects, std::move(path));
    (void)shown;
  };
  return view;
}

engine::WidgetRef DeploymentPageState::buildOverviewHeader(const OverviewView& view) {
  const auto& props = widget().props;
  auto* source = view.source;
  std::function<void()> exportPress;
  if (!view.connected.empty()) {
    exportPress = [this, source, save = props.saveExport] {
      action([source, save]() -> awaitable<void> {
        if (!save) throw std::runtime_error("no save dialog");
        co_await save("deployment-history.json", source->exportHistory());
      });
    };
  }
  std::function<void()> newPress;
  if (!view.busy && (!props.remoteAllowed || props.remoteAllowed())) {
    newPress = [this, source, projects = view.projects] {
      auto shown = showDeploymentDraft(this->context(), *source, projects);
      (void)shown;
    };
  }
  return kit::PageHeader(
      {.overline = engine::Text("모든 앱 · " + std::to_string(view.environments.size()) + "개 환경"),
       .title = engine::Text("배포"),
       .actions = {views::TarvikButton({.key = pageKey("deployment.export"),
                                        .label = "배포 기록 내보내기",
                                        .onPressed = exportPress}),
                   views::TarvikButton({.key = pageKey("deployment.new"),
                                        .label = "새 배포",
                                        .onPressed = newPress,
                                        .primary = true})}});
}

void DeploymentPageState::appendOverviewAlerts(const OverviewView& view, engine::WidgetList& column) {
  auto* source = view.source;
  const std::optional<std::string> alert = error_ ? error_ : source->message();
  if (alert) {
    column.push_back(views::TarvikAlert({.key = pageKey("deployment.page.error"),
                                         .title = *alert,
                                         .message = "입력과 연결 상태를 확인한 뒤 다시 시도해 주세요.",
                                         .tone = views::TarvikAlertTone::danger,
                                         .action = views::TarvikButton({.label = "새로고침",
                                                                        .onPressed = [this] { refresh(); },
                                                                        .height = 32})}));
  }
  for (const auto& s : view.snapshots) {
    if (s.message) {
      column.push_back(views::TarvikAlert(
          {.key = pageKey("deployment.app.error." + s.project.path),
           .title = s.project.name,
           .message = *s.message,
           .tone = views::TarvikAlertTone::danger,
           .action = views::TarvikButton(
               {.label = "연결 설정",
                .onPressed = [openConnection = view.openConnection, path = s.project.path] { openConnection(path); },
                .height = 32})}));
    }
    for (const auto& request : s.pending) {
      std::function<void()> resume;
      if (!view.busy) {
        resume = [this, source, path = s.project.path, request] {
          action([source, path, request] { return source->resume(path, request); });
        };
      }
      column.push_back(views::TarvikAlert(
          {.key = pageKey("deployment.pending." + request.intent.requestId()),
           .title = s.project.name + " · 확인할 배포 요청이 있어요",
           .message = request.runId ? "실행 " + std::to_string(*request.runId) + "의 현재 상태를 확인합니다."
                                    : std::string("응답을 확인하지 못한 요청입니다. 다시 전송하지 않고 같은 실행을 찾습니다."),
           .tone = views::TarvikAlertTone::info,
           .action = views::TarvikButton({.key = pageKey("deployment.resume." + request.intent.requestId()),
                                          .label = "실행 확인",
                                          .onPressed = resume,
                                          .height = 32})}));
    }
  }
}

void DeploymentPageState::appendOverviewBody(const OverviewView& view, double height, engine::WidgetList& column) {
  const auto& props = widget().props;
  if (view.busy && view.snapshots.empty()) {
    column.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 48),
                                      .child = engine::Center({.child = kit::Loading({})})}));
    return;
  }
  if (!view.connected.empty()) {
    auto* source = view.source;
    column.push_back(DeploymentEnvironmentCardRow({.snapshots = view.snapshots, .now = props.now}));
    column.push_back(engine::SizedBox(
        {.height = std::max(300.0, height - 285),
         .child = DeploymentHistoryList(
             {.snapshots = view.snapshots,
              .busy = view.busy,
              .filter = filter_,
              .onFilterChanged = [this](std::string value) { setState([&] { filter_ = std::move(value); }); },
              .onOpen =
                  [this, source](const ProjectDeploymentSnapshot& s, const DeploymentHistoryRecord& record) {
                    action([source, path = s.project.path, record] { return source->openHistory(path, record); });
                  },
              .now = props.now})}));
    return;
  }
  std::function<void()> connect;
  if (!view.projects.empty()) connect = [openConnection = view.openConnection] { openConnection(std::nullopt); };
  engine::WidgetList empty{
      deploymentText("앱의 배포 환경을 연결해 주세요", {.size = 18, .weight = engine::FontWeight::bold}),
      deploymentText("GitHub 저장소·배포 워크플로·환경별 앱 주소를 연결합니다.", {.color = kPageDim, .maxLines = std::nullopt}),
      engine::Row({.spacing = 8,
                   .children = {views::TarvikButton({.key = pageKey("deployment.connect"),
                                                     .label = "배포 연결 설정",
                                                     .onPressed = connect,
                                                     .primary = true}),
                                views::TarvikButton({.key = pageKey("deployment.select_app"),
                                                     .label = "앱 선택",
                                                     .onPressed = props.onSelectApp})}})};
  for (const auto& s : view.snapshots) {
    if (s.message) {
      empty.push_back(deploymentText(s.project.name + " · " + *s.message,
                                     {.color = kPageDim, .maxLines = std::nullopt, .size = 13}));
    }
  }
  column.push_back(views::TarvikPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                .spacing = 12,
                                                                .children = std::move(empty)}),
                                       .contentInset = engine::EdgeInsets::all(24)}));
}

}  // namespace tarvik
