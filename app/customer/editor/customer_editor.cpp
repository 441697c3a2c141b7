#include "app/customer/editor/customer_editor.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_app_sidebar.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"
#include "app/customer/editor/customer_build_badge.hpp"
#include "app/customer/editor/customer_conversation_list.hpp"
#include "app/customer/editor/customer_conversation_rename_dialog.hpp"
#include "app/customer/editor/customer_editor_body.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/editor/customer_editor_confirm.hpp"
#include "app/customer/editor/customer_editor_history.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"
#include "app/customer/editor/customer_editor_notice.hpp"
#include "app/customer/editor/customer_editor_toolbar.hpp"
#include "app/customer/editor/customer_preview_stage.hpp"
#include "app/customer/editor/customer_saved_request.hpp"
#include "app/customer/editor/customer_source_view.hpp"
#include "app/customer/editor/customer_web_preview.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/tarvik_alert.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/proxy_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

namespace tarvik {

namespace {

using engine::WidgetRef;

constexpr engine::Color kEditorGrey{0xFF90959Bu};
constexpr engine::Color kEditorBorder{0xFF272B31u};
constexpr engine::Color kEditorRequestBubble{0xFF1E3A5Fu};
constexpr std::string_view kEditorLogger = "tarvik.customer.editor";
constexpr std::string_view kWaitingText = "미리보기를 준비하고 있어요";
constexpr std::string_view kAppliedText = "수정 내용을 반영했어요. 미리보기에서 확인해 보세요.";

engine::Key editorKey(const std::string& name) { return engine::ValueKey(name); }

bool editorTextBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string editorTextTrimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

Microseconds toMicros(platform::WallTime t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t); }

class CustomerEditorState final : public engine::State<CustomerEditor> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.editor");
    listenToSession();
    draftListener_ = draft_.addListener([this] { saveDraft(); });
    connectConversations();
  }

  void didUpdateWidget(const CustomerEditor& old) override {
    if (old.props.controller != widget().props.controller) listenToSession();
    connectConversations();
  }

  void dispose() override {
    sessionListener_ = {};
    draftListener_ = {};
    tasks_.reset();
    dropConversations();
  }

  WidgetRef build(engine::BuildContext& context) override;

 private:
  CustomerController& session() const { return *widget().props.controller; }
  const CustomerProject* project() const { return session().project(); }
  std::optional<std::string> projectId() const {
    const CustomerProject* p = project();
    return p ? std::optional<std::string>(p->id) : std::nullopt;
  }
  platform::WallTime now() { return context().binding().scheduler().clock().wallNow(); }

  void listenToSession() {
    sessionListener_ = session().addListener([this] { workspaceChanged(); });
  }

  // --- Derived values ---
  const CustomerRevision* currentRevision() const {
    const CustomerProject* p = project();
    if (!p) return nullptr;
    for (const auto& r : p->revisions) {
      if (r.id == p->currentRevisionId) return &r;
    }
    return nullptr;
  }
  bool sharing() {
    const CustomerProject* p = project();
    return session().canShare() && p && p->shareUrl && p->shareExpiresAt && *p->shareExpiresAt > now();
  }
  bool requestBelongsHere() const {
    return !threads_ || session().buildConversationId() == threads_->selectedId();
  }
  bool editingHere() const {
    const CustomerProject* p = project();
    return p && session().isEditing(p->id) && requestBelongsHere();
  }
  bool restoreBelongsHere() const {
    return restoredRevisionId_ && (!threads_ || restoredConversationId_ == threads_->selectedId());
  }
  bool threadsIdle() const {
    return !threads_ || (!threads_->loading() && !threads_->loadingConversation() && !threads_->busy() && !threads_->error());
  }
  const CustomerConversation* selectedConversation() const {
    return threads_ && threads_->selected() ? &*threads_->selected() : nullptr;
  }
  std::optional<std::string> request() const {
    std::optional<std::string> text;
    if (requestBelongsHere() && (!session().building() || editingHere())) text = session().pendingInstruction();
    if (!text) {
      if (!threads_ || (pendingConversationId_ && threads_->selectedId() == pendingConversationId_)) text = pendingRequest_;
    }
    if (!text) return std::nullopt;
    const CustomerConversation* c = selectedConversation();
    if (c && !c->messages.empty() && c->messages.back().instruction == *text) {
      if (!(session().building() && !c->messages.back().active())) return std::nullopt;
    }
    return text;
  }

  // --- Connection to the conversations ---
  void dropConversations() {
    threadsListener_ = {};
    if (threads_) {
      threads_->dispose();
      threads_.reset();
    }
    ++connection_;
  }

  void connectConversations() {
    const UnconfiguredCustomerService* client = &session().client();
    const std::optional<std::string> id = projectId();
    if (connected_ && id == connectedProjectId_ && client == connectedClient_) return;
    if (connected_ && connectedProjectId_) draft_.clear();
    connected_ = true;
    connectedProjectId_ = id;
    connectedClient_ = client;
    dropConversations();
    draftConversationId_.reset();
    pendingRequest_.reset();
    pendingConversationId_.reset();
    wasBuilding_ = session().building();
    if (!id) return;
    threads_ = std::make_unique<CustomerConversationsController>(session().client(), *id);
    threadsListener_ = threads_->addListener([this] { threadsChanged(); });
    std::optional<std::string> preferred;
    if (session().isEditing(*id)) preferred = session().buildConversationId();
    spawn(refreshConversations(weak_.weak(), connection_, preferred));
  }

  static awaitable<void> refreshConversations(platform::WeakPtr<CustomerEditorState> self, std::uint64_t connection,
                                              std::optional<std::string> preferred, bool reportFailure = true) {
    if (!self || self->connection_ != connection || !self->threads_) co_return;
    co_await self->threads_->refresh(std::move(preferred), reportFailure);
  }

  void threadsChanged() {
    if (!mounted() || !threads_) return;
    if (threads_->selectedId() != draftConversationId_) {
      const std::string carried = draftConversationId_ ? std::string() : draft_.text();
      draftConversationId_ = threads_->selectedId();
      std::string shown;
      if (draftConversationId_) {
        auto& drafts = threads_->drafts();
        if (!carried.empty() && !drafts.count(*draftConversationId_)) drafts[*draftConversationId_] = carried;
        if (auto found = drafts.find(*draftConversationId_); found != drafts.end()) shown = found->second;
      }
      if (draft_.text() != shown) draft_.setText(shown);
      restoredRevisionId_.reset();
      revisionBeforeRestore_.reset();
      appliedRevisionId_.reset();
    }
    setState();
  }

  void saveDraft() {
    if (draftConversationId_ && threads_) threads_->drafts()[*draftConversationId_] = draft_.text();
  }

  void previewRecovery(const views::TarvikPreviewRecovery& notice) {
    const CustomerProject* p = project();
    if (!p || p->previewUrl != notice.url) return;
    const std::optional<std::string> failed = notice.recovering ? std::optional<std::string>(notice.url) : std::nullopt;
    if (failed != previewFailedUrl_) setState([&] { previewFailedUrl_ = failed; });
  }

  void workspaceChanged() {
    if (!mounted()) return;
    const bool building = session().building();
    // After a failed build its notice says what went wrong; a list that cannot be read
    // then (the service is out of reach) is not a second failure to report.
    if (wasBuilding_ && !building && threads_) {
      spawn(refreshConversations(weak_.weak(), connection_, std::nullopt, !session().message()));
    }
    wasBuilding_ = building;
    setState();
  }

  // Loads and dialogs end with the editor; a request it sent runs to its end.
  void spawn(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }

  void focusComposer() { focus_.requestFocus(); }

  void putInComposer(const std::string& text) {
    draft_.setText(text);
    focusComposer();
  }

  // --- Send ---
  awaitable<void> edit(std::string text) {
    auto self = weak_.weak();
    if (!session().canEdit() || session().busy() || !threadsIdle() || editorTextBlank(text)) co_return;
    const std::optional<std::string> appId = projectId();
    const std::string revisionBefore = project() ? project()->currentRevisionId : std::string();
    const std::uint64_t generation = selectionGeneration_;
    const std::uint64_t connection = connection_;
    if (threads_ && !threads_->selectedId()) {
      CustomerConversationsController* threads = threads_.get();
      const bool created = co_await platform::runUncancellable(threads->create());
        if (!created || !self || projectId() != appId || connection_ != connection || selectionGeneration_ != generation) {
        co_return;
      }
    }
    std::optional<std::string> conversationId;
    if (threads_) {
      conversationId = threads_->selectedId();
        if (!conversationId || !threadsIdle()) co_return;
    }
    draft_.clear();
    pendingRequest_ = editorTextTrimmed(text);
    pendingConversationId_ = conversationId;
    restoredRevisionId_.reset();
    restoredConversationId_.reset();
    restoredFromLabel_.reset();
    revisionBeforeRestore_.reset();
    appliedRevisionId_.reset();
    setState();
    CustomerController* controller = &session();
    co_await platform::runUncancellable(controller->edit(text, conversationId));
    if (!self || !mounted() || projectId() != appId) co_return;
    if (threads_ && connection_ == connection) {
      CustomerConversationsController* threads = threads_.get();
      co_await threads->refresh(std::nullopt, !session().message());
      if (!self || !mounted() || connection_ != connection) co_return;
      if (!threads_->error() && !session().message()) pendingRequest_.reset();
    }
    const CustomerProject* p = project();
    if (!session().message() && p && p->currentRevisionId != revisionBefore &&
        (!threads_ || threads_->selectedId() == conversationId)) {
      appliedRevisionId_ = p->currentRevisionId;
    }
    setState();
  }

  // --- Restore ---
  awaitable<void> restore(std::string revisionId) {
    auto self = weak_.weak();
    if (!session().canRestore() || session().busy()) co_return;
    const std::optional<std::string> appId = projectId();
    const std::string before = project() ? project()->currentRevisionId : std::string();
    const CustomerRevision* current = currentRevision();
    const std::optional<std::string> label = current ? std::optional<std::string>(current->label) : std::nullopt;
    const std::optional<std::string> conversation = threads_ ? threads_->selectedId() : std::nullopt;
    CustomerController* controller = &session();
    co_await platform::runUncancellable(controller->restoreRevision(revisionId));
    if (!self || !mounted() || projectId() != appId || session().message()) co_return;
    if (!project() || project()->currentRevisionId != revisionId) co_return;
    restoredRevisionId_ = revisionId;
    restoredConversationId_ = conversation;
    restoredFromLabel_ = label;
    revisionBeforeRestore_ = before;
    appliedRevisionId_.reset();
    setState();
  }

  awaitable<void> reapplyRestored() {
    auto self = weak_.weak();
    if (!revisionBeforeRestore_ || !session().canRestore() || session().busy()) co_return;
    const std::optional<std::string> appId = projectId();
    const std::string target = *revisionBeforeRestore_;
    CustomerController* controller = &session();
    co_await platform::runUncancellable(controller->restoreRevision(target));
    if (!self || !mounted() || projectId() != appId || session().message()) co_return;
    if (!project() || project()->currentRevisionId != target) co_return;
    restoredRevisionId_.reset();
    restoredConversationId_.reset();
    restoredFromLabel_.reset();
    revisionBeforeRestore_.reset();
    appliedRevisionId_ = target;
    setState();
  }

  // --- Switching apps ---
  awaitable<void> switchProject(std::string targetId) {
    auto self = weak_.weak();
    const CustomerSnapshot* snapshot = session().snapshot();
    if (switching_ || !snapshot || projectId() == targetId) co_return;
    auto has = [](const CustomerSnapshot* s, const std::string& id) {
      return s && std::any_of(s->projects.begin(), s->projects.end(), [&](const CustomerProject& p) { return p.id == id; });
    };
    if (!has(snapshot, targetId)) co_return;
    CustomerController* controller = &session();
    const std::optional<std::string> appId = projectId();
    const std::string email = snapshot->account.email;
    const UnconfiguredCustomerService* client = &controller->client();
    switching_ = true;
    if (!editorTextBlank(draft_.text())) {
      // A named question: GCC 12 destroys an aggregate temporary inside a co_await operand twice.
      const CustomerEditorQuestion question{.title = "다른 앱으로 이동할까요?",
                                            .body = "아직 보내지 않은 내용이 있어요. 이동하면 이 입력 내용은 지워져요.",
                                            .no = "취소",
                                            .yes = "이동",
                                            .yesPrimary = true};
      const bool confirmed = co_await confirmInCustomerEditor(context(), question);
      if (!self) co_return;
      if (!confirmed) {
        switching_ = false;
        co_return;
      }
    }
    if (mounted() && &session() == controller && &controller->client() == client && controller->snapshot() &&
        controller->snapshot()->account.email == email && projectId() == appId && has(controller->snapshot(), targetId)) {
      switching_ = false;
      controller->openProject(targetId);
      co_return;
    }
    switching_ = false;
  }

  // --- Conversations ---
  void selectConversation(const std::string& id) {
    if (!threads_) {
      setState([&] { previewMode_ = false; });
      return;
    }
    ++selectionGeneration_;
    setState([&] {
      previewMode_ = false;
      codeMode_ = false;
    });
    spawn(selectIn(weak_.weak(), connection_, id));
  }

  static awaitable<void> selectIn(platform::WeakPtr<CustomerEditorState> self, std::uint64_t connection, std::string id) {
    if (!self || self->connection_ != connection || !self->threads_) co_return;
    co_await self->threads_->select(std::move(id));
  }

  awaitable<void> newConversation() {
    auto self = weak_.weak();
    if (!threads_) co_return;
    CustomerConversationsController* threads = threads_.get();
    const bool created = co_await platform::runUncancellable(threads->create());
    if (!created || !self || !mounted()) co_return;
    setState([&] {
      previewMode_ = false;
      codeMode_ = false;
    });
    focusComposer();
  }

  awaitable<void> renameConversation(std::string id) {
    auto self = weak_.weak();
    if (!threads_) co_return;
    std::optional<std::string> title;
    for (const auto& c : threads_->conversations()) {
      if (c.id == id) title = c.title;
    }
    if (!title) co_return;
    const std::uint64_t connection = connection_;
    const std::optional<std::string> renamed = co_await showCustomerConversationRenameDialog(context(), *title);
    if (!renamed || !self || !mounted() || connection_ != connection || !threads_) co_return;
    CustomerConversationsController* threads = threads_.get();
    co_await platform::runUncancellable(threads->rename(id, *renamed));
  }

  awaitable<void> deleteConversation(std::string id) {
    auto self = weak_.weak();
    if (!threads_) co_return;
    const std::uint64_t connection = connection_;
    const bool confirmed = co_await confirmCustomerConversationDelete(context());
    if (!confirmed || !self || !mounted() || connection_ != connection || !threads_) co_return;
    CustomerConversationsController* threads = threads_.get();
    co_await platform::runUncancellable(threads->remove(id));
  }

  void askToFix(const std::string& path, int first, int last) {
    draft_.setText(customerAskToFixText(draft_.text(), path, first, last));
    setState([&] {
      previewMode_ = false;
      codeMode_ = false;
    });
    focusComposer();
  }

  // --- Pieces of the screen ---
  WidgetRef sidebar(engine::BuildContext& context);
  WidgetRef conversationColumn();
  void appendThreadStatus(engine::WidgetList& entries);
  void appendMessages(const CustomerConversation& conversation, engine::WidgetList& entries);
  void appendRequestState(const CustomerConversation* selected, engine::WidgetList& entries);
  WidgetRef previewStage();
  WidgetRef previewContent();
  WidgetRef progressPanel();
  WidgetRef failureNotice();
  WidgetRef restoreNotice();

  engine::TextEditingController draft_;
  engine::FocusNode focus_;
  engine::GlobalKey previewKey_{"editor.preview"};
  int device_ = 0;
  bool previewMode_ = false;
  bool codeMode_ = false;
  bool codeOpened_ = false;
  bool historyOpen_ = false;
  bool switching_ = false;
  std::optional<std::string> restoredRevisionId_;
  std::optional<std::string> restoredConversationId_;
  std::optional<std::string> restoredFromLabel_;
  std::optional<std::string> revisionBeforeRestore_;
  std::optional<std::string> pendingRequest_;
  std::optional<std::string> appliedRevisionId_;
  std::unique_ptr<CustomerConversationsController> threads_;
  std::optional<std::string> draftConversationId_;
  std::optional<std::string> pendingConversationId_;
  bool wasBuilding_ = false;
  bool connected_ = false;
  std::optional<std::string> connectedProjectId_;
  const UnconfiguredCustomerService* connectedClient_ = nullptr;
  std::uint64_t selectionGeneration_ = 0;
  std::optional<std::string> refusedAddress_;
  /// The app's page address while the browser could not open it.
  std::optional<std::string> previewFailedUrl_;
  /// Moves on whenever the conversations controller is replaced or dropped.
  std::uint64_t connection_ = 0;
  platform::Subscription sessionListener_;
  platform::Subscription draftListener_;
  platform::Subscription threadsListener_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerEditorState> weak_{this};
};

