#include "app/customer/editor/customer_base_editor.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_app_sidebar.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/customer_share.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"
#include "app/customer/controllers/use_customer_conversations.hpp"
#include "app/customer/editor/customer_conversation_list.hpp"
#include "app/customer/editor/customer_conversation_rename_dialog.hpp"
#include "app/customer/editor/customer_editor.hpp"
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
#include "app/customer/preview/customer_base_preview.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"

#include <array>
#include <cctype>

namespace tarvik {

namespace {

using engine::WidgetRef;
using Phase = CustomerBasePhase;

constexpr engine::Color kBaseGrey{0xFF90959Bu};
constexpr engine::Color kBaseSecondary{0xFFB1B5BAu};
constexpr engine::Color kBaseBorder{0xFF272B31u};
constexpr engine::Color kBasePanel{0xFF1A1D21u};
constexpr engine::Color kBaseRequestBubble{0xFF1E3A5Fu};
constexpr engine::Color kBaseDoneCircle{0xFF1F4A35u};
constexpr std::string_view kBaseLogger = "tarvik.customer.base";
constexpr std::string_view kBaseTitle = "단골 예약";
constexpr std::string_view kBaseWaitingText = "미리보기를 준비하고 있어요";
constexpr std::string_view kBaseTalkText = "바꾸고 싶은 내용을 말해 주세요. 미리보기에서 확인할 수 있어요.";
constexpr std::string_view kBaseCustomizeEntry = "customize";

constexpr std::array<CustomerBaseSuggestion, 4> kBaseSuggestions{{
    {"네일샵 예약", "강남에 있는 네일샵이에요. 이름은 반짝네일", "네일 시술"},
    {"미용실 예약", "홍대 앞 미용실이에요. 이름은 머리하는날", "시술 항목"},
    {"카페 주문", "성수동 카페예요. 이름은 오늘의커피", "메뉴 항목"},
    {"필라테스 수업", "판교 필라테스 스튜디오예요. 이름은 바른몸필라테스", "수업 항목"},
}};

engine::Key baseKey(const std::string& name) { return engine::ValueKey(name); }

std::string baseTrimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

Microseconds baseToMicros(platform::WallTime t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t); }

/// The state of one progress line.
enum class BaseStep { done, current, waiting };

/// The progress panel: one line per step, the waiting ones dimmed and marked "대기".
WidgetRef baseSteps(std::initializer_list<std::pair<std::string_view, BaseStep>> steps) {
  engine::WidgetList lines;
  for (const auto& [label, step] : steps) {
    const char* icon = step == BaseStep::done ? "editor-step-done" : step == BaseStep::current ? "editor-step-current" : "editor-step-todo";
    engine::WidgetList line{CustomerEditorIcon({.name = icon, .size = 16}),
                            engine::Expanded({.child = customerText(std::string(label),
                                                                    {.color = step == BaseStep::waiting ? kBaseGrey : kCustomerTextColor,
                                                                     .height = 1.4,
                                                                     .size = 14})})};
    if (step == BaseStep::waiting) line.push_back(customerText("대기", {.color = kBaseGrey, .height = 1.4, .size = 12}));
    lines.push_back(engine::Row({.spacing = 8, .children = std::move(line)}));
  }
  return engine::Container(
      {.key = baseKey("customer.base.steps"),
       .padding = engine::EdgeInsets::all(14),
       .decoration = engine::BoxDecoration{.color = kBasePanel,
                                           .border = engine::Border::all(kBaseBorder),
                                           .borderRadius = engine::BorderRadius::all(engine::Radius::circular(12))},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 10,
                                .children = std::move(lines)})});
}

WidgetRef baseSay(std::string text) {
  return customerText(std::move(text), {.color = kBaseSecondary, .height = 1.55, .size = 15});
}

WidgetRef baseCaption(std::string text) { return customerText(std::move(text), {.color = kBaseGrey, .size = 12}); }

WidgetRef baseBubble(const std::string& text) {
  return engine::Align(
      {.alignment = engine::Alignment::centerRight(),
       .child = engine::ConstrainedBox(
           {.constraints = engine::BoxConstraints{.maxWidth = 320},
            .child = engine::Container(
                {.key = baseKey("customer.chat.request"),
                 .padding = engine::EdgeInsets::symmetric(14, 10),
                 .decoration = engine::BoxDecoration{.color = kBaseRequestBubble,
                                                     .borderRadius = engine::BorderRadius::all(engine::Radius::circular(14))},
                 .child = customerText(text, {.height = 1.5, .size = 14})})})});
}

/// The last message of `c` that is not the base app's own.
const CustomerConversationMessage* baseLastRequest(const CustomerConversation* c) {
  if (!c) return nullptr;
  for (auto it = c->messages.rbegin(); it != c->messages.rend(); ++it) {
    if (it->kind != "base") return &*it;
  }
  return nullptr;
}

