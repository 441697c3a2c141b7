#include "app/shell/workbench_chat_panels.hpp"

#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/views/centered_empty_state.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace tarvik {
namespace {

const char* const kPanelsEditorNotReadyText = "현재 편집기와 작업 공간 권한을 확인해 주세요.";
const char* const kPanelsOpenTextFileText = "편집 중인 텍스트 파일을 열어 주세요.";
const char* const kPanelsSelectedFileChangedText = "선택한 파일이 바뀌었습니다.";
const char* const kPanelsDiskChangedText = "디스크의 파일이 바뀌었습니다. 변경 내용을 먼저 확인해 주세요.";
const char* const kPanelsReadSelectionAgainText = "편집기의 선택 코드를 다시 읽어 주세요.";
const char* const kPanelsSelectionChangedText = "선택 코드가 바뀌었습니다. 기준을 새로 읽거나 비운 뒤 보내 주세요.";
const char* const kPanelsPrepareEditorText = "편집기를 준비한 뒤 다시 요청해 주세요.";
const char* const kPanelsSaveFirstText = "편집 중인 내용을 저장하거나 정리한 뒤 다시 검토해 주세요.";
const char* const kPanelsEditsChangedText = "검토 중 편집 내용이 바뀌었습니다. 다시 검토해 주세요.";

bool anyUnsavedDocument(const DocumentBufferRegistry& registry) {
  for (const auto& key : registry.openPathKeys()) {
    auto document = registry.find(key);
    if (document && document->hasUnsavedChanges()) return true;
  }
  return false;
}

}  // namespace

/// What a capture started from; it stays valid while all of it is unchanged.
struct WorkbenchChatPanels::CaptureBasis {
  std::optional<std::filesystem::path> folder;
  EditorSessionBloc* session = nullptr;
  DocumentBufferRegistry* registry = nullptr;
  std::string pathKey;
  std::shared_ptr<EditorDocument> document;
  EditorLayout layout = EditorLayout::single();
};

WorkbenchChatPanels::WorkbenchChatPanels(Options options) : options_(std::move(options)) {
  if (!options_.gateForRoot) {
    options_.gateForRoot = [](std::string root) { return ManagedWorkspaceSessions::sharedGateForRoot(std::move(root)); };
  }
}

WorkbenchChatPanels::~WorkbenchChatPanels() = default;

// ---- what each place shows ---------------------------------------------------------------

std::shared_ptr<const ManagedAgentConversation> WorkbenchChatPanels::selectedConversation() const {
  auto* sessions = options_.sessions ? options_.sessions() : nullptr;
  if (!sessions || !options_.folder) return nullptr;
  return sessions->activeFor(options_.folder->string());
}

ChatAreaContent WorkbenchChatPanels::chatAreaContent() const {
  if (!options_.folder) return ChatAreaContent::noProject;
  if (!selectedConversation()) return ChatAreaContent::builderChat;
  if (options_.layout && options_.layout->mode() == TarvikShellMode::code) return ChatAreaContent::nothing;
  return ChatAreaContent::managedChat;
}

ChatSidePanelContent WorkbenchChatPanels::chatSidePanelContent() const {
  if (!options_.layout || options_.layout->mode() != TarvikShellMode::code) return ChatSidePanelContent::nothing;
  if (selectedConversation()) return ChatSidePanelContent::managedChat;
  return ChatSidePanelContent::startCard;
}

bool WorkbenchChatPanels::canStartFromCodePanel() const {
  return options_.folder && options_.managedStartAllowed && options_.managedStartAllowed();
}

bool WorkbenchChatPanels::builderMayApply() const {
  if (options_.mounted && !options_.mounted()) return false;
  auto* registry = options_.registry ? options_.registry() : nullptr;
  return !registry || registry->dirtyPathKeys().empty();
}