WidgetRef CustomerEditorState::sidebar(engine::BuildContext&) {
  auto weak = weak_.weak();
  const CustomerProject& p = *project();
  CustomerConversationListArgs list{.now = toMicros(now())};
  const bool actions = threads_ && !threads_->busy();
  if (threads_) {
    list.conversations = threads_->conversations();
    list.selectedConversationId = threads_->selectedId();
    for (const auto& c : threads_->conversations()) {
      if (c.pinned) list.pinnedIds.insert(c.id);
      if (c.active) list.busyIds.insert(c.id);
    }
    if (session().isEditing(p.id) && session().buildConversationId()) list.busyIds.insert(*session().buildConversationId());
  } else {
    const CustomerRevision* current = currentRevision();
    list.conversations = {CustomerConversation{.id = "current",
                                               .title = current ? current->label : std::string("새 대화"),
                                               .updatedAt = toMicros(current ? current->createdAt : now()),
                                               .messages = {}}};
    list.selectedConversationId = "current";
  }
  list.onSelectConversation = [weak](std::string id) {
    if (weak) weak->selectConversation(id);
  };
  if (actions) {
    list.onNewConversation = [weak] {
      if (weak) weak->spawn(weak->newConversation());
    };
    list.onPin = [weak](std::string id) {
      if (!weak || !weak->threads_) return;
      bool pinned = false;
      for (const auto& c : weak->threads_->conversations()) {
        if (c.id == id) pinned = c.pinned;
      }
      weak->spawn([](platform::WeakPtr<CustomerEditorState> self, std::uint64_t connection, std::string i,
                     bool pin) -> awaitable<void> {
        if (!self || self->connection_ != connection || !self->threads_) co_return;
        co_await self->threads_->pin(std::move(i), pin);
      }(weak, weak->connection_, std::move(id), !pinned));
    };
    list.onRename = [weak](std::string id) {
      if (weak) weak->spawn(weak->renameConversation(std::move(id)));
    };
    list.onDelete = [weak](std::string id) {
      if (weak) weak->spawn(weak->deleteConversation(std::move(id)));
    };
  }
  CustomerController* controller = &session();
  return CustomerAppSidebar({.appName = p.name,
                             .onBack = [controller] { controller->navigate(CustomerPage::apps); },
                             .list = std::move(list),
                             .listBuilder = customerConversationListBuilder()});
}