class CustomerBaseEditorState final : public engine::State<CustomerBaseEditor> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.base_editor");
    conversations_.emplace(context().binding().loop().executor(), [this] { threadsChanged(); });
    listenToSession();
    draftListener_ = draft_.addListener([this] { save(); });
    updateTimer();
  }

  void didUpdateWidget(const CustomerBaseEditor& old) override {
    if (old.props.controller != widget().props.controller) {
      listenToSession();
      updateTimer();
    }
  }

  void dispose() override {
    timer_ = {};
    sessionListener_ = {};
    draftListener_ = {};
    tasks_.reset();
    conversations_->dispose();
  }

  WidgetRef build(engine::BuildContext& context) override;

 private:
  CustomerController& session() const { return *widget().props.controller; }
  platform::Clock& clock() { return context().binding().scheduler().clock(); }
  // Loads and dialogs end with the editor; a request it sent runs to its end.
  void spawn(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }

  void listenToSession() {
    sessionListener_ = session().addListener([this] { sessionChanged(); });
  }

  void sessionChanged() {
    if (!mounted()) return;
    updateTimer();
    setState();
  }

  // --- Derived values, read on every build ---
  const CustomerProject* project() const { return session().startingFromBase() ? nullptr : session().project(); }
  std::optional<std::string> projectId() const {
    const CustomerProject* p = project();
    return p ? std::optional<std::string>(p->id) : std::nullopt;
  }
  CustomerConversationsController* threads() const { return conversations_->controller(); }
  bool opened() const {
    const CustomerProject* p = project();
    return p && (session().createdProjectId() != p->id || !p->previewUrl || previewLoaded_);
  }
  Phase phase() const {
    if (!opened()) return Phase::opening;
    const CustomerProject& p = *project();
    if (session().customizing() && session().isEditing(p.id)) return Phase::converting;
    if (session().customizedProjectId() == p.id && !session().building()) return Phase::converted;
    return Phase::ready;
  }
  const CustomerConversation* selectedConversation() const {
    const CustomerConversationsController* t = threads();
    return t && t->selected() ? &*t->selected() : nullptr;
  }
  bool buildConversationMatches() const {
    const CustomerConversationsController* t = threads();
    return !t || session().buildConversationId() == t->selectedId();
  }
  Phase shownPhase(Phase controllerPhase) const {
    if (!threads() || controllerPhase == Phase::opening) return controllerPhase;
    if (controllerPhase == Phase::converting && buildConversationMatches()) return Phase::converting;
    if (controllerPhase == Phase::converted) {
      const CustomerConversationMessage* last = baseLastRequest(selectedConversation());
      if (last && last->kind == "customize" && last->state == "succeeded") return Phase::converted;
    }
    return Phase::ready;
  }
  bool threadsIdle() const {
    const CustomerConversationsController* t = threads();
    return !t || (!t->loading() && !t->loadingConversation() && !t->busy() && !t->error());
  }
  /// The instruction shown as the owner's bubble.
  std::optional<std::string> instruction(Phase controllerPhase) const {
    const CustomerController& c = session();
    const CustomerConversationsController* t = threads();
    if (!t) {
      if (pendingRequest_) return pendingRequest_;
      if (c.pendingInstruction()) return c.pendingInstruction();
      if (controllerPhase == Phase::converted) return c.customizedDescription();
      return std::nullopt;
    }
    if (pendingRequest_ && pendingConversationId_ == t->selectedId()) return pendingRequest_;
    if (c.pendingInstruction() && buildConversationMatches()) return c.pendingInstruction();
    const CustomerConversation* selected = selectedConversation();
    if (selected && !selected->messages.empty() && selected->messages.back().kind == "customize") {
      return selected->messages.back().instruction;
    }
    return std::nullopt;
  }
  std::string appName() const {
    const CustomerProject* p = project();
    return p ? p->name : std::string("우리 가게");
  }

  // --- The 12 s fallback for a new copy whose page never reports loaded ---
  void updateTimer() {
    const CustomerProject* p = project();
    if (!p || opened()) {
      timer_ = {};
      timerProjectId_.reset();
      return;
    }
    if (timerProjectId_ == p->id) return;
    timerProjectId_ = p->id;
    auto weak = weak_.weak();
    timer_ = clock().callAfter(CustomerBaseEditor::kOpeningFallback, [weak] {
      if (weak && weak->mounted()) weak->markLoaded();
    });
  }

  void markLoaded() {
    if (previewLoaded_) return;
    setState([&] { previewLoaded_ = true; });
    updateTimer();
  }

  void previewRecovery(const views::TarvikPreviewRecovery& notice) {
    if (notice.url != stageUrl()) return;
    const std::optional<std::string> failed = notice.recovering ? std::optional<std::string>(notice.url) : std::nullopt;
    if (failed != previewFailedUrl_) setState([&] { previewFailedUrl_ = failed; });
  }

  bool previewLoadedNotice(const views::TarvikPreviewLoaded& notice) {
    const CustomerProject* p = project();
    if (p && p->previewUrl && notice.url == *p->previewUrl) markLoaded();
    return true;
  }

  // --- Drafts, one per conversation ---
  void threadsChanged() {
    if (!mounted()) return;
    CustomerConversationsController* t = threads();
    if (t != seenThreads_ || (t && t->selectedId() != draftConversationId_)) {
      seenThreads_ = t;
      const std::string candidate = draftConversationId_ ? std::string() : draft_.text();
      draftConversationId_ = t ? t->selectedId() : std::nullopt;
      if (t) {
        auto& drafts = t->drafts();
        std::string shown;
        if (draftConversationId_) {
          if (!candidate.empty()) drafts.try_emplace(*draftConversationId_, candidate);
          if (auto found = drafts.find(*draftConversationId_); found != drafts.end()) shown = found->second;
        }
        if (draft_.text() != shown) draft_.setText(shown);
      }
    }
    setState();
  }

  void save() {
    CustomerConversationsController* t = threads();
    if (draftConversationId_ && t) t->drafts()[*draftConversationId_] = draft_.text();
  }

  // --- Composer actions ---
  void suggest(const std::string& text) {
    draft_.setText(text);
    focus_.requestFocus();
  }

  void askAboutLines(const std::string& path, int first, int last) {
    draft_.setText(customerAskToFixText(draft_.text(), path, first, last));
    focus_.requestFocus();
    setState([&] {
      codeMode_ = false;
      previewMode_ = false;
    });
  }

  /// Sends the composer's line: the first customisation of an untouched copy, else an edit.
  awaitable<void> send() {
    auto self = weak_.weak();
    CustomerController* controller = &session();
    const std::string text = baseTrimmed(draft_.text());
    if (text.empty() || controller->busy() || controller->building()) co_return;
    const std::uint64_t generation = switchGeneration_;
    if (CustomerConversationsController* t = threads(); t && !t->selectedId()) {
      const bool created = co_await platform::runUncancellable(t->create());
      if (!created || !self || !mounted() || switchGeneration_ != generation) co_return;
    }
    CustomerConversationsController* t = threads();
    std::optional<std::string> conversationId;
    if (t) {
      if (!t->selectedId() || t->error()) co_return;
      conversationId = t->selectedId();
    }
    const CustomerProject* p = project();
    if (!p) co_return;
    const bool untouched = p->isUntouchedBase();
    draft_.clear();
    focus_.unfocus();
    setState([&] {
      pendingRequest_ = text;
      pendingConversationId_ = conversationId;
    });
    if (untouched) {
      co_await platform::runUncancellable(controller->customize(text, conversationId));
    } else {
      co_await platform::runUncancellable(controller->edit(text, conversationId));
    }
  }

  // --- Conversations ---
  void selectConversation(const std::string& id) {
    ++switchGeneration_;
    setState([&] {
      previewMode_ = false;
      codeMode_ = false;
    });
    if (threads()) spawn(selectIn(weak_.weak(), id));
  }

  static awaitable<void> selectIn(platform::WeakPtr<CustomerBaseEditorState> self, std::string id) {
    if (!self || !self->threads()) co_return;
    co_await self->threads()->select(std::move(id));
  }

  awaitable<void> newConversation() {
    auto self = weak_.weak();
    CustomerConversationsController* t = threads();
    if (!t) co_return;
    ++switchGeneration_;
    const bool created = co_await platform::runUncancellable(t->create());
    if (!created || !self || !mounted()) co_return;
    setState([&] {
      previewMode_ = false;
      codeMode_ = false;
    });
    focus_.requestFocus();
  }

  awaitable<void> pinConversation(std::string id) {
    CustomerConversationsController* t = threads();
    if (!t) co_return;
    bool pinned = false;
    for (const auto& c : t->conversations()) {
      if (c.id == id) pinned = c.pinned;
    }
    co_await platform::runUncancellable(t->pin(std::move(id), !pinned));
  }

  awaitable<void> renameConversation(std::string id) {
    auto self = weak_.weak();
    if (!threads()) co_return;
    std::optional<std::string> title;
    for (const auto& c : threads()->conversations()) {
      if (c.id == id) title = c.title;
    }
    if (!title) co_return;
    const std::optional<std::string> renamed = co_await showCustomerConversationRenameDialog(context(), *title);
    if (!renamed || !self || !mounted() || !threads()) co_return;
    co_await platform::runUncancellable(threads()->rename(id, *renamed));
  }

  awaitable<void> deleteConversation(std::string id) {
    auto self = weak_.weak();
    if (!threads()) co_return;
    const bool confirmed = co_await confirmCustomerConversationDelete(context());
    if (!confirmed || !self || !mounted() || !threads()) co_return;
    co_await platform::runUncancellable(threads()->remove(id));
  }

  // --- Pieces of the screen ---
  WidgetRef toolbar(Phase phase);
  WidgetRef sidebar();
  WidgetRef chatColumn(Phase phase);
  WidgetRef phaseMessages(Phase shown, Phase controllerPhase);
  WidgetRef convertedCard();
  WidgetRef stage(Phase phase);
  std::optional<std::string> stageUrl() const;
  WidgetRef stageContent();
  WidgetRef history(Phase phase);

  std::optional<UseCustomerConversations> conversations_;
  const CustomerConversationsController* seenThreads_ = nullptr;
  engine::TextEditingController draft_;
  engine::FocusNode focus_;
  engine::GlobalKey previewKey_{"customer.base.preview"};
  engine::GlobalKey listenerKey_{"customer.base.preview-listener"};
  int device_ = 0;
  bool previewLoaded_ = false;
  /// The stage's page address while the browser could not open it.
  std::optional<std::string> previewFailedUrl_;
  std::optional<std::string> pendingRequest_;
  std::optional<std::string> pendingConversationId_;
  std::optional<std::string> draftConversationId_;
  std::uint64_t switchGeneration_ = 0;
  bool previewMode_ = false;
  bool codeMode_ = false;
  bool codeOpened_ = false;
  bool historyOpen_ = false;
  std::optional<std::string> timerProjectId_;
  std::optional<std::string> refusedAddress_;
  platform::Subscription timer_;
  platform::Subscription sessionListener_;
  platform::Subscription draftListener_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerBaseEditorState> weak_{this};
};

