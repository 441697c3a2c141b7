#pragma once

#include "app/customer/records/customer_ide_workspaces.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class UnconfiguredCustomerService;

namespace platform {
class PreferencesStore;
}  // namespace platform

/// The signed-in user's team-workspace catalogue, the workspace the development
/// environment has open (with the role it was opened with), switching and creating.
///
/// One controller belongs to one API base address and one user. Every operation checks,
/// before and after each wait, that the controller is alive, the same user is signed in
/// and (for server calls) server work is allowed; a reply that fails those checks changes
/// nothing and notifies nobody. Operations never throw: failures land in `error()`.
/// `busy()` makes the four operations exclusive; a call made meanwhile returns at once.
/// Lives on the event loop; the service and the preferences store must outlive it.
class CustomerIdeWorkspaceController : public engine::ChangeNotifier {
 public:
  /// Asked before a switch with the target's name: true once the development environment
  /// has let go of the open workspace. It may throw.
  using Departure = std::function<awaitable<bool>(std::string name)>;

  /// `cacheScope` must be 64 lower-case hexadecimal digits, else `FormatError`
  /// "Invalid workspace cache scope". `newRequestKey` makes create request keys (a secure
  /// random key by default).
  CustomerIdeWorkspaceController(std::function<bool()> remoteAllowed, UnconfiguredCustomerService& service,
                                 std::function<std::optional<std::string>()> currentUserId, std::string cacheScope,
                                 std::string userId, platform::PreferencesStore& preferences,
                                 std::function<std::string()> newRequestKey = nullptr);
  ~CustomerIdeWorkspaceController() override;

  const std::optional<CustomerIdeWorkspaces>& catalog() const { return catalog_; }
  const std::optional<std::string>& selectedId() const { return selectedId_; }
  const std::optional<CustomerIdeWorkspace>& selected() const { return selected_; }
  const std::optional<std::string>& error() const { return error_; }
  bool loaded() const { return loaded_; }
  bool busy() const { return busy_; }
  bool switching() const { return switching_; }
  bool departureFailed() const { return departureFailed_; }
  /// The catalogue came from the cache record and the service has not answered since.
  bool offline() const { return offline_; }
  /// Raised at the end of every switch whose departure agreed, also when the switch then
  /// failed: the caller rebuilds the per-workspace resources it keys on it.
  std::int64_t switchEpoch() const { return switchEpoch_; }
  const std::string& userId() const { return userId_; }
  /// What the views opened from this controller call and test with.
  UnconfiguredCustomerService& service() const { return service_; }
  bool remoteAllowed() const { return remoteAllowed_ && remoteAllowed_(); }
  const std::function<bool()>& remoteAllowedTest() const { return remoteAllowed_; }
  const std::function<std::optional<std::string>()>& currentUserId() const { return currentUserId_; }

  /// The open workspace was taken away, or the user's role in it changed.
  bool accessRevoked() const;
  std::string cacheKey() const;

  /// The first load: from the cache record when `offline`, else from the service.
  awaitable<void> initialize(bool offline);
  awaitable<void> refresh();
  /// True when the development environment now has workspace `id` open.
  awaitable<bool> selectWorkspace(std::string id);
  /// Creates a workspace without opening it. A failed create keeps its request key for a
  /// retry with the same name.
  awaitable<std::optional<CustomerIdeWorkspace>> createWorkspace(std::string name);

  /// Replaces the attached state and its departure callback; `state` only identifies it.
  void attachDeparture(const void* state, Departure departure);
  /// Forgets the pair only when `state` is the attached one.
  void detachDeparture(const void* state);

  void dispose() override;

 private:
  void check(std::uint64_t generation, bool remote = true) const;
  void accept(CustomerIdeWorkspaces catalog, std::uint64_t generation);
  awaitable<void> cache(const CustomerIdeWorkspaces& catalog, std::uint64_t generation);
  /// `cache`, giving whether the record was written. Touches no member after its wait.
  awaitable<bool> tryCache(CustomerIdeWorkspaces catalog, std::uint64_t generation);
  /// Opens workspace `id` of `catalog_` (none when it is not listed).
  void openFromCatalog(const std::optional<std::string>& id);
  void emit();
  /// The reason shown after a failed step's message; empty when there is none to show.
  static std::string reasonOf(std::exception_ptr failure);

  std::function<bool()> remoteAllowed_;
  UnconfiguredCustomerService& service_;
  std::function<std::optional<std::string>()> currentUserId_;
  std::string cacheScope_;
  std::string userId_;
  platform::PreferencesStore& preferences_;
  std::function<std::string()> newRequestKey_;

  std::optional<CustomerIdeWorkspaces> catalog_;
  std::optional<std::string> selectedId_;
  std::optional<CustomerIdeWorkspace> selected_;
  std::optional<std::string> error_;
  bool loaded_ = false;
  bool busy_ = false;
  bool switching_ = false;
  bool departureFailed_ = false;
  bool offline_ = false;
  std::int64_t switchEpoch_ = 0;

  std::uint64_t generation_ = 0;
  bool disposed_ = false;
  const void* departureState_ = nullptr;
  Departure departure_;
  std::optional<std::string> pendingName_;
  std::optional<std::string> pendingRequestKey_;
  platform::WeakPtrFactory<CustomerIdeWorkspaceController> weak_{this};
};

}  // namespace tarvik