WidgetRef CustomerEditorState::progressPanel() {
  auto step = [](const std::string& icon, const std::string& text, engine::Color colour) -> WidgetRef {
    return engine::Row({.spacing = 8,
                        .children = {CustomerEditorIcon({.name = icon, .size = 16}),
                                     customerText(text, {.color = colour, .height = 1.4, .size = 14})}});
  };
  CustomerController* controller = &session();
  auto weak = weak_.weak();
  return engine::Container(
      {.key = editorKey("editor.steps"),
       .padding = engine::EdgeInsets::all(14),
       .decoration = engine::BoxDecoration{.color = engine::Color(0xFF1A1D21u),
                                           .border = engine::Border::all(kEditorBorder),
                                           .borderRadius = engine::BorderRadius::all(engine::Radius::circular(12))},
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::start,
            .spacing = 10,
            .children = {step("editor-step-done", "수정 요청 전달됨", engine::Color(0xFF5BD08Au)),
                         step("editor-step-current", "화면 고치기", kCustomerTextColor),
                         step("editor-step-todo", "미리보기에 반영", kEditorGrey),
                         CustomerButton({.key = editorKey("editor.stop"),
                                         .label = "멈추기",
                                         .onPressed =
                                             [controller, weak] {
                                               if (weak) weak->spawn(platform::runUncancellable(controller->stop()));
                                             },
                                         .quiet = true,
                                         .height = 32})}})});
}