WidgetRef CustomerBaseEditorState::toolbar(Phase phase) {
  auto weak = weak_.weak();
  const CustomerProject* p = project();
  CustomerController* controller = &session();
  const bool open = phase != Phase::opening;
  CustomerEditorToolbar::Props props{
      .status = phase == Phase::opening ? "여는 중" : phase == Phase::converting ? "바꾸는 중" : "샘플 데이터",
      .canEdit = phase == Phase::opening || phase == Phase::converting,
      .previewMode = previewMode_,
      .codeMode = codeMode_,
      .onPreviewChanged =
          [weak](bool preview) {
            if (weak) weak->setState([&] {
              weak->codeMode_ = false;
              weak->previewMode_ = preview;
            });
          },
      .revisionCount = p ? static_cast<int>(p->revisions.size()) : 0};
  if (open) {
    props.onHistory = [weak] {
      if (weak) weak->setState([&] { weak->historyOpen_ = !weak->historyOpen_; });
    };
    props.onShare = [controller] { controller->navigate(CustomerPage::share); };
    if (p) {
      props.onOpenCode = [weak] {
        if (weak) weak->setState([&] {
          weak->codeMode_ = true;
          weak->codeOpened_ = true;
        });
      };
    }
  }
  return CustomerEditorToolbar(std::move(props));
}