engine::Key WorkbenchChatPanels::chatViewKey(const std::string& conversationId) {
  auto it = viewKeys_.find(conversationId);
  if (it == viewKeys_.end()) it = viewKeys_.emplace(conversationId, engine::GlobalKey("managed-chat-" + conversationId)).first;
  return it->second;
}

std::string WorkbenchChatPanels::workspaceDisplayName() const {
  if (options_.projectName) {
    if (auto name = options_.projectName()) return *name;
  }
  return options_.folder ? options_.folder->filename().string() : std::string();
}

engine::WidgetRef WorkbenchChatPanels::placeholder(const std::string& key, const std::string& label) const {
  return engine::KeyedSubtree({.key = engine::ValueKey(key),
                               .child = engine::Center({.child = engine::Text(label)})});
}

ManagedChatViewInputs WorkbenchChatPanels::managedChatInputs(std::shared_ptr<const ManagedAgentConversation> conversation,
                                                             bool codePanel) {
  auto* sessions = options_.sessions ? options_.sessions() : nullptr;
  ManagedChatViewInputs in;
  in.key = chatViewKey(conversation->id);
  in.host = sessions ? &sessions->host() : nullptr;
  in.bridge = sessions ? sessions->bridgeFor(*conversation) : nullptr;
  in.start = codePanel ? options_.startFromCodePanel : options_.startFromChatArea;
  in.select = [getter = options_.sessions](std::string id) {
    if (auto* s = getter ? getter() : nullptr) s->select(id);
  };
  in.showBuilder = [getter = options_.sessions, root = conversation->project] {
    if (auto* s = getter ? getter() : nullptr) s->showBuilder(root);
  };
  auto* slot = options_.taskSlot ? options_.taskSlot() : nullptr;
  if (slot && in.bridge && options_.reviewPage) {
    in.review = [this, conversation, bridge = in.bridge, slot](ManagedReviewPresented presented) {
      openReview(*conversation, *bridge, *slot, std::move(presented));
    };
  }
  in.codePanel = codePanel;
  in.active = !codePanel ||
              (options_.layout && options_.layout->rightPanelShown() && !options_.layout->previewViewSelected());
  if (auto* session = options_.editorSession ? options_.editorSession() : nullptr) {
    in.editorSelectionKey = session->state().layout;
  }
  in.captureEditorContext = [this] { return captureManagedEditorContext(); };
  in.validateEditorContext = [this](ManagedEditorContext c) { return validateManagedEditorContext(std::move(c)); };
  in.conversation = std::move(conversation);
  return in;
}

void WorkbenchChatPanels::openReview(const ManagedAgentConversation& conversation, ManagedAgentFileBridge& bridge,
                                     RenewalTaskController& slot, ManagedReviewPresented presented) {
  const std::string title = conversation.messages.empty() ? std::string("세션") : conversation.messages.front().text;
  int count = 0;
  for (const auto& p : bridge.proposals()) {
    if (p.context.sessionId == conversation.id) ++count;
  }
  const std::string label = workspaceDisplayName() + " / " + title + " / 바뀐 부분";
  const std::string pageTitle =
      title + " · " + conversation.provider.label + "가 바꾸려는 파일 " + std::to_string(count) + "개";
  // The task outlives this workbench's build, so the page finds the conversation's bridge
  // anew each time it is built instead of keeping a pointer that a folder close may end.
  auto navigate = options_.navigate;
  auto close = [closer = slot.closer(), navigate] {
    closer();
    if (navigate) navigate(RenewalDestination::workbench);
  };
  if (navigate) navigate(RenewalDestination::board);
  slot.open(
      conversation.id,
      [sessions = options_.sessions, page = options_.reviewPage, id = conversation.id, pageTitle,
       presented = std::move(presented), close](engine::BuildContext&) {
        auto* s = sessions ? sessions() : nullptr;
        auto current = s ? s->host().conversation(id) : nullptr;
        return page(ManagedReviewPageInputs{id, pageTitle, current ? s->bridgeFor(*current) : nullptr, presented,
                                            close});
      },
      label);
}

