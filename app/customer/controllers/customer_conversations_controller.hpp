#pragma once

#include "app/customer/records/customer_conversation.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class UnconfiguredCustomerService;

/// The conversations of one app: the sorted list, the selected conversation with its
/// messages, unsent drafts per conversation, and single-flight create, delete, pin and
/// rename. Failures never reach the caller; they land in `error()`.
///
/// A reply is applied only while no newer request of its kind started (a later `refresh`
/// for lists; a later `select`, or deleting the selected conversation, for reads) and the
/// controller is not disposed. Lives on the event loop; the client must outlive it.
class CustomerConversationsController : public engine::ChangeNotifier {
 public:
  /// `newId` makes client-side conversation ids (a secure random key by default).
  CustomerConversationsController(UnconfiguredCustomerService& client, std::string projectId,
                                  std::function<std::string()> newId = nullptr);
  ~CustomerConversationsController() override;

  const std::string& projectId() const { return projectId_; }
  const std::vector<CustomerConversation>& conversations() const { return conversations_; }
  const std::optional<CustomerConversation>& selected() const { return selected_; }
  const std::optional<std::string>& selectedId() const { return selectedId_; }
  const std::optional<std::string>& error() const { return error_; }
  /// True from construction until the first `refresh` ends.
  bool loading() const { return loading_; }
  bool loadingConversation() const { return loadingConversation_; }
  /// A create, delete, pin or rename is under way.
  bool busy() const { return busy_; }
  /// Unsent composer text per conversation id; the chat editor writes into it.
  std::map<std::string, std::string>& drafts() { return drafts_; }

  /// Reads the list, then selects `preferredId` (else the current selection) when the list
  /// has it, else the first active conversation in server order, else the first listed.
  /// With `reportFailure` false a list that cannot be read leaves the list as it was and no
  /// error: the read that follows a request whose own failure is already shown.
  awaitable<void> refresh(std::optional<std::string> preferredId = std::nullopt, bool reportFailure = true);
  awaitable<void> select(std::string id);
  /// Creates a conversation and selects it. A failed create keeps its id, so a retry after
  /// a lost reply cannot make a second conversation.
  awaitable<bool> create();
  awaitable<bool> remove(std::string id);
  awaitable<bool> pin(std::string id, bool pinned);
  /// The title is trimmed of surrounding white space.
  awaitable<bool> rename(std::string id, std::string title);

  void dispose() override;

 private:
  using Action = std::function<awaitable<void>(CustomerConversationsController&)>;
  awaitable<bool> mutate(Action action);
  void emit();

  UnconfiguredCustomerService& client_;
  std::string projectId_;
  std::function<std::string()> newId_;
  std::vector<CustomerConversation> conversations_;
  std::optional<CustomerConversation> selected_;
  std::optional<std::string> selectedId_;
  std::optional<std::string> error_;
  bool loading_ = true;
  bool loadingConversation_ = false;
  bool busy_ = false;
  std::map<std::string, std::string> drafts_;
  bool disposed_ = false;
  std::uint64_t listGeneration_ = 0;
  std::uint64_t selectGeneration_ = 0;
  std::optional<std::string> pendingCreateId_;
  platform::WeakPtrFactory<CustomerConversationsController> weak_{this};
};

}  // namespace tarvik
