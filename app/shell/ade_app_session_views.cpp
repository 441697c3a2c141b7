#include "app/shell/ade_app_session_views.hpp"

#include "app/agent/views/managed_agent_chat_view.hpp"
#include "app/agent/views/managed_new_session_dialog.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <any>
#include <memory>
#include <utility>

namespace tarvik {
namespace {

/// The dialog as the start flow sees it: shown while its widget is mounted.
class AdeNewSessionDialogHandle final : public ManagedNewSessionDialogHandle {
 public:
  bool mounted() const override { return key.currentContext() != nullptr; }
  void close() override {
    if (engine::Element* context = key.currentContext()) kit::closeDialogRouteOf(*context, std::any());
  }
  engine::GlobalKey key{"tarvik.ade.new_session"};
};

}  // namespace

awaitable<void> showAdeNewSessionDialog(engine::GlobalKey home, ManagedNewSessionRequest request) {
  engine::Element* context = home.currentContext();
  if (!context) co_return;
  auto handle = std::make_shared<AdeNewSessionDialogHandle>();
  ManagedNewSessionDialog::Props props;
  props.key = handle->key;
  props.projects = request.projects;
  props.currentProject = request.selectedProject;
  for (const auto& [key, provider] : request.providers) props.providers.emplace_back(key, provider);
  props.initialProvider = request.preselectedProvider;
  props.ownerName = request.accountName;
  props.branch = request.gitBranch;
  props.editorContext = request.editorContext;
  if (!request.initialPrompt.empty()) props.initialPrompt = request.initialPrompt;
  props.onStart = [submit = request.submit, handle](ManagedSessionDraft draft) {
    return submit(std::move(draft), *handle);
  };
  props.onClose = [handle] { handle->close(); };
  auto route = kit::showDialog([props](engine::BuildContext&) { return ManagedNewSessionDialog(props); }, *context,
                               kit::ShowDialogOptions{.barrierDismissible = false});
  co_await route->result<bool>();
}

engine::WidgetRef adeManagedChatView(ManagedChatViewInputs in) {
  ManagedEditorIdentity identity;
  if (in.editorSelectionKey) {
    identity.group = std::to_string(in.editorSelectionKey->activeGroupId());
    if (const auto& tab = in.editorSelectionKey->activeTab()) identity.tab = keyPartOf(*tab);
  }
  return ManagedAgentChatView({.key = in.key,
                               .host = in.host,
                               .sessionId = in.conversation ? in.conversation->id : std::string(),
                               .bridge = in.bridge,
                               .onNewSession = in.start,
                               .onSelect = in.select,
                               .onBuilderChat = in.showBuilder,
                               .onOpenReview = {},
                               .codePanel = in.codePanel,
                               .panelShown = in.active,
                               .editorIdentity = std::move(identity),
                               .capture = in.captureEditorContext,
                               .validate = in.validateEditorContext});
}

awaitable<void> showAdeMessage(engine::GlobalKey home, std::string title, std::string text) {
  engine::Element* context = home.currentContext();
  if (!context) co_return;
  kit::DialogBuilder builder = [title, text](engine::BuildContext&) {
    return engine::Builder({.builder = [title, text](engine::BuildContext& inner) -> engine::WidgetRef {
      return kit::DialogContent(
          {.key = engine::ValueKey(std::string("tarvik.ade.message")),
           .title = engine::Text(title),
           .content = engine::Text(text),
           .actions = engine::WidgetList{views::TarvikButton(
               {.key = engine::ValueKey(std::string("tarvik.ade.message.ok")),
                .label = "확인",
                .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                .primary = true})}});
    }});
  };
  auto route = kit::showDialog(std::move(builder), *context);
  co_await route->result<bool>();
}

}  // namespace tarvik
