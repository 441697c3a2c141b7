#pragma once

#include "app/customer/records/customer_ide_members.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class UnconfiguredCustomerService;

/// The member snapshot of one team workspace, for its admin, and every change the members
/// page offers: invitations by e-mail, resending and cancelling them, a member's role and
/// switch.
///
/// A result counts only while the same user is signed in, `allowed` holds and no newer
/// operation (nor `accessChanged`, nor `dispose`) has raised `generation`. A result that
/// finds access gone drops the snapshot; one that finds the generation moved changes
/// nothing and notifies nobody. Every write is followed by a refresh of the workspace catalogue
/// and a fresh snapshot. After any failure `fresh` is false, so `writable` stays false
/// until a `load` succeeds: a refused write is never retried here. Operations never
/// throw for a failure of the service; failures land in `error()`.
/// Lives on the event loop; the service must outlive it.
class CustomerIdeMembersController : public engine::ChangeNotifier {
 public:
  /// The request key of the last invite that did not succeed, with what it was for
  /// (the role, "|" and the addresses joined with ",").
  struct PendingInvite {
    std::string requestKey;
    std::string fingerprint;
    bool operator==(const PendingInvite&) const = default;
  };

  /// `allowed` says whether server work on this workspace is allowed now (the owner makes
  /// it from the workspace controller: remote work allowed, access not revoked, this
  /// workspace open with the role "admin"). `refreshWorkspaces` refreshes the workspace
  /// catalogue. `clock` reads the local clock (the system clock by default);
  /// `newRequestKey` makes invite request keys (48 secure random hexadecimal digits by
  /// default). The callbacks may throw; `allowed` and `currentUserId` then count as "no".
  CustomerIdeMembersController(UnconfiguredCustomerService& service, std::string workspaceKey, std::string userId,
                               std::function<std::optional<std::string>()> currentUserId,
                               std::function<bool()> allowed, std::function<awaitable<void>()> refreshWorkspaces,
                               std::function<Microseconds()> clock = nullptr,
                               std::function<std::string()> newRequestKey = nullptr);
  ~CustomerIdeMembersController() override;

  const std::optional<CustomerIdeMembers>& members() const { return members_; }
  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return busy_; }
  /// The snapshot was confirmed by the server since the last failure or loss of access.
  bool fresh() const { return fresh_; }
  std::uint64_t generation() const { return generation_; }
  /// Rises when a write starts and when any operation ends; the page keys its role
  /// selectors on it so they show the stored role again after every operation.
  std::uint64_t settleCount() const { return settleCount_; }
  /// Local clock reading when `members` was accepted.
  const std::optional<Microseconds>& acceptedAt() const { return acceptedAt_; }
  const std::optional<PendingInvite>& pendingInvite() const { return pendingInvite_; }

  /// Reads the snapshot. Returns at once when disposed or busy.
  awaitable<void> load();
  /// Invites `emails` with `role` ("admin" or "customer", else `ArgumentError`). The
  /// addresses are trimmed, lower-cased and freed of repeats first; a retry of the same
  /// set and role after a failure carries the same request key.
  awaitable<bool> invite(std::vector<std::string> emails, std::string role);
  awaitable<bool> resend(CustomerIdeInvitation invitation);
  awaitable<bool> cancel(CustomerIdeInvitation invitation);
  /// Sends the member's current value for whichever of `role` and `enabled` is not given.
  /// Fails without a request when the snapshot holds another version of the member.
  awaitable<bool> setMember(CustomerIdeMember member, std::optional<std::string> role = std::nullopt,
                            std::optional<bool> enabled = std::nullopt);

  /// Whether the member's role and switch may be changed now. The last active admin can be
  /// neither demoted nor switched off, not even by that admin.
  bool canChange(const CustomerIdeMember& member) const;
  bool writable() const;
  /// The server's time estimated from the snapshot's `observedAt` and how far the local
  /// clock moved since the snapshot was accepted (the local clock alone without one).
  Microseconds now() const;

  /// To be registered on the workspace controller: drops the snapshot when access is gone.
  /// A return of access does not load by itself.
  void accessChanged();

  /// The addresses of the invite dialog's field (separated by ","), trimmed, lower-cased
  /// and without repeats; none when the field is empty, names more than 20 parts (repeats
  /// counted) or any part is not an address.
  static std::optional<std::vector<std::string>> emailList(std::string_view text);

  void dispose() override;

 private:
  bool live() const;
  bool current(std::uint64_t generation) const { return generation == generation_ && live(); }
  void emit();
  void clearAccess();
  /// A result that no longer counts: access is gone when `generation` is still the
  /// current one; otherwise whatever moved the generation owns the state.
  void drop(std::uint64_t generation);
  void accept(CustomerIdeMembers snapshot);
  void finish(std::uint64_t generation);
  /// Refreshes the workspace catalogue, ignoring its failure. Touches no member after its
  /// wait.
  awaitable<void> refreshCatalogue();
  /// Runs one change: `operation` gives the new snapshot, or none when it must be read.
  awaitable<bool> write(awaitable<std::optional<CustomerIdeMembers>> operation);

  UnconfiguredCustomerService& service_;
  std::string workspaceKey_;
  std::string userId_;
  std::function<std::optional<std::string>()> currentUserId_;
  std::function<bool()> allowed_;
  std::function<awaitable<void>()> refreshWorkspaces_;
  std::function<Microseconds()> clock_;
  std::function<std::string()> newRequestKey_;

  std::optional<CustomerIdeMembers> members_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool fresh_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t settleCount_ = 0;
  std::optional<Microseconds> acceptedAt_;
  std::optional<PendingInvite> pendingInvite_;
  platform::WeakPtrFactory<CustomerIdeMembersController> weak_{this};
};

}  // namespace tarvik
