#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik {

class CustomerController;
class CustomerConversationsController;
class UnconfiguredCustomerService;

/// The conversations controller of the app a view shows, kept by the view's `State`.
///
/// The view calls `update` from `build` with the session controller and the app id it
/// shows. The binding keeps one controller per pair (the session controller's cloud
/// client, app id) and makes a new one when either changes; without an app id there is
/// none. While a controller lives:
///  - `rebuild` (the State's `setState`) runs whenever it notifies;
///  - each time the session controller stops building, the conversations are read again,
///    so the message of the build that just ended shows its outcome. A new session
///    controller object takes the listener over and the controller is kept;
///  - right after it is made, its first `refresh` is scheduled as a task of its own (never
///    inside `build`), preferring the conversation of the session controller's running
///    build of this app.
/// Teardown (a replaced controller, `dispose`, destruction) removes the listeners,
/// skips a first refresh not yet started, and disposes and destroys the controller;
/// replies still in flight for it are dropped. Loop thread only; the session controller
/// and its client must outlive the controller made for them.
class UseCustomerConversations {
 public:
  UseCustomerConversations(boost::asio::any_io_executor executor, std::function<void()> rebuild);
  ~UseCustomerConversations();
  UseCustomerConversations(const UseCustomerConversations&) = delete;
  UseCustomerConversations& operator=(const UseCustomerConversations&) = delete;

  /// The controller for `session`'s client and `projectId`, or null without an app id.
  CustomerConversationsController* update(CustomerController& session, const std::optional<std::string>& projectId);
  /// The controller `update` last returned (null after `dispose`).
  CustomerConversationsController* controller() const { return controller_.get(); }
  /// Tears the controller down; for the State's `dispose`.
  void dispose();

 private:
  void setUp(CustomerController& session, UnconfiguredCustomerService& client, const std::string& projectId);
  void listenTo(CustomerController& session);
  void sessionChanged();
  void teardown();

  /// Refreshes the controller set up as `setup`, unless torn down before the task starts.
  static awaitable<void> refreshWhileSetUp(platform::WeakPtr<UseCustomerConversations> self, std::uint64_t setup,
                                           std::optional<std::string> preferredId, bool separateTask);

  std::function<void()> rebuild_;
  std::unique_ptr<platform::TaskSet> tasks_;
  std::unique_ptr<CustomerConversationsController> controller_;
  const UnconfiguredCustomerService* client_ = nullptr;
  std::string projectId_;
  CustomerController* session_ = nullptr;
  bool wasBuilding_ = false;
  platform::Subscription controllerListener_;
  platform::Subscription sessionListener_;
  /// Moves on at every teardown, so a first refresh scheduled before it is skipped.
  platform::Generation setups_;
  platform::WeakPtrFactory<UseCustomerConversations> weak_{this};
};

}  // namespace tarvik