engine::WidgetRef WorkbenchChatPanels::chatArea() {
  switch (chatAreaContent()) {
    case ChatAreaContent::noProject:
      return centeredEmptyState(kit::EmptyState(
          {.key = engine::ValueKey(std::string("tarvik.chat.no_project_empty_state")),
           .title = engine::Text("무엇을 고칠까요?"),
           .description = engine::Text("프로젝트 폴더를 추가하면 말로 앱을 고칠 수 있습니다"),
           .action = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.chat.add_project")),
                                          .label = "프로젝트 추가",
                                          .onPressed = options_.addProject,
                                          .primary = true})}));
    case ChatAreaContent::builderChat: {
      if (!options_.builderChat) return placeholder("tarvik.chat.builder_unavailable", "채팅");
      auto view = options_.builderChat(*options_.folder, [this] { return builderMayApply(); });
      const auto id = options_.activeBuilderSessionId ? options_.activeBuilderSessionId() : std::nullopt;
      if (!id) return view;
      return engine::KeyedSubtree({.key = engine::ValueKey("workspace-chat-" + *id), .child = std::move(view)});
    }
    case ChatAreaContent::managedChat:
      if (!options_.managedChat) return placeholder("tarvik.chat.managed_unavailable", "채팅");
      return options_.managedChat(managedChatInputs(selectedConversation(), false));
    case ChatAreaContent::nothing:
      break;
  }
  return engine::SizedBox({});
}

engine::WidgetRef WorkbenchChatPanels::chatSidePanel() {
  switch (chatSidePanelContent()) {
    case ChatSidePanelContent::nothing:
      break;
    case ChatSidePanelContent::managedChat:
      if (!options_.managedChat) return placeholder("tarvik.chat.managed_unavailable", "채팅 패널");
      return options_.managedChat(managedChatInputs(selectedConversation(), true));
    case ChatSidePanelContent::startCard: {
      std::function<void()> onStart;
      if (canStartFromCodePanel()) onStart = options_.startFromCodePanel;
      return centeredEmptyState(kit::EmptyState(
          {.key = engine::ValueKey(std::string("managed.code.start_card")),
           .title = engine::Text("AI"),
           .description = engine::Text("선택한 코드를 기준으로 질문하거나 변경을 요청해 보세요."),
           .action = views::TarvikButton({.key = engine::ValueKey(std::string("managed.code.start")),
                                          .label = "AI 대화 시작",
                                          .onPressed = onStart,
                                          .primary = true})}));
    }
  }
  return engine::SizedBox({});
}

// ---- the editor checks -------------------------------------------------------------------

bool WorkbenchChatPanels::stillCurrent(const CaptureBasis& basis) const {
  if (options_.mounted && !options_.mounted()) return false;
  if (!options_.managedStartAllowed || !options_.managedStartAllowed()) return false;
  if (options_.folder != basis.folder) return false;
  auto* session = options_.editorSession ? options_.editorSession() : nullptr;
  auto* registry = options_.registry ? options_.registry() : nullptr;
  if (session != basis.session || !session || session->isClosed() || registry != basis.registry || !registry) {
    return false;
  }
  if (registry->find(basis.pathKey) != basis.document) return false;
  const auto& state = session->state();
  return state.layout == basis.layout && !state.externalChangePending.contains(basis.pathKey);
}