WidgetRef CustomerBaseEditorState::sidebar() {
  auto weak = weak_.weak();
  CustomerController* controller = &session();
  CustomerConversationsController* t = threads();
  const platform::WallTime now = clock().wallNow();
  CustomerConversationListArgs list{.now = baseToMicros(now)};
  if (t) {
    list.conversations = t->conversations();
    list.selectedConversationId = t->selectedId();
    for (const auto& c : t->conversations()) {
      if (c.pinned) list.pinnedIds.insert(c.id);
      if (c.active) list.busyIds.insert(c.id);
    }
    if (controller->building() && controller->buildConversationId()) {
      list.busyIds.insert(*controller->buildConversationId());
    }
  } else {
    list.conversations = {CustomerConversation{
        .id = std::string(kBaseCustomizeEntry), .title = "가게 맞추기", .updatedAt = baseToMicros(now), .messages = {}}};
    list.selectedConversationId = std::string(kBaseCustomizeEntry);
  }
  list.onSelectConversation = [weak](std::string id) {
    if (weak) weak->selectConversation(id);
  };
  if (!t) {
    if (!controller->busy() && !controller->building()) {
      list.onNewConversation = [weak] {
        if (!weak) return;
        weak->draft_.clear();
        weak->setState([&] { weak->previewMode_ = false; });
        weak->focus_.requestFocus();
      };
    }
  } else if (!t->busy()) {
    list.onNewConversation = [weak] {
      if (weak) weak->spawn(weak->newConversation());
    };
    list.onPin = [weak](std::string id) {
      if (weak) weak->spawn(weak->pinConversation(std::move(id)));
    };
    list.onRename = [weak](std::string id) {
      if (weak) weak->spawn(weak->renameConversation(std::move(id)));
    };
    list.onDelete = [weak](std::string id) {
      if (weak) weak->spawn(weak->deleteConversation(std::move(id)));
    };
  }
  return CustomerAppSidebar({.appName = appName(),
                             .onBack = [controller] { controller->navigate(CustomerPage::apps); },
                             .list = std::move(list),
                             .listBuilder = customerConversationListBuilder()});
}

