#include "app/shell/knowledge_page_composition.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/projects/project_registry.hpp"
#include "app/views/centered_empty_state.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik {

namespace {

constexpr const char* kKnowledgeAdminRole = "admin";

/// What the ports made by one page read of it now; the page updates it on every rebuild
/// and marks it gone when it goes away.
struct KnowledgePageLive {
  bool shown = true;
  std::optional<std::string> folder;
  CustomerIdeWorkspaceController* controller = nullptr;
  UnconfiguredCustomerService* cloud = nullptr;
  std::function<std::optional<std::string>()> currentRoot;
  std::function<std::optional<std::string>()> currentUserId;
  std::function<bool()> serverAvailable;
};

KnowledgePortBindingRecord knowledgeBindingRecordOf(const TarvikKnowledgePage::Props& p) {
  KnowledgePortBindingRecord record{.folder = p.folder, .registry = p.registry.get(), .controller = p.controller,
                                    .cloud = p.cloud};
  if (const auto* controller = p.controller) {
    record.userId = controller->userId();
    record.selectedId = controller->selectedId();
    if (controller->selected()) record.role = controller->selected()->role;
    record.accessRevoked = controller->accessRevoked();
    record.offline = controller->offline();
    record.switching = controller->switching();
    record.reopenCounter = controller->switchEpoch();
  }
  return record;
}

/// The workspace-active function of a port bound to `record`.
std::function<bool()> knowledgeWorkspaceActiveFor(std::shared_ptr<const KnowledgePageLive> live,
                                         KnowledgePortBindingRecord record) {
  return [live = std::move(live), record = std::move(record)] {
    if (!live->shown) return false;
    if (live->folder != record.folder || !live->currentRoot || live->currentRoot() != record.folder) return false;
    if (live->controller != record.controller || !live->controller) return false;
    const auto& controller = *live->controller;
    if (!live->currentUserId && !live->cloud) return false;
    const auto user = live->currentUserId ? live->currentUserId() : live->cloud->authenticatedUserId();
    if (user != record.userId) return false;
    if (controller.selectedId() != record.selectedId) return false;
    if (!controller.selected() || controller.selected()->role != kKnowledgeAdminRole || controller.accessRevoked() ||
        controller.offline() || controller.switching()) {
      return false;
    }
    return live->serverAvailable && live->serverAvailable();
  };
}

class TarvikKnowledgePageState final : public engine::State<TarvikKnowledgePage> {
 public:
  void initState() override {
    refreshLive();
    listen();
    bindAction();
  }

  void didUpdateWidget(const TarvikKnowledgePage& oldWidget) override {
    refreshLive();
    if (oldWidget.props.controller != widget().props.controller) listen();
    bindAction();
  }

  void dispose() override {
    subscription_ = {};
    live_->shown = false;
    closePort();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    KnowledgePageInputs inputs{.folder = p.folder, .port = port_, .chooseApp = p.chooseApp, .request = p.request};
    if (p.folder) {
      if (p.registry) {
        if (auto entry = p.registry->find(*p.folder)) inputs.projectName = entry->name;
      }
      inputs.openSource = p.openSource;
    }
    return p.knowledgePage ? p.knowledgePage(inputs) : TarvikKnowledgePage::placeholderPage(inputs);
  }

 private:
  void refreshLive() {
    const auto& p = widget().props;
    live_->folder = p.folder;
    live_->controller = p.controller;
    live_->cloud = p.cloud;
    live_->currentRoot = p.currentRoot;
    live_->currentUserId = p.currentUserId;
    live_->serverAvailable = p.serverAvailable;
  }

  void listen() {
    subscription_ = {};
    if (auto* controller = widget().props.controller) {
      subscription_ = controller->addListener([this] { workspaceChangedAction(); });
    }
  }

  void workspaceChangedAction() {
    bindAction();
    if (mounted()) setState();
  }

  void closePort() {
    if (port_) port_->close();
    port_.reset();
  }

  void bindAction() {
    const auto& p = widget().props;
    auto record = knowledgeBindingRecordOf(p);
    if (record == record_) return;
    record_ = record;
    closePort();
    if (!record.allowsPort() || !p.cloud || !p.registry) return;
    auto clipboard = p.setClipboard;
    if (!clipboard) {
      engine::Clipboard* system = &context().binding().platformDispatcher().clipboard();
      clipboard = [system](std::string text) { return system->setText(std::move(text)); };
    }
    port_ = WorkspaceKnowledgePort::create({.cloud = p.cloud,
                                            .registry = p.registry,
                                            .folderPath = *record.folder,
                                            .userId = record.userId,
                                            .workspaceId = *record.selectedId,
                                            .workspaceActive = knowledgeWorkspaceActiveFor(live_, record),
                                            .openExternal = p.openExternal,
                                            .setClipboard = std::move(clipboard),
                                            .loopbackCloud = isLoopbackApiBase(p.apiBaseAddress)});
  }

  std::shared_ptr<KnowledgePageLive> live_ = std::make_shared<KnowledgePageLive>();
  std::optional<KnowledgePortBindingRecord> record_;
  std::shared_ptr<WorkspaceKnowledgePort> port_;
  platform::Subscription subscription_;
};

}  // namespace

bool KnowledgePortBindingRecord::allowsPort() const {
  return folder && selectedId && role == kKnowledgeAdminRole && !accessRevoked && !offline && !switching;
}

std::unique_ptr<engine::StateBase> TarvikKnowledgePage::createState() const {
  return std::make_unique<TarvikKnowledgePageState>();
}

engine::WidgetRef TarvikKnowledgePage::placeholderPage(const KnowledgePageInputs& inputs) {
  if (!inputs.folder) {
    return centeredEmptyState(kit::EmptyState(
        {.key = engine::ValueKey(std::string("tarvik.knowledge.no_folder")),
         .title = engine::Text("프로젝트 지식"),
         .description = engine::Text("앱을 고르면 그 앱의 문서로 만든 지식 지도를 볼 수 있어요."),
         .action = kit::Button({.key = engine::ValueKey(std::string("tarvik.knowledge.choose_app")),
                                .child = engine::Text("앱을 선택해 지식 보기"),
                                .onPressed = inputs.chooseApp})}));
  }
  return centeredEmptyState(kit::EmptyState(
      {.key = engine::ValueKey(std::string("tarvik.knowledge.placeholder")),
       .title = engine::Text(inputs.projectName.value_or("프로젝트")),
       .description = engine::Text("이 프로젝트의 지식 지도는 아직 준비되지 않았어요.")}));
}

}  // namespace tarvik
