#include "app/customer/controllers/use_customer_conversations.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvik {

UseCustomerConversations::UseCustomerConversations(boost::asio::any_io_executor executor,
                                                   std::function<void()> rebuild)
    : rebuild_(std::move(rebuild)),
      tasks_(std::make_unique<platform::TaskSet>(std::move(executor), "tarvik.customer.conversations")) {}

UseCustomerConversations::~UseCustomerConversations() { teardown(); }

CustomerConversationsController* UseCustomerConversations::update(CustomerController& session,
                                                                  const std::optional<std::string>& projectId) {
  if (!projectId) {
    teardown();
    return nullptr;
  }
  UnconfiguredCustomerService& client = session.client();
  if (!controller_ || client_ != &client || projectId_ != *projectId) {
    teardown();
    setUp(session, client, *projectId);
  } else if (session_ != &session) {
    listenTo(session);
  }
  return controller_.get();
}

void UseCustomerConversations::dispose() { teardown(); }

void UseCustomerConversations::setUp(CustomerController& session, UnconfiguredCustomerService& client,
                                     const std::string& projectId) {
  controller_ = std::make_unique<CustomerConversationsController>(client, projectId);
  client_ = &client;
  projectId_ = projectId;
  controllerListener_ = controller_->addListener([this] {
    if (rebuild_) rebuild_();
  });
  listenTo(session);
  // Taken now: the session controller may be gone by the time the task runs.
  std::optional<std::string> preferredId;
  if (session.isEditing(projectId)) preferredId = session.buildConversationId();
  tasks_->spawn(refreshWhileSetUp(weak_.weak(), setups_.current(), std::move(preferredId), true));
}

awaitable<void> UseCustomerConversations::refreshWhileSetUp(platform::WeakPtr<UseCustomerConversations> self,
                                                            std::uint64_t setup,
                                                            std::optional<std::string> preferredId,
                                                            bool separateTask) {
  // The first refresh is a task of its own: it notifies at once, and `update` runs inside
  // a build.
  if (separateTask) {
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }
  // The task may start after a teardown, or after the binding is gone.
  if (!self || !self->setups_.isCurrent(setup) || !self->controller_) co_return;
  // After a build that failed, the failure stands for what went wrong: a list that cannot
  // be read either (the service is out of reach) keeps the one shown.
  const bool reportFailure = separateTask || !self->session_ || !self->session_->message();
  co_await self->controller_->refresh(std::move(preferredId), reportFailure);
}

void UseCustomerConversations::listenTo(CustomerController& session) {
  session_ = &session;
  wasBuilding_ = session.building();
  // A disposed session controller never notifies again and refuses listeners.
  sessionListener_ = session.disposed() ? platform::Subscription()
                                        : session.addListener([this] { sessionChanged(); });
}

void UseCustomerConversations::sessionChanged() {
  const bool building = session_->building();
  const bool ended = wasBuilding_ && !building;
  wasBuilding_ = building;
  if (ended && controller_) tasks_->spawn(refreshWhileSetUp(weak_.weak(), setups_.current(), std::nullopt, false));
}

void UseCustomerConversations::teardown() {
  setups_.invalidate();
  sessionListener_.cancel();
  controllerListener_.cancel();
  session_ = nullptr;
  client_ = nullptr;
  projectId_.clear();
  if (auto controller = std::move(controller_)) controller->dispose();
}

}  // namespace tarvik