WidgetRef CustomerBaseEditorState::convertedCard() {
  CustomerController* controller = &session();
  const bool free = !controller->busy();
  auto weak = weak_.weak();
  std::optional<std::size_t> kind;
  if (const auto text = instruction(Phase::converted)) kind = customerBaseKindOf(*text);
  const std::string item = std::string(kind ? kBaseSuggestions[*kind].itemWord : std::string_view("메뉴 항목")) + " 넣기";
  engine::WidgetList next;
  int index = 0;
  for (const std::string& label : {std::string("예약 시간 바꾸기"), item, std::string("로고 넣기")}) {
    std::function<void()> onPressed;
    if (free) {
      onPressed = [weak, label] {
        if (weak) weak->suggest(label + " 해 주세요.");
      };
    }
    next.push_back(CustomerButton({.key = baseKey("customer.base.next." + std::to_string(index++)),
                                   .label = label,
                                   .onPressed = std::move(onPressed),
                                   .height = 32}));
  }
  const engine::Key phoneKey = baseKey("customer.base.phone-open");
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 12,
       .children = {
           engine::Container(
               {.key = baseKey("customer.base.converted-card"),
                .padding = engine::EdgeInsets::all(16),
                .decoration = engine::BoxDecoration{.color = kBasePanel,
                                                    .border = engine::Border::all(kBaseBorder),
                                                    .borderRadius = engine::BorderRadius::all(engine::Radius::circular(14))},
                .child = engine::Column(
                    {.mainAxisSize = engine::MainAxisSize::min,
                     .crossAxisAlignment = engine::CrossAxisAlignment::start,
                     .spacing = 10,
                     .children = {
                         engine::Row({.spacing = 10,
                                      .children = {engine::Container({.width = 32,
                                                                      .height = 32,
                                                                      .alignment = engine::Alignment::center(),
                                                                      .decoration = engine::BoxDecoration{
                                                                          .color = kBaseDoneCircle,
                                                                          .shape = engine::BoxShape::circle},
                                                                      .child = CustomerEditorIcon({.name = "create-done", .size = 18})}),
                                                   engine::Expanded({.child = customerText(customerBaseConvertedTitle(appName()),
                                                                                           {.height = 1.4,
                                                                                            .size = 16,
                                                                                            .weight = engine::FontWeight::w700})})}}),
                         customerText("이름 · 메뉴 · 색을 바꿨어요. 첫 맞춤은 AI 수정 횟수에서 빠져요.",
                                      {.color = kBaseSecondary, .height = 1.5, .size = 14}),
                         engine::Wrap(
                             {.spacing = 8,
                              .runSpacing = 8,
                              .children = {CustomerButton({.key = baseKey("customer.base.share"),
                                                           .label = "미리보기 링크 보내기",
                                                           .onPressed = [controller] { controller->navigate(CustomerPage::share); },
                                                           .height = 32,
                                                           .leading = CustomerEditorIcon({.name = "link", .size = 14})}),
                                           CustomerButton({.key = phoneKey,
                                                           .label = "휴대폰으로 열기",
                                                           .onPressed =
                                                               [weak, controller] {
                                                                 if (weak) showCustomerPhoneDialog(weak->context(), *controller);
                                                               },
                                                           .height = 32,
                                                           .leading = CustomerEditorIcon({.name = "create-phone", .size = 14})})}})}})}),
           baseCaption("다음으로 바꿔 볼 것"),
           engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(next)})}});
}

