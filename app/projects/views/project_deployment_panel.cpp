#include "app/projects/views/project_deployment_panel.hpp"

#include "app/projects/views/deployment_connection_dialog.hpp"
#include "app/projects/views/deployment_draft.hpp"
#include "app/projects/views/deployment_history.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

namespace tarvik {
namespace {

constexpr engine::Color kPanelDanger{0xFFFF6B6B};

}  // namespace

std::unique_ptr<engine::StateBase> ProjectDeploymentPanel::createState() const {
  return std::make_unique<ProjectDeploymentPanelState>();
}

ProjectDeploymentPanelState::ProjectDeploymentPanelState() = default;
ProjectDeploymentPanelState::~ProjectDeploymentPanelState() = default;

void ProjectDeploymentPanelState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.panel");
  refreshAfterFrame();
}

void ProjectDeploymentPanelState::didUpdateWidget(const ProjectDeploymentPanel& oldWidget) {
  if (oldWidget.props.source != widget().props.source || oldWidget.props.projectPath != widget().props.projectPath) {
    refreshAfterFrame();
  }
}

void ProjectDeploymentPanelState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void ProjectDeploymentPanelState::refreshAfterFrame() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || self->widget().props.source == nullptr) return;
    auto* source = self->widget().props.source;
    self->tasks_->spawn([](DeploymentProgressSource* s) -> awaitable<void> {
      try {
        co_await s->refresh();
      } catch (const std::exception&) {
        // A refresh failure shows in the snapshot's message.
      }
    }(source));
  });
  context().binding().scheduler().scheduleFrame();
}

void ProjectDeploymentPanelState::run(std::function<awaitable<void>()> operation) {
  tasks_->spawn([](platform::WeakPtr<ProjectDeploymentPanelState> alive, std::function<awaitable<void>()> op,
                   std::function<void()> onShowRun) -> awaitable<void> {
    std::exception_ptr failure;
    try {
      co_await op();
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    if (failure) {
      self->setState([&] { self->error_ = deploymentFailureMessage(failure); });
      co_return;
    }
    if (onShowRun) onShowRun();
  }(weak_.weak(), std::move(operation), widget().props.onShowRun));
}

engine::WidgetRef ProjectDeploymentPanelState::build(engine::BuildContext&) {
  auto* source = widget().props.source;
  if (source == nullptr) return engine::SizedBox({});
  return engine::ListenableBuilder(
      {.listenable = source->listenable(),
       .builder = [this, source](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         const auto& props = widget().props;
         const auto snapshot = source->forProject(props.projectPath);
         const bool busy = source->busy();
         const auto path = props.projectPath;
         auto errorLine = [this] {
           return deploymentText(*error_, {.color = kPanelDanger, .maxLines = std::nullopt, .size = 13});
         };
         if (!snapshot || !snapshot->configuration) {
           engine::WidgetList items{deploymentText(
               snapshot && snapshot->message ? *snapshot->message : std::string("이 앱의 배포 환경이 연결되지 않았어요."),
               {.maxLines = std::nullopt})};
           if (snapshot) {
             for (const auto& request : snapshot->pending) {
               std::function<void()> resume;
               if (!busy) {
                 resume = [this, source, path, request] {
                   run([source, path, request] { return source->resume(path, request); });
                 };
               }
               items.push_back(views::TarvikButton(
                   {.key = engine::ValueKey("deployment.project.resume." + request.intent.requestId()),
                    .label = "미해결 실행 확인",
                    .onPressed = resume}));
             }
           }
           if (error_) items.push_back(errorLine());
           items.push_back(views::TarvikButton({.key = engine::ValueKey(std::string("deployment.project.connect")),
                                                .label = "배포 연결 설정",
                                                .onPressed =
                                                    [this, source, path] {
                                                      const auto& p = widget().props;
                                                      auto shown = showDeploymentConnection(
                                                          context(), *source,
                                                          p.projects ? p.projects() : std::vector<ProjectEntry>{}, path);
                                                      (void)shown;
                                                    },
                                                .primary = true}));
           return views::TarvikPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                               .spacing = 12,
                                                               .children = std::move(items)}),
                                      .contentInset = engine::EdgeInsets::all(20)});
         }
         engine::WidgetList column;
         if (error_) column.push_back(errorLine());
         const std::vector<ProjectDeploymentSnapshot> snapshots{*snapshot};
         column.push_back(DeploymentEnvironmentCardRow(
             {.snapshots = snapshots, .projectPath = path, .singleProject = true, .now = props.now}));
         std::function<void()> create = [this, source, path] {
           const auto& p = widget().props;
           auto shown = showDeploymentDraft(context(), *source, p.projects ? p.projects() : std::vector<ProjectEntry>{},
                                            path, p.onShowRun);
           (void)shown;
         };
         column.push_back(DeploymentHistoryList(
             {.snapshots = snapshots,
              .busy = busy,
              .projectPath = path,
              .onNewDeployment = std::move(create),
              .onOpen =
                  [this, source, path](const ProjectDeploymentSnapshot&, const DeploymentHistoryRecord& record) {
                    run([source, path, record] { return source->openHistory(path, record); });
                  },
              .now = props.now}));
         return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 16,
                                .children = std::move(column)});
       }});
}

}  // namespace tarvik