WidgetRef CustomerEditorState::failureNotice() {
  auto weak = weak_.weak();
  CustomerController* controller = &session();
  const bool free = !controller->busy() && controller->canEdit();
  const std::optional<std::string> pending = controller->pendingInstruction();
  std::function<void()> retry;
  if (free && pending) {
    retry = [weak, text = *pending] {
      if (weak) weak->spawn(weak->edit(text));
    };
  }
  std::function<void()> rephrase;
  if (free) {
    rephrase = [weak, controller] {
      if (!weak) return;
      const std::string text = controller->pendingInstruction().value_or(weak->pendingRequest_.value_or(std::string()));
      weak->draft_.setText(text);
      controller->setMessage(std::nullopt);
      controller->emit();
      weak->focusComposer();
    };
  }
  return CustomerEditorNotice(
      {.key = editorKey("editor.failure"),
       .title = "이 수정은 하지 못했어요",
       .body = controller->message().value_or(std::string()) + "\n미리보기는 그대로예요. 수정 횟수는 빠지지 않았어요.",
       .action = engine::Row({.spacing = 8,
                              .children = {CustomerButton({.key = editorKey("editor.retry"),
                                                           .label = "다시 시도",
                                                           .onPressed = std::move(retry),
                                                           .height = 32,
                                                           .leading = CustomerEditorIcon({.name = "editor-retry", .size = 14})}),
                                           CustomerButton({.key = editorKey("editor.rephrase"),
                                                           .label = "다르게 말해 보기",
                                                           .onPressed = std::move(rephrase),
                                                           .quiet = true,
                                                           .height = 32})}})});
}