WidgetRef CustomerBaseEditorState::phaseMessages(Phase shown, Phase controllerPhase) {
  auto weak = weak_.weak();
  const CustomerProject* p = project();
  const bool free = !session().busy();
  engine::WidgetList items;
  switch (shown) {
    case Phase::opening:
      items.push_back(baseSay("기본 앱을 여는 중이에요. 10초쯤 걸려요."));
      items.push_back(p ? baseSteps({{"기본 앱 복사", BaseStep::done}, {"미리보기 준비", BaseStep::current}, {"샘플 데이터 채우기", BaseStep::waiting}})
                        : baseSteps({{"기본 앱 복사", BaseStep::current}, {"미리보기 준비", BaseStep::waiting}, {"샘플 데이터 채우기", BaseStep::waiting}}));
      break;
    case Phase::ready: {
      items.push_back(baseSay("기본 앱이 열렸어요. 오른쪽에서 예약 · 메뉴 · 소개 화면을 직접 눌러 보세요."));
      items.push_back(baseSay("어떤 가게인가요? 한 줄로 알려 주시면 이름 · 메뉴 · 색을 맞춰 바꿔 드려요."));
      items.push_back(baseCaption("이렇게 말해 보세요"));
      engine::WidgetList buttons;
      for (std::size_t i = 0; i < kBaseSuggestions.size(); ++i) {
        std::function<void()> onPressed;
        if (free) {
          onPressed = [weak, text = std::string(kBaseSuggestions[i].description)] {
            if (weak) weak->suggest(text);
          };
        }
        buttons.push_back(CustomerButton({.key = baseKey("customer.base.suggestion." + std::to_string(i)),
                                          .label = std::string(kBaseSuggestions[i].label),
                                          .onPressed = std::move(onPressed),
                                          .height = 32}));
      }
      items.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
      break;
    }
    case Phase::converting: {
      const std::optional<std::string> text = instruction(controllerPhase);
      if (text) items.push_back(baseBubble(*text));
      const std::optional<std::size_t> kind = text ? customerBaseKindOf(*text) : std::nullopt;
      const std::string subject = kind ? std::string(kBaseSuggestions[*kind].label) + " 앱으로" : std::string("내 가게에");
      items.push_back(baseSay(subject + " 맞추고 있어요. 이름 · 메뉴 · 색을 함께 바꿔요."));
      items.push_back(baseSteps({{"가게 정보 읽기", BaseStep::done}, {"이름 · 메뉴 바꾸기", BaseStep::current}, {"색 맞추기", BaseStep::waiting}}));
      CustomerController* controller = &session();
      items.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = CustomerButton({.key = baseKey("customer.base.stop"),
                                    .label = "멈추기",
                                    .onPressed =
                                        [weak, controller] {
                                          if (weak) weak->spawn(platform::runUncancellable(controller->stop()));
                                        },
                                    .quiet = true,
                                    .height = 32})}));
      break;
    }
    case Phase::converted:
      if (const auto text = instruction(controllerPhase)) items.push_back(baseBubble(*text));
      items.push_back(convertedCard());
      break;
  }
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 12, .children = std::move(items)});
}

WidgetRef CustomerBaseEditorState::chatColumn(Phase controllerPhase) {
  auto weak = weak_.weak();
  CustomerController& c = session();
  const CustomerProject* p = project();
  CustomerConversationsController* t = threads();
  const Phase shown = shownPhase(controllerPhase);
  engine::WidgetList entries;
  // The instruction of the last message shown from the conversation.
  std::optional<std::string> lastShown;
  if (t && (t->loading() || t->loadingConversation())) {
    entries.push_back(customerText("대화를 불러오고 있어요", {.color = kBaseGrey, .size = 14}));
  }
  if (t && t->error()) {
    entries.push_back(CustomerEditorNotice(
        {.key = baseKey("customer.base.conversations.error"),
         .title = "대화를 확인해 주세요",
         .body = *t->error(),
         .action = CustomerButton({.key = baseKey("customer.base.conversations.reload"),
                                   .label = "다시 불러오기",
                                   .onPressed =
                                       [weak] {
                                         if (weak && weak->threads()) weak->spawn(weak->threads()->refresh());
                                       },
                                   .height = 32})}));
  }
  if (p) {
    if (const CustomerConversation* selected = selectedConversation()) {
      std::function<void(const std::string&)> rewrite;
      if (!c.busy()) {
        rewrite = [weak](const std::string& text) {
          if (weak) weak->suggest(text);
        };
      }
      std::vector<const CustomerConversationMessage*> shownMessages;
      for (const auto& m : selected->messages) {
        if (m.kind != "base") shownMessages.push_back(&m);
      }
      if (!shownMessages.empty()) {
        const CustomerConversationMessage& last = *shownMessages.back();
        if (last.kind == "customize" && (last.state == "succeeded" || last.active())) shownMessages.pop_back();
      }
      if (!shownMessages.empty()) lastShown = shownMessages.back()->instruction;
      for (const CustomerConversationMessage* m : shownMessages) {
        entries.push_back(CustomerSavedRequest({.key = baseKey("editor.message." + m->id),
                                                .message = *m,
                                                .project = *p,
                                                .onRewrite = rewrite,
                                                .showOutcome = true,
                                                .detailedSteps = false}));
      }
    }
  }
  // The phase's key marks this entry: keying the whole column by phase would build the
  // composer anew at each phase, and its focus node would be left without its place.
  WidgetRef status = !t || !p || p->isUntouchedBase() || shown != Phase::ready
                         ? phaseMessages(shown, controllerPhase)
                         : customerText(std::string(kBaseTalkText), {.color = kBaseSecondary, .height = 1.5, .size = 14});
  entries.push_back(engine::SizedBox(
      {.key = baseKey("customer.base." + std::string(customerBasePhaseName(controllerPhase))), .child = std::move(status)}));
  if (c.message() && controllerPhase != Phase::converting && buildConversationMatches()) {
    // The request that failed stays in the conversation above its failure, unless the
    // service kept it there itself or the phase already shows it.
    const std::optional<std::string> failed = shown == Phase::ready ? instruction(controllerPhase) : std::nullopt;
    if (failed && lastShown != failed) entries.push_back(baseBubble(*failed));
    entries.push_back(CustomerEditorNotice(
        {.key = baseKey("customer.base.failure"),
         .title = controllerPhase == Phase::opening ? "기본 앱을 열지 못했어요" : "이번에는 바꾸지 못했어요",
         .body = *c.message() + "\n미리보기는 그대로예요. 수정 횟수는 빠지지 않았어요."}));
  }

  std::string_view hint;
  switch (controllerPhase) {
    case Phase::opening:
      hint = "앱이 열리면 바로 말할 수 있어요";
      break;
    case Phase::ready:
      hint = "예) 강남에 있는 미용실이에요. 이름은 모아헤어";
      break;
    case Phase::converting:
      hint = "바꾸는 동안은 기다려 주세요";
      break;
    case Phase::converted:
      hint = "무엇을 바꿀까요?";
      break;
  }
  const bool enabled = (controllerPhase == Phase::ready || controllerPhase == Phase::converted) && !c.busy() && threadsIdle();
  return engine::Container(
      {.padding = engine::EdgeInsets::only(20, 20, 20, 16),
       .decoration = engine::BoxDecoration{.border = engine::Border{.right = engine::BorderSide{.color = kBaseBorder}}},
       .child = engine::Column(
           {.spacing = 14,
            .children = {engine::Expanded({.child = engine::SingleChildScrollView(
                                               {.key = baseKey("customer.base.chat"),
                                                .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                         .spacing = 12,
                                                                         .children = std::move(entries)})})}),
                         CustomerEditorComposer({.controller = &draft_,
                                                 .focus = &focus_,
                                                 .hint = std::string(hint),
                                                 .enabled = enabled,
                                                 .onSend = [weak] {
                                                   if (weak) weak->spawn(weak->send());
                                                 }})}})});
}