awaitable<std::optional<ManagedEditorContext>> WorkbenchChatPanels::captureManagedEditorContext() {
  auto* session = options_.editorSession ? options_.editorSession() : nullptr;
  auto* registry = options_.registry ? options_.registry() : nullptr;
  const bool ready = (!options_.mounted || options_.mounted()) && options_.managedStartAllowed &&
                     options_.managedStartAllowed() && options_.folder && session && !session->isClosed() && registry;
  if (!ready) throw platform::StateError(kPanelsEditorNotReadyText);

  const auto& active = session->state().activeTab();
  const auto* fileTab = active ? std::get_if<EditorFileTabId>(&*active) : nullptr;
  if (!fileTab) co_return std::nullopt;
  CaptureBasis basis{options_.folder, session, registry, fileTab->pathKey, registry->find(fileTab->pathKey),
                     session->state().layout};
  if (!basis.document) throw platform::StateError(kPanelsOpenTextFileText);

  const auto alive = weak_.weak();
  auto* gate = co_await options_.gateForRoot(ManagedWorkspaceSessions::canonicalRoot(options_.folder->string()));
  if (!alive) throw platform::StateError(kPanelsEditorNotReadyText);
  if (!stillCurrent(basis)) throw platform::StateError(kPanelsSelectedFileChangedText);

  // An empty write only observes the file on disk.
  FileEditOperation probe(WriteFileOperation{basis.pathKey, ""});
  auto review = co_await gate->review(std::move(probe));
  if (!alive) throw platform::StateError(kPanelsEditorNotReadyText);
  const auto& reviewed = review.paths().at(0);
  const auto& observed = reviewed.observation;
  std::string observedHex;
  if (observed.contentHash) {
    observedHex = *observed.contentHash;
    if (observedHex.rfind("sha256:", 0) == 0) observedHex = observedHex.substr(7);
  }
  const auto& diskHash = basis.document->buffer().diskHash;
  if (!stillCurrent(basis) || !observed.contentHash || !observed.isRegularFile || !reviewed.bytes || !diskHash ||
      observedHex != *diskHash) {
    throw platform::StateError(kPanelsDiskChangedText);
  }

  const auto selection = basis.document->selectionSnapshot();
  if (!stillCurrent(basis)) throw platform::StateError(kPanelsReadSelectionAgainText);
  const std::string stamp = *observed.contentHash + ":" + observed.lastSnapshotId.value_or("null") + ":" +
                            selection.documentIdentity;
  co_return ManagedEditorContext(reviewed.relativePath, selection.text, stamp, selection.startLine,
                                 selection.startColumn, selection.endLine, selection.endColumn);
}

awaitable<void> WorkbenchChatPanels::validateManagedEditorContext(ManagedEditorContext context) {
  auto now = co_await captureManagedEditorContext();
  if (!now || !now->matches(context)) throw platform::StateError(kPanelsSelectionChangedText);
}

awaitable<void> WorkbenchChatPanels::requireManagedEditable() {
  auto* session = options_.editorSession ? options_.editorSession() : nullptr;
  auto* registry = options_.registry ? options_.registry() : nullptr;
  if ((options_.mounted && !options_.mounted()) || !registry || !session || session->isClosed()) {
    throw platform::StateError(kPanelsPrepareEditorText);
  }
  const auto keys = registry->openPathKeys();
  const auto alive = weak_.weak();
  for (const auto& key : keys) {
    if (options_.flushEditorInput) co_await options_.flushEditorInput(key);
    if (!alive) throw platform::StateError(kPanelsPrepareEditorText);
    auto* current = options_.registry ? options_.registry() : nullptr;
    auto document = current ? current->find(key) : nullptr;
    auto* currentSession = options_.editorSession ? options_.editorSession() : nullptr;
    const bool pending = currentSession && currentSession->state().externalChangePending.contains(key);
    if ((document && document->hasUnsavedChanges()) || pending) throw platform::StateError(kPanelsSaveFirstText);
  }
  auto* after = options_.registry ? options_.registry() : nullptr;
  const bool stillMounted = !options_.mounted || options_.mounted();
  if (!stillMounted || after != registry) throw platform::StateError(kPanelsEditsChangedText);
  auto now = after->openPathKeys();
  if (std::set<std::string>(now.begin(), now.end()) != std::set<std::string>(keys.begin(), keys.end()) ||
      anyUnsavedDocument(*after)) {
    throw platform::StateError(kPanelsEditsChangedText);
  }
}

}  // namespace tarvik