WidgetRef CustomerEditorState::restoreNotice() {
  auto weak = weak_.weak();
  std::function<void()> reapply;
  if (!session().busy() && session().canRestore() && revisionBeforeRestore_) {
    reapply = [weak] {
      if (weak) weak->spawn(weak->reapplyRestored());
    };
  }
  const std::string title =
      restoredFromLabel_ ? "‘" + *restoredFromLabel_ + "’ 이전으로 되돌렸어요" : std::string("이전 버전으로 되돌렸어요");
  return views::TarvikAlert(
      {.key = editorKey("editor.restore.notice"),
       .title = title,
       .message = sharing() ? "미리보기와 공유 중인 화면이 함께 돌아갔어요. 수정 횟수는 빠지지 않아요."
                            : "미리보기도 함께 돌아갔어요. 수정 횟수는 빠지지 않아요.",
       .tone = views::TarvikAlertTone::success,
       .action = CustomerButton({.key = editorKey("editor.restore.reapply"),
                                 .label = "다시 적용",
                                 .onPressed = std::move(reapply),
                                 .height = 32})});
}

WidgetRef CustomerEditorState::conversationColumn() {
  auto weak = weak_.weak();
  CustomerController& c = session();
  const bool here = editingHere();
  engine::WidgetList entries;
  appendThreadStatus(entries);
  const CustomerConversation* selected = selectedConversation();
  if (selected) appendMessages(*selected, entries);
  appendRequestState(selected, entries);
  if (here) entries.push_back(progressPanel());
  if (c.message() && requestBelongsHere()) entries.push_back(failureNotice());
  if (restoreBelongsHere() && !c.message() && !c.building()) entries.push_back(restoreNotice());

  std::string hint = "무엇을 바꿀까요?";
  if (here) {
    hint = "고치는 동안은 기다려 주세요 · 다른 화면으로 가도 돼요";
  } else if (c.building()) {
    hint = "다른 앱 작업이 끝나면 고칠 수 있어요";
  }
  // A layer of its own: when the composer grows by a line, the column lays out and paints
  // again, not the window around it.
  return engine::RepaintBoundary({.child = engine::Container(
      {.key = editorKey("editor.conversation"),
       .padding = engine::EdgeInsets::only(20, 20, 20, 16),
       .decoration = engine::BoxDecoration{.border = engine::Border{.right = engine::BorderSide{.color = kEditorBorder}}},
       .child = engine::Column(
           {.spacing = 14,
            // The thread in a layer of its own: what changes around it (a key in the
            // composer) does not paint a long conversation again.
            .children = {engine::Expanded({.child = engine::SingleChildScrollView(
                                               {.key = editorKey("editor.conversation.list"),
                                                .child = engine::RepaintBoundary({.child = engine::Column(
                                                    {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .spacing = 12,
                                                     .children = std::move(entries)})})})}),
                         CustomerEditorComposer({.controller = &draft_,
                                                 .focus = &focus_,
                                                 .hint = hint,
                                                 .enabled = c.canEdit() && !c.busy() && threadsIdle(),
                                                 .onSend = [weak] {
                                                   if (weak) weak->spawn(weak->edit(weak->draft_.text()));
                                                 }})}})})});
}