std::optional<std::string> CustomerBaseEditorState::stageUrl() const {
  const CustomerProject* p = project();
  if (p && p->previewUrl) return p->previewUrl;
  if (!p || p->isUntouchedBase()) return session().client().basePreviewUrl();
  return std::nullopt;
}

WidgetRef CustomerBaseEditorState::stageContent() {
  const CustomerProject* p = project();
  const std::optional<std::string> url = stageUrl();
  const bool base = !p || p->isUntouchedBase();
  if (url) {
    if (customerPreviewAddressAllowed(*url)) {
      if (widget().props.previewBuilder) {
        return CustomerWebPreview({.builder = widget().props.previewBuilder,
                                   .url = *url,
                                   .reload = p ? customerPreviewReloadToken(p->currentRevisionId) : 0});
      }
      // Without a web view the base app still shows, through its native mock.
      if (base) return CustomerBasePreviewViewport({.appName = std::string(kBaseTitle)});
    } else if (refusedAddress_ != url) {
      // The address itself stays out of the log: it may carry credentials.
      refusedAddress_ = url;
      platform::logWarning(kBaseLogger, "preview address of " + (p ? "app " + p->id : std::string("the base app")) +
                                            " refused: only https, or http on a loopback host, is opened");
    }
  } else if (base) {
    return CustomerBasePreviewViewport({.appName = std::string(kBaseTitle)});
  }
  return engine::Center({.child = customerText(std::string(kBaseWaitingText), {.color = kBaseGrey, .size = 14})});
}

WidgetRef CustomerBaseEditorState::stage(Phase phase) {
  auto weak = weak_.weak();
  std::string_view status;
  switch (phase) {
    case Phase::opening:
      status = "미리보기 준비 중";
      break;
    case Phase::ready:
      status = "샘플 데이터로 보여요";
      break;
    case Phase::converting:
      status = "고치는 중…";
      break;
    case Phase::converted:
      status = "방금 바뀌었어요";
      break;
  }
  // Sample data, or a change made, is never claimed of a page the browser could not open.
  const std::optional<std::string> url = stageUrl();
  const bool pageFailed = phase != Phase::converting && url && previewFailedUrl_ == url;
  if (pageFailed) status = CustomerWebPreview::kFailedStatus;
  return engine::NotificationListener<views::TarvikPreviewLoaded>(
      {.key = listenerKey_,
       .onNotification =
           [weak](const views::TarvikPreviewLoaded& notice) { return weak ? weak->previewLoadedNotice(notice) : true; },
       .child = engine::NotificationListener<views::TarvikPreviewRecovery>(
           {.onNotification =
                [weak](const views::TarvikPreviewRecovery& notice) {
                  if (weak && weak->mounted()) weak->previewRecovery(notice);
                  return true;
                },
            .child = CustomerPreviewStage({.key = baseKey("customer.base.stage"),
                                      .deviceIndex = device_,
                                      .onDeviceChanged =
                                          [weak](int index) {
                                            if (weak) weak->setState([&] { weak->device_ = index; });
                                          },
                                      .child = engine::KeyedSubtree({.key = previewKey_, .child = stageContent()}),
                                      .frameKey = baseKey("customer.base.device"),
                                      .statusLabel = std::string(status),
                                      .statusWarning = pageFailed,
                                      .dimmed = phase == Phase::opening,
                                      .dimKey = baseKey("customer.base.dim")})})});
}

