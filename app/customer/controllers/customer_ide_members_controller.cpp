#include "app/customer/controllers/customer_ide_members_controller.hpp"

#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <set>

namespace tarvik {

namespace {

constexpr const char* kMembersAccessLost = "온라인에서 작업 공간 권한을 다시 확인해 주세요.";
constexpr const char* kMembersLoadFailed = "멤버 정보를 확인하지 못했어요. 다시 확인해 주세요.";
constexpr const char* kMembersWriteFailed = "변경 상태를 확인하지 못했어요. 다시 확인한 뒤 진행해 주세요.";
constexpr const char* kMembersMemberChanged = "멤버 정보가 바뀌었어요. 다시 확인한 뒤 변경해 주세요.";
constexpr std::size_t kMembersMaxInviteParts = 20;
constexpr std::size_t kMembersMaxAddressLength = 254;

Microseconds membersSystemClock() {
  return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

/// Trimmed and lower-cased, as the invite dialog and `invite` compare addresses.
std::string normalisedAddress(std::string_view text) { return lowerAscii(trimmedUnicodeText(text)); }

/// One at-sign with something before it, a dot with something on both sides after it, no
/// white space and no control character; at most 254 UTF-16 code units.
bool isInvitableAddress(const std::string& address) {
  if (address.empty() || platform::utf16Length(address) > kMembersMaxAddressLength) return false;
  const auto points = platform::toCodePoints(address);
  std::size_t at = points.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto c = points[i];
    if (c < 0x20 || c == 0x7f || isTextSpace(c)) return false;
    if (c == U'@') {
      if (at != points.size()) return false;
      at = i;
    }
  }
  if (at == 0 || at == points.size()) return false;
  for (std::size_t dot = at + 2; dot + 1 < points.size(); ++dot) {
    if (points[dot] == U'.') return true;
  }
  return false;
}

/// `items` without repeats, each kept at its first position.
std::vector<std::string> withoutRepeats(std::vector<std::string> items) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  for (auto& item : items) {
    if (seen.insert(item).second) out.push_back(std::move(item));
  }
  return out;
}

awaitable<std::optional<CustomerIdeMembers>> membersReply(awaitable<CustomerIdeMembers> call) {
  co_return co_await std::move(call);
}

awaitable<std::optional<CustomerIdeMembers>> membersReload(awaitable<void> call) {
  co_await std::move(call);
  co_return std::nullopt;
}

}  // namespace

CustomerIdeMembersController::CustomerIdeMembersController(
    UnconfiguredCustomerService& service, std::string workspaceKey, std::string userId,
    std::function<std::optional<std::string>()> currentUserId, std::function<bool()> allowed,
    std::function<awaitable<void>()> refreshWorkspaces, std::function<Microseconds()> clock,
    std::function<std::string()> newRequestKey)
    : service_(service),
      workspaceKey_(std::move(workspaceKey)),
      userId_(std::move(userId)),
      currentUserId_(std::move(currentUserId)),
      allowed_(std::move(allowed)),
      refreshWorkspaces_(std::move(refreshWorkspaces)),
      clock_(clock ? std::move(clock) : membersSystemClock),
      newRequestKey_(newRequestKey ? std::move(newRequestKey) : customerHexRequestKey) {}

CustomerIdeMembersController::~CustomerIdeMembersController() = default;

bool CustomerIdeMembersController::live() const {
  if (disposed_) return false;
  try {
    return currentUserId_() == userId_ && allowed_();
  } catch (...) {
    return false;
  }
}

void CustomerIdeMembersController::emit() {
  if (!disposed_) notifyListeners();
}

void CustomerIdeMembersController::clearAccess() {
  // A disposed controller keeps nothing and says nothing.
  if (disposed_) return;
  members_.reset();
  fresh_ = false;
  error_ = kMembersAccessLost;
}

void CustomerIdeMembersController::drop(std::uint64_t generation) {
  // Only the operation that still owns the state may clear it: once the generation moved,
  // the state belongs to whatever moved it (a newer load may have confirmed a snapshot).
  if (generation == generation_) clearAccess();
}

void CustomerIdeMembersController::accept(CustomerIdeMembers snapshot) {
  if (snapshot.userId != userId_ || snapshot.workspaceId != workspaceKey_) {
    throw platform::FormatError("Member scope changed");
  }
  members_ = std::move(snapshot);
  acceptedAt_ = clock_();
  fresh_ = true;
}

void CustomerIdeMembersController::finish(std::uint64_t generation) {
  if (disposed_ || generation != generation_) return;
  busy_ = false;
  ++settleCount_;
  notifyListeners();
}

awaitable<void> CustomerIdeMembersController::refreshCatalogue() {
  // The callback may be replaced or its owner gone by the time the refresh ends: keep the
  // closure in this frame.
  const auto refresh = refreshWorkspaces_;
  if (!refresh) co_return;
  try {
    co_await refresh();
  } catch (...) {
    platform::ignoreFailure("tarvik.customer", "the catalogue refresh is a courtesy; the list stays as it was");
  }
}

bool CustomerIdeMembersController::writable() const { return live() && fresh_ && members_ && !busy_; }