void CustomerEditorState::appendThreadStatus(engine::WidgetList& entries) {
  auto weak = weak_.weak();
  if (threads_ && (threads_->loading() || threads_->loadingConversation())) {
    entries.push_back(customerText("대화를 불러오고 있어요", {.color = kEditorGrey, .size = 14}));
  }
  if (threads_ && threads_->error()) {
    entries.push_back(CustomerEditorNotice(
        {.key = editorKey("editor.conversations.error"),
         .title = "대화를 확인해 주세요",
         .body = *threads_->error(),
         .action = CustomerButton({.key = editorKey("editor.conversations.reload"),
                                   .label = "다시 불러오기",
                                   .onPressed = [weak] {
                                     if (weak) weak->spawn(refreshConversations(weak, weak->connection_, std::nullopt));
                                   },
                                   .height = 32})}));
  }
}

void CustomerEditorState::appendMessages(const CustomerConversation& conversation, engine::WidgetList& entries) {
  auto weak = weak_.weak();
  const CustomerProject& p = *project();
  CustomerController& c = session();
  const bool here = editingHere();
  std::function<void(const std::string&)> rewrite;
  if (!c.busy() && c.canEdit()) {
    rewrite = [weak](const std::string& instruction) {
      if (weak) weak->putInComposer(instruction);
    };
  }
  const bool failureHere = c.message() && (!threads_ || c.buildConversationId() == threads_->selectedId());
  const std::string appliedText = sharing() ? "미리보기와 공유 중인 화면에 수정 내용을 반영했어요." : std::string(kAppliedText);
  for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
    const CustomerConversationMessage& m = conversation.messages[i];
    bool showOutcome = true;
    if (m.active() && here) showOutcome = false;
    if (failureHere && i + 1 == conversation.messages.size() && c.pendingInstruction() == m.instruction) showOutcome = false;
    entries.push_back(CustomerSavedRequest({.key = editorKey("editor.message." + m.id),
                                            .message = m,
                                            .project = p,
                                            .onRewrite = rewrite,
                                            .appliedText = appliedText,
                                            .showOutcome = showOutcome,
                                            .detailedSteps = true}));
  }
}

