#include "app/shell/ade_app_session_views.hpp"

#include "app/agent/views/managed_agent_chat_view.hpp"
#include "app/agent/views/managed_file_review_page.hpp"
#include "app/agent/views/managed_new_session_dialog.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/views/workspace_chat_view.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/main_window/renewal_title_bar.hpp"
#include "app/shell/shell_commands.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_command.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/base/log.hpp"

#include <any>
#include <memory>
#include <set>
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
                               .onOpenReview = in.review,
                               .codePanel = in.codePanel,
                               .panelShown = in.active,
                               .editorIdentity = std::move(identity),
                               .capture = in.captureEditorContext,
                               .validate = in.validateEditorContext});
}

engine::WidgetRef adeManagedReviewPage(ManagedReviewPageInputs in) {
  return ManagedFileReviewPage({.key = engine::ValueKey("managed.review." + in.conversationId),
                                .bridge = in.bridge,
                                .sessionId = in.conversationId,
                                .title = in.title,
                                .onPresented = in.onPresented,
                                .onReturn = in.onClose});
}

engine::WidgetRef adeBuilderChatView(BuilderSessionStore& store, ProcessLauncher* launcher,
                                     const std::filesystem::path& folder, std::function<bool()> mayApply) {
  BuilderSession& session = store.activeFor(folder.string());
  WorkspaceChatController* controller = nullptr;
  try {
    controller = &store.workspaceChatFor(session, launcher);
  } catch (const std::exception& error) {
    // The session's stored chat is kept as it is; the other sessions stay usable.
    platform::logWarning("tarvik.workspace", std::string("Builder chat unreadable: ") + error.what());
    return engine::Center({.child = engine::Text("이 대화의 기록을 읽지 못했어요.")});
  }
  return WorkspaceChatView({.controller = controller, .projectPath = folder.string(), .canApply = std::move(mayApply)});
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

std::vector<views::TarvikShortcutsDialogGroup> adeShortcutGroups() {
  std::vector<views::TarvikShortcutsDialogEntry> entries;
  for (const auto shortcut : {RenewalShortcut::search, RenewalShortcut::settings, RenewalShortcut::accountMenu}) {
    const auto& info = renewalShortcutInfo(shortcut);
    const views::TarvikKeyStroke stroke({views::TarvikModifier::control}, std::string(info.keyText));
    entries.push_back({.enabled = true,
                       .keyLabel = stroke.labelFor(views::TarvikKeyPlatform::linux),
                       .label = std::string(info.label)});
  }
  std::vector<views::TarvikShortcutsDialogGroup> groups = nativeShortcutGroups(entries);
  // Tab types a tab in the code editor, so the keyboard leaves it another way.
  const auto stroke = [](std::set<views::TarvikModifier> modifiers) {
    return views::TarvikKeyStroke(std::move(modifiers), "Tab").labelFor(views::TarvikKeyPlatform::linux);
  };
  groups.push_back({{{.enabled = true, .keyLabel = stroke({views::TarvikModifier::control}), .label = "편집기에서 다음 항목으로"},
                     {.enabled = true,
                      .keyLabel = stroke({views::TarvikModifier::control, views::TarvikModifier::shift}),
                      .label = "편집기에서 이전 항목으로"},
                     {.enabled = true, .keyLabel = "Esc, Tab", .label = "편집기에서 나가기 (Tab만 누르면 탭 문자를 넣어요)"}},
                    "편집기"});
  return groups;
}

awaitable<void> showAdeShortcuts(engine::GlobalKey home) {
  engine::Element* context = home.currentContext();
  if (!context) co_return;
  kit::DialogBuilder builder = [](engine::BuildContext&) {
    return engine::Builder({.builder = [](engine::BuildContext& inner) -> engine::WidgetRef {
      return views::TarvikShortcutsDialog({.key = engine::ValueKey(std::string("tarvik.ade.shortcuts")),
                                           .groups = adeShortcutGroups(),
                                           .description = "이 플랫폼에 등록된 전체 단축키를 표시해요.",
                                           .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), *context);
  co_await route->result<bool>();
}

}  // namespace tarvik