awaitable<void> CustomerIdeMembersController::load() {
  if (disposed_ || busy_) co_return;
  if (!live()) {
    clearAccess();
    emit();
    co_return;
  }
  const auto generation = ++generation_;
  busy_ = true;
  error_.reset();
  emit();

  auto self = weak_.weak();
  bool failed = false;
  try {
    auto reply = co_await service_.ideMembers(workspaceKey_);
    if (!self) co_return;
    if (current(generation)) {
      accept(std::move(reply));
    } else {
      drop(generation);
    }
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    fresh_ = false;
    if (live()) {
      co_await refreshCatalogue();
      if (!self) co_return;
    }
    if (!current(generation)) {
      drop(generation);
    } else {
      error_ = kMembersLoadFailed;
    }
  }
  finish(generation);
}

awaitable<bool> CustomerIdeMembersController::write(awaitable<std::optional<CustomerIdeMembers>> operation) {
  if (!writable()) co_return false;
  const auto generation = ++generation_;
  busy_ = true;
  error_.reset();
  ++settleCount_;
  emit();

  auto self = weak_.weak();
  bool failed = false;
  try {
    auto snapshot = co_await std::move(operation);
    if (!self) co_return false;
    if (!current(generation)) {
      drop(generation);
      finish(generation);
      co_return false;
    }
    co_await refreshCatalogue();
    if (!self) co_return false;
    if (!current(generation)) {
      drop(generation);
      finish(generation);
      co_return false;
    }
    if (!snapshot) {
      auto reloaded = co_await service_.ideMembers(workspaceKey_);
      if (!self) co_return false;
      if (!current(generation)) {
        drop(generation);
        finish(generation);
        co_return false;
      }
      snapshot = std::move(reloaded);
    }
    accept(std::move(*snapshot));
    finish(generation);
    co_return true;
  } catch (...) {
    failed = true;
  }
  if (!self || !failed) co_return false;
  fresh_ = false;
  if (live()) {
    co_await refreshCatalogue();
    if (!self) co_return false;
  }
  if (!current(generation)) {
    drop(generation);
  } else {
    error_ = kMembersWriteFailed;
  }
  finish(generation);
  co_return false;
}

awaitable<bool> CustomerIdeMembersController::invite(std::vector<std::string> emails, std::string role) {
  if (role != "admin" && role != "customer") throw platform::ArgumentError("role", "must be admin or customer", role);
  for (auto& email : emails) email = normalisedAddress(email);
  auto addresses = withoutRepeats(std::move(emails));
  std::string joined;
  for (const auto& address : addresses) joined += (joined.empty() ? "" : ",") + address;
  const auto fingerprint = role + "|" + joined;

  const auto requestKey =
      pendingInvite_ && pendingInvite_->fingerprint == fingerprint ? pendingInvite_->requestKey : newRequestKey_();
  pendingInvite_ = PendingInvite{requestKey, fingerprint};

  auto self = weak_.weak();
  auto operation = membersReply(service_.inviteIdeMembers(workspaceKey_, std::move(addresses), role, requestKey));
  const bool invited = co_await write(std::move(operation));
  if (!self) co_return false;
  if (invited) pendingInvite_.reset();
  co_return invited;
}

awaitable<bool> CustomerIdeMembersController::resend(CustomerIdeInvitation invitation) {
  auto operation = membersReply(service_.resendIdeInvitation(workspaceKey_, invitation.id, invitation.version));
  co_return co_await write(std::move(operation));
}

awaitable<bool> CustomerIdeMembersController::cancel(CustomerIdeInvitation invitation) {
  auto operation = membersReload(service_.cancelIdeInvitation(workspaceKey_, invitation.id, invitation.version));
  co_return co_await write(std::move(operation));
}

awaitable<bool> CustomerIdeMembersController::setMember(CustomerIdeMember member, std::optional<std::string> role,
                                                        std::optional<bool> enabled) {
  if (!writable()) co_return false;
  const auto* shown = members_->find(member.userId);
  if (!shown || shown->version != member.version) {
    error_ = kMembersMemberChanged;
    emit();
    co_return false;
  }
  auto operation = membersReload(service_.setIdeMember(workspaceKey_, member.userId, member.version,
                                                       role.value_or(member.role), enabled.value_or(member.enabled)));
  co_return co_await write(std::move(operation));
}

bool CustomerIdeMembersController::canChange(const CustomerIdeMember& member) const {
  if (!writable() || member.blocked) return false;
  if (member.role != "admin" || !member.enabled) return true;
  const auto activeAdmins = std::count_if(members_->members.begin(), members_->members.end(), [](const auto& m) {
    return m.role == "admin" && m.enabled && !m.blocked;
  });
  return activeAdmins != 1;
}

Microseconds CustomerIdeMembersController::now() const {
  const auto local = clock_();
  if (!members_ || !acceptedAt_) return local;
  return members_->observedAt + (local - *acceptedAt_);
}

void CustomerIdeMembersController::accessChanged() {
  if (disposed_ || live()) return;
  ++generation_;
  busy_ = false;
  pendingInvite_.reset();
  clearAccess();
  notifyListeners();
}

std::optional<std::vector<std::string>> CustomerIdeMembersController::emailList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    parts.push_back(normalisedAddress(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.empty() || parts.size() > kMembersMaxInviteParts) return std::nullopt;
  if (!std::all_of(parts.begin(), parts.end(), isInvitableAddress)) return std::nullopt;
  return withoutRepeats(std::move(parts));
}

void CustomerIdeMembersController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  members_.reset();
  pendingInvite_.reset();
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