void CustomerEditorState::appendRequestState(const CustomerConversation* selected, engine::WidgetList& entries) {
  CustomerController& c = session();
  if (const auto text = request()) {
    entries.push_back(engine::Align(
        {.alignment = engine::Alignment::centerRight(),
         .child = engine::ConstrainedBox(
             {.constraints = engine::BoxConstraints{.maxWidth = 320},
              .child = engine::Container(
                  {.key = editorKey("customer.chat.request"),
                   .padding = engine::EdgeInsets::symmetric(14, 10),
                   .decoration = engine::BoxDecoration{.color = kEditorRequestBubble,
                                                       .borderRadius = engine::BorderRadius::all(engine::Radius::circular(14))},
                   .child = customerText(*text, {.height = 1.5, .size = 14})})})}));
  }
  if (!c.message() && (!selected || selected->messages.empty()) && !restoredRevisionId_ && !c.building() && c.canEdit()) {
    entries.push_back(customerText(appliedRevisionId_ ? std::string(kAppliedText)
                                                      : std::string("바꾸고 싶은 내용을 말해 주세요. 미리보기에서 확인할 수 있어요."),
                                   {.color = kEditorGrey, .height = 1.5, .size = 14}));
  }
  if (!threads_) {
    if (const CustomerRevision* current = currentRevision()) {
      entries.push_back(engine::Row({.spacing = 8,
                                     .children = {CustomerBuildBadge({.label = "반영됨", .compact = true}),
                                                  engine::Flexible({.child = customerText(current->label, {.size = 14})})}}));
    }
  }
}

WidgetRef CustomerEditorState::previewContent() {
  const CustomerProject& p = *project();
  if (p.previewUrl && customerPreviewAddressAllowed(*p.previewUrl)) {
    if (widget().props.previewBuilder) {
      return CustomerWebPreview({.builder = widget().props.previewBuilder,
                                 .url = *p.previewUrl,
                                 .reload = customerPreviewReloadToken(p.currentRevisionId)});
    }
  } else if (p.previewUrl && refusedAddress_ != p.previewUrl) {
    // The address itself stays out of the log: it may carry credentials.
    refusedAddress_ = p.previewUrl;
    platform::logWarning(kEditorLogger, "preview address of app " + p.id +
                                            " refused: only https, or http on a loopback host, is opened");
  }
  return engine::Center({.child = customerText(std::string(kWaitingText), {.color = kEditorGrey, .size = 14})});
}

WidgetRef CustomerEditorState::previewStage() {
  auto weak = weak_.weak();
  CustomerController& c = session();
  std::optional<std::string> status;
  const CustomerProject& p = *project();
  // The badge never speaks of a screen the page could not open.
  const bool pageFailed = p.previewUrl && previewFailedUrl_ == p.previewUrl;
  if (editingHere()) {
    status = "고치는 중…";
  } else if (pageFailed) {
    status = std::string(CustomerWebPreview::kFailedStatus);
  } else if (c.message()) {
    status = "바뀐 것 없음 · 이전 화면 그대로";
  } else if (appliedRevisionId_ && *appliedRevisionId_ == project()->currentRevisionId) {
    status = "방금 반영됐어요";
  }
  return engine::NotificationListener<views::TarvikPreviewRecovery>(
      {.onNotification =
           [weak](const views::TarvikPreviewRecovery& n) {
             if (weak && weak->mounted()) weak->previewRecovery(n);
             return true;
           },
       .child = CustomerPreviewStage({.key = editorKey("editor.stage"),
                                      .deviceIndex = device_,
                                      .onDeviceChanged =
                                          [weak](int index) {
                                            if (weak) weak->setState([&] { weak->device_ = index; });
                                          },
                                      .child = engine::KeyedSubtree({.key = previewKey_, .child = previewContent()}),
                                      .frameKey = editorKey("editor.device"),
                                      .statusLabel = status,
                                      .statusWarning = c.message().has_value() || (pageFailed && !editingHere()),
                                      .dimmed = false})});
}

