#include "app/customer/controllers/customer_conversations_controller.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/ignore_failure.hpp"

#include <algorithm>
#include <exception>

namespace tarvik {

namespace {

constexpr const char* kListFailed = "대화 목록을 불러오지 못했어요. 다시 시도해 주세요.";
constexpr const char* kReadFailed = "대화를 불러오지 못했어요. 다시 시도해 주세요.";
constexpr const char* kSaveFailed = "대화를 저장하지 못했어요. 다시 시도해 주세요.";

}  // namespace

CustomerConversationsController::CustomerConversationsController(UnconfiguredCustomerService& client,
                                                                 std::string projectId,
                                                                 std::function<std::string()> newId)
    : client_(client), projectId_(std::move(projectId)), newId_(newId ? std::move(newId) : customerRequestKey) {}

CustomerConversationsController::~CustomerConversationsController() = default;

void CustomerConversationsController::emit() {
  if (!disposed_) notifyListeners();
}

void CustomerConversationsController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++listGeneration_;
  ++selectGeneration_;
  weak_.invalidate();
  engine::ChangeNotifier::dispose();
}

awaitable<void> CustomerConversationsController::refresh(std::optional<std::string> preferredId, bool reportFailure) {
  if (disposed_) co_return;
  auto self = weak_.weak();
  const auto listGeneration = ++listGeneration_;
  const auto selectGeneration = selectGeneration_;
  loading_ = true;
  error_.reset();
  emit();

  std::vector<CustomerConversation> list;
  bool failed = false;
  try {
    list = co_await client_.conversations(projectId_);
  } catch (...) {
    failed = true;
  }
  if (!self || disposed_ || listGeneration_ != listGeneration) co_return;
  loading_ = false;
  if (failed) {
    if (reportFailure) error_ = kListFailed;
    emit();
    co_return;
  }
  conversations_ = list;
  sortCustomerConversations(conversations_);
  emit();
  if (selectGeneration_ != selectGeneration) co_return;

  std::optional<std::string> target = preferredId ? preferredId : selectedId_;
  const auto listed = [&](const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.id == id; });
  };
  if (!target || !listed(*target)) {
    const auto active = std::find_if(list.begin(), list.end(), [](const auto& c) { return c.active; });
    if (active != list.end()) {
      target = active->id;
    } else if (!conversations_.empty()) {
      target = conversations_.front().id;
    } else {
      target.reset();
    }
  }
  if (!target) {
    selectedId_.reset();
    selected_.reset();
    loadingConversation_ = false;
    emit();
    co_return;
  }
  co_await select(*target);
}

awaitable<void> CustomerConversationsController::select(std::string id) {
  if (disposed_) co_return;
  auto self = weak_.weak();
  const auto selectGeneration = ++selectGeneration_;
  selectedId_ = id;
  selected_.reset();
  error_.reset();
  loadingConversation_ = true;
  emit();

  std::optional<CustomerConversation> conversation;
  try {
    conversation = co_await client_.conversation(projectId_, id);
  } catch (...) {
    platform::ignoreFailure("tarvik.customer", "an unreadable conversation shows the read failure");
  }
  if (!self || disposed_ || selectGeneration_ != selectGeneration) co_return;
  loadingConversation_ = false;
  if (conversation) {
    selected_ = std::move(conversation);
  } else {
    error_ = kReadFailed;
  }
  emit();
}

awaitable<bool> CustomerConversationsController::mutate(Action action) {
  if (disposed_ || busy_) co_return false;
  auto self = weak_.weak();
  busy_ = true;
  error_.reset();
  emit();
  bool succeeded = true;
  try {
    co_await action(*this);
  } catch (...) {
    succeeded = false;
  }
  if (!self || disposed_) co_return false;
  if (!succeeded) error_ = kSaveFailed;
  busy_ = false;
  emit();
  co_return succeeded;
}

// The mutations hand their action to `mutate` without being coroutines themselves: GCC 12
// destroys a lambda temporary inside a co_await operand twice.
awaitable<bool> CustomerConversationsController::create() {
  return mutate([](CustomerConversationsController& c) -> awaitable<void> {
    auto self = c.weak_.weak();
    const auto selectGeneration = c.selectGeneration_;
    if (!c.pendingCreateId_) c.pendingCreateId_ = c.newId_();
    const std::string id = *c.pendingCreateId_;
    co_await c.client_.createConversation(c.projectId_, id);
    if (!self || c.disposed_) co_return;
    c.pendingCreateId_.reset();
    // Chosen before the co_await: GCC 12 destroys a temporary of a conditional expression
    // inside a co_await operand twice.
    std::optional<std::string> preferred = id;
    if (c.selectGeneration_ != selectGeneration) preferred = c.selectedId_;
    co_await c.refresh(std::move(preferred));
  });
}

awaitable<bool> CustomerConversationsController::remove(std::string id) {
  return mutate([id](CustomerConversationsController& c) -> awaitable<void> {
    auto self = c.weak_.weak();
    co_await c.client_.deleteConversation(c.projectId_, id);
    if (!self || c.disposed_) co_return;
    c.drafts_.erase(id);
    if (c.selectedId_ == id) {
      ++c.selectGeneration_;
      c.selectedId_.reset();
      c.selected_.reset();
    }
    co_await c.refresh();
  });
}

awaitable<bool> CustomerConversationsController::pin(std::string id, bool pinned) {
  return mutate([id, pinned](CustomerConversationsController& c) -> awaitable<void> {
    auto self = c.weak_.weak();
    co_await c.client_.pinConversation(c.projectId_, id, pinned);
    if (!self || c.disposed_) co_return;
    co_await c.refresh();
  });
}

awaitable<bool> CustomerConversationsController::rename(std::string id, std::string title) {
  return mutate([id, title = trimmedText(title)](CustomerConversationsController& c)
                                -> awaitable<void> {
    auto self = c.weak_.weak();
    co_await c.client_.renameConversation(c.projectId_, id, title);
    if (!self || c.disposed_) co_return;
    co_await c.refresh();
  });
}

}  // namespace tarvik