WidgetRef CustomerBaseEditorState::history(Phase phase) {
  const CustomerProject* p = project();
  if (p && phase != Phase::opening) {
    return CustomerEditorHistory({.project = *p, .now = clock().wallNow(), .onRestore = {}, .allowRestore = false});
  }
  return engine::Container(
      {.key = baseKey("editor.history"),
       .padding = engine::EdgeInsets::all(16),
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 8,
                                .children = {customerText("변경 기록", {.height = 1.4, .size = 15, .weight = engine::FontWeight::w600}),
                                             customerText("아직 기록이 없어요", {.color = kBaseGrey, .size = 13})}})});
}

WidgetRef CustomerBaseEditorState::build(engine::BuildContext&) {
  auto weak = weak_.weak();
  conversations_->update(session(), projectId());
  const Phase controllerPhase = phase();
  const CustomerProject* p = project();
  WidgetRef code;
  if (codeOpened_ && p) {
    code = CustomerSourceView({.key = baseKey(p->id + ":" + p->currentRevisionId),
                               .client = &session().client(),
                               .projectId = p->id,
                               .revisionId = p->currentRevisionId,
                               .onAsk = [weak](const std::string& path, int first, int last) {
                                 if (weak) weak->askAboutLines(path, first, last);
                               }});
  }
  return engine::Column(
      {.key = baseKey("customer.base.editor"),
       .children = {toolbar(controllerPhase),
                    engine::Expanded({.child = CustomerEditorBody({.sidebar = sidebar(),
                                                                   .sidebarCollapsed = widget().props.sidebarCollapsed,
                                                                   .conversation = chatColumn(controllerPhase),
                                                                   .preview = stage(controllerPhase),
                                                                   .previewMode = previewMode_,
                                                                   .history = history(controllerPhase),
                                                                   .historyOpen = historyOpen_,
                                                                   .onCloseHistory =
                                                                       [weak] {
                                                                         if (weak) weak->setState([&] { weak->historyOpen_ = false; });
                                                                       },
                                                                   .code = std::move(code),
                                                                   .codeMode = codeMode_})})}});
}

}  // namespace

std::string_view customerBasePhaseName(CustomerBasePhase phase) {
  switch (phase) {
    case CustomerBasePhase::opening:
      return "opening";
    case CustomerBasePhase::ready:
      return "ready";
    case CustomerBasePhase::converting:
      return "converting";
    case CustomerBasePhase::converted:
      return "converted";
  }
  return "ready";
}

std::span<const CustomerBaseSuggestion> customerBaseSuggestions() { return kBaseSuggestions; }

std::optional<std::size_t> customerBaseKindOf(std::string_view instruction) {
  if (instruction.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kBaseSuggestions.size(); ++i) {
    const std::string_view label = kBaseSuggestions[i].label;
    const std::string_view word = label.substr(0, label.find(' '));
    if (instruction.find(word) != std::string_view::npos) return i;
  }
  return std::nullopt;
}

std::string customerBaseConvertedTitle(std::string_view appName) {
  constexpr std::string_view kApp = "앱";
  const bool endsWithApp = appName.size() >= kApp.size() && appName.substr(appName.size() - kApp.size()) == kApp;
  return std::string(appName) + (endsWithApp ? "으로 바꿨어요" : " 앱으로 바꿨어요");
}

std::unique_ptr<engine::StateBase> CustomerBaseEditor::createState() const {
  return std::make_unique<CustomerBaseEditorState>();
}

CustomerWorkspacePages::Builder<CustomerEditorArgs> customerBaseEditorPage() {
  return [](engine::BuildContext&, const CustomerEditorArgs& args) -> WidgetRef {
    if (!args.controller) return customerPagePlaceholder("CustomerBaseEditor");
    return CustomerBaseEditor(
        {.controller = args.controller, .sidebarCollapsed = args.sidebarCollapsed, .previewBuilder = args.previewBuilder});
  };
}

}  // namespace tarvik