WidgetRef CustomerEditorState::build(engine::BuildContext& context) {
  auto weak = weak_.weak();
  CustomerController& c = session();
  const CustomerProject* p = project();
  if (!p) {
    CustomerController* controller = &c;
    return engine::Center({.child = CustomerButton({.key = editorKey("editor.first-app"),
                                                    .label = "첫 앱 만들기",
                                                    .onPressed = [controller] { controller->navigate(CustomerPage::home); },
                                                    .primary = true})});
  }
  CustomerController* controller = &c;
  CustomerEditorToolbar::Props toolbar{.status = sharing() ? "미리보기 공유 중" : "미리보기 중",
                                       .canEdit = c.canEdit(),
                                       .previewMode = previewMode_,
                                       .codeMode = codeMode_,
                                       .onPreviewChanged =
                                           [weak](bool preview) {
                                             if (weak) weak->setState([&] {
                                               weak->codeMode_ = false;
                                               weak->previewMode_ = preview;
                                             });
                                           },
                                       .revisionCount = static_cast<int>(p->revisions.size()),
                                       .onHistory =
                                           [weak] {
                                             if (weak) weak->setState([&] { weak->historyOpen_ = !weak->historyOpen_; });
                                           },
                                       .onShare = [controller] { controller->navigate(CustomerPage::share); },
                                       .onOpenCode = [weak] {
                                         if (weak) weak->setState([&] {
                                           weak->codeMode_ = true;
                                           weak->codeOpened_ = true;
                                         });
                                       }};
  if (widget().props.sidebarCollapsed) {
    toolbar.appName = p->name;
    toolbar.appId = p->id;
    if (const CustomerSnapshot* s = c.snapshot()) {
      for (const auto& app : s->projects) toolbar.apps.push_back({.id = app.id, .name = app.name});
    }
    toolbar.onSwitchApp = [weak](const std::string& id) {
      if (weak) weak->spawn(weak->switchProject(id));
    };
  }
  std::function<void(const std::string&)> onRestore;
  if (c.canRestore() && !c.busy()) {
    onRestore = [weak](const std::string& id) {
      if (weak) weak->spawn(weak->restore(id));
    };
  }
  WidgetRef code;
  if (codeOpened_) {
    code = CustomerSourceView({.key = editorKey(p->id + ":" + p->currentRevisionId),
                               .client = &c.client(),
                               .projectId = p->id,
                               .revisionId = p->currentRevisionId,
                               .onAsk = [weak](const std::string& path, int first, int last) {
                                 if (weak) weak->askToFix(path, first, last);
                               }});
  }
  return engine::Column(
      {.children = {CustomerEditorToolbar(std::move(toolbar)),
                    engine::Expanded({.child = CustomerEditorBody({.sidebar = sidebar(context),
                                                                   .sidebarCollapsed = widget().props.sidebarCollapsed,
                                                                   .conversation = conversationColumn(),
                                                                   .preview = previewStage(),
                                                                   .previewMode = previewMode_,
                                                                   .history = CustomerEditorHistory({.project = *p,
                                                                                                     .now = now(),
                                                                                                     .onRestore = std::move(onRestore),
                                                                                                     .allowRestore = c.canRestore()}),
                                                                   .historyOpen = historyOpen_,
                                                                   .onCloseHistory =
                                                                       [weak] {
                                                                         if (weak) weak->setState([&] { weak->historyOpen_ = false; });
                                                                       },
                                                                   .code = std::move(code),
                                                                   .codeMode = codeMode_})})}});
}

}  // namespace

std::string customerAskToFixText(std::string_view current, std::string_view path, int first, int last) {
  std::string text = editorTextTrimmed(current);
  if (!text.empty()) text += "\n\n";
  text += std::string(path) + "의 " + std::to_string(first) + "–" + std::to_string(last) + "번째 줄을 고쳐 주세요.\n";
  return text;
}

std::unique_ptr<engine::StateBase> CustomerEditor::createState() const { return std::make_unique<CustomerEditorState>(); }

CustomerWorkspacePages::Builder<CustomerEditorArgs> customerEditorPage() {
  return [](engine::BuildContext&, const CustomerEditorArgs& args) -> WidgetRef {
    if (!args.controller) return customerPagePlaceholder("CustomerEditor");
    return CustomerEditor(
        {.controller = args.controller, .sidebarCollapsed = args.sidebarCollapsed, .previewBuilder = args.previewBuilder});
  };
}

}  // namespace tarvik
