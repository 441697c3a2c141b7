#include "app/customer/controllers/customer_ide_workspace_controller.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr const char* kIdeAccessUnavailable = "WORKSPACE_ACCESS_UNAVAILABLE";
constexpr const char* kIdeCacheOpenFailed = "이 계정의 작업 공간 기록을 열지 못했어요. 연결 후 다시 확인해 주세요.";
constexpr const char* kIdeRefreshFailed = "작업 공간을 확인하지 못했어요. ";
constexpr const char* kIdeRefreshFallback = "연결과 계정 권한을 확인해 주세요.";
constexpr const char* kIdeRefreshCacheFailed = "작업 공간은 확인했지만 오프라인 기록을 저장하지 못했어요.";
constexpr const char* kIdeDepartureFailed = "실행 중인 작업의 종료를 확인하지 못했어요. 전환을 다시 시도해 주세요.";
constexpr const char* kIdeSwitchFailed = "작업 공간을 바꾸지 못했어요. ";
constexpr const char* kIdeSwitchReopens = "기존 작업 기록을 다시 엽니다.";
constexpr const char* kIdeSwitchCacheFailed = "작업 공간은 바뀌었지만 오프라인 기록을 저장하지 못했어요.";
constexpr const char* kIdeNameInvalid = "작업 공간 이름을 1~80자로 입력해 주세요.";
constexpr const char* kIdeCreateFailed = "작업 공간을 만들지 못했어요. ";
constexpr const char* kIdeCreateFallback = "같은 이름으로 재시도하면 같은 요청을 확인합니다.";
constexpr const char* kIdeCreateCacheFailed = "작업 공간은 만들었지만 오프라인 기록을 저장하지 못했어요.";

bool isCacheScope(const std::string& scope) {
  return scope.size() == 64 &&
         std::all_of(scope.begin(), scope.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

CustomerIdeWorkspaceController::CustomerIdeWorkspaceController(
    std::function<bool()> remoteAllowed, UnconfiguredCustomerService& service,
    std::function<std::optional<std::string>()> currentUserId, std::string cacheScope, std::string userId,
    platform::PreferencesStore& preferences, std::function<std::string()> newRequestKey)
    : remoteAllowed_(std::move(remoteAllowed)),
      service_(service),
      currentUserId_(std::move(currentUserId)),
      cacheScope_(std::move(cacheScope)),
      userId_(std::move(userId)),
      preferences_(preferences),
      newRequestKey_(newRequestKey ? std::move(newRequestKey) : customerRequestKey) {
  if (!isCacheScope(cacheScope_)) throw platform::FormatError("Invalid workspace cache scope");
}

CustomerIdeWorkspaceController::~CustomerIdeWorkspaceController() = default;

bool CustomerIdeWorkspaceController::accessRevoked() const {
  if (!loaded_ || !selectedId_ || !catalog_) return false;
  const auto* current = catalog_->find(selectedId_);
  if (!current) return true;
  const std::optional<std::string> openedRole = selected_ ? std::optional(selected_->role) : std::nullopt;
  return current->role != openedRole;
}

std::string CustomerIdeWorkspaceController::cacheKey() const {
  return std::string(kIdeWorkspaceCachePrefix) + cacheScope_;
}

void CustomerIdeWorkspaceController::emit() {
  if (!disposed_) notifyListeners();
}

void CustomerIdeWorkspaceController::check(std::uint64_t generation, bool remote) const {
  const bool live = !disposed_ && generation == generation_ && currentUserId_() == userId_ &&
                    (!remote || remoteAllowed_());
  if (!live) throw platform::StateError(kIdeAccessUnavailable);
}

void CustomerIdeWorkspaceController::accept(CustomerIdeWorkspaces catalog, std::uint64_t generation) {
  check(generation);
  if (catalog.userId != userId_) throw platform::StateError("WORKSPACE_IDENTITY_CHANGED");
  catalog_ = std::move(catalog);
}

awaitable<void> CustomerIdeWorkspaceController::cache(const CustomerIdeWorkspaces& catalog, std::uint64_t generation) {
  check(generation, false);
  const auto encoded = catalog.encode();
  check(generation, false);
  // The list seldom changes between starts: the same list is not written again.
  if (preferences_.getString(cacheKey()) == encoded) co_return;
  try {
    co_await preferences_.setString(cacheKey(), encoded);
  } catch (...) {
    throw platform::StateError("WORKSPACE_CACHE_SAVE_FAILED");
  }
}

awaitable<bool> CustomerIdeWorkspaceController::tryCache(CustomerIdeWorkspaces catalog, std::uint64_t generation) {
  try {
    co_await cache(catalog, generation);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

void CustomerIdeWorkspaceController::openFromCatalog(const std::optional<std::string>& id) {
  selectedId_ = id;
  const auto* opened = catalog_->find(id);
  selected_ = opened ? std::optional(*opened) : std::nullopt;
}

std::string CustomerIdeWorkspaceController::reasonOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::HttpAbortedError&) {
    return {};
  } catch (const platform::HttpClientError&) {
    // The client's offline error is one of these too.
    return "서버에 닿지 못했어요. 연결을 확인해 주세요.";
  } catch (const platform::HttpTimeoutError&) {
    return "서버 응답이 늦어요. 잠시 뒤 다시 시도해 주세요.";
  } catch (const CustomerApiException& e) {
    const auto status = std::to_string(e.status());
    if (e.status() == 401 || e.status() == 403) {
      return "로그인이 끝났어요. 로그아웃한 뒤 다시 로그인해 주세요. (서버 응답 " + status + ")";
    }
    if (e.status() == 404) return "서버가 아직 이 기능을 지원하지 않아요. (서버 응답 404)";
    if (e.status() >= 500) return "서버에 문제가 있어요. 잠시 뒤 다시 시도해 주세요. (서버 응답 " + status + ")";
    return "(서버 응답 " + status + ")";
  } catch (const platform::StateError& e) {
    if (e.code() == kIdeAccessUnavailable) return "지금은 서버를 쓸 수 없는 상태예요. 연결과 로그인을 확인해 주세요.";
    return {};
  } catch (...) {
    return {};
  }
}

awaitable<void> CustomerIdeWorkspaceController::initialize(bool offline) {
  if (busy_ || loaded_ || disposed_) co_return;
  if (!offline) {
    co_await refresh();
    co_return;
  }
  const auto generation = generation_;
  busy_ = true;
  emit();
  try {
    check(generation, false);
    auto parsed = decodeIdeWorkspaceCache(preferences_.getString(cacheKey()), userId_);
    check(generation, false);
    catalog_ = std::move(parsed);
    openFromCatalog(catalog_->selectedWorkspaceId);
    offline_ = true;
    loaded_ = true;
    error_.reset();
  } catch (...) {
    if (!disposed_) error_ = kIdeCacheOpenFailed;
  }
  busy_ = false;
  emit();
}

awaitable<void> CustomerIdeWorkspaceController::refresh() {
  if (busy_ || disposed_) co_return;
  auto self = weak_.weak();
  const auto generation = generation_;
  busy_ = true;
  error_.reset();
  emit();

  std::exception_ptr failure;
  bool accepted = false;
  try {
    check(generation);
    auto reply = co_await service_.listIdeWorkspaces();
    if (!self) co_return;
    accept(std::move(reply), generation);
    accepted = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (accepted) {
    if (loaded_) {
      const auto* fresh = catalog_->find(selectedId_);
      const std::optional<std::string> openedRole = selected_ ? std::optional(selected_->role) : std::nullopt;
      if (fresh && fresh->role == openedRole) selected_ = *fresh;
    } else {
      openFromCatalog(catalog_->selectedWorkspaceId);
    }
    loaded_ = true;
    offline_ = false;
    const bool cached = co_await tryCache(*catalog_, generation);
    if (!self) co_return;
    if (!cached && !disposed_) error_ = kIdeRefreshCacheFailed;
  } else if (!disposed_) {
    const auto reason = reasonOf(failure);
    error_ = std::string(kIdeRefreshFailed) + (reason.empty() ? kIdeRefreshFallback : reason);
  }
  busy_ = false;
  emit();
}

awaitable<bool> CustomerIdeWorkspaceController::selectWorkspace(std::string id) {
  if (busy_ || disposed_) co_return false;
  if (selectedId_ == id && !accessRevoked()) co_return false;
  if (!catalog_) co_return false;
  const auto* target = catalog_->find(id);
  if (!target) co_return false;
  const auto targetName = target->name;
  const auto revision = catalog_->revision;

  auto self = weak_.weak();
  const auto generation = generation_;
  busy_ = true;
  switching_ = true;
  error_.reset();
  emit();

  bool departed = false;
  bool declined = false;
  bool switched = false;
  std::exception_ptr failure;
  try {
    check(generation);
    if (departure_) {
      // Keep the callback alive across its own wait even if it is replaced meanwhile.
      const auto departure = departure_;
      bool agreed = false;
      try {
        agreed = co_await departure(targetName);
      } catch (...) {
        if (!self) co_return false;
        departureFailed_ = true;
        throw;
      }
      if (!self) co_return false;
      if (agreed) {
        departureFailed_ = false;
        departed = true;
      } else {
        declined = true;
      }
    }
    if (!declined) {
      check(generation);
      auto reply = co_await service_.selectIdeWorkspace(id, revision);
      if (!self) co_return false;
      accept(std::move(reply), generation);
      if (catalog_->selectedWorkspaceId != id) throw platform::FormatError("Unexpected workspace selection");
      switched = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;

  if (switched) {
    openFromCatalog(id);
    offline_ = false;
    loaded_ = true;
    const bool cached = co_await tryCache(*catalog_, generation);
    if (!self) co_return false;
    if (!cached && !disposed_) error_ = kIdeSwitchCacheFailed;
  } else if (failure && !disposed_) {
    if (departureFailed_) {
      error_ = kIdeDepartureFailed;
    } else {
      const auto reason = reasonOf(failure);
      error_ = std::string(kIdeSwitchFailed) + (reason.empty() ? "" : reason + " ") + kIdeSwitchReopens;
    }
  }
  if (departed) ++switchEpoch_;
  busy_ = false;
  switching_ = false;
  emit();
  co_return switched && !disposed_;
}

awaitable<std::optional<CustomerIdeWorkspace>> CustomerIdeWorkspaceController::createWorkspace(std::string name) {
  if (busy_ || disposed_) co_return std::nullopt;
  const auto trimmed = trimmedText(name);
  const auto length = platform::codePointLength(trimmed);
  if (length == 0 || length > 80 || hasControlCharacter(trimmed)) {
    error_ = kIdeNameInvalid;
    emit();
    co_return std::nullopt;
  }
  if (pendingName_ != trimmed || !pendingRequestKey_) {
    pendingRequestKey_ = newRequestKey_();
    pendingName_ = trimmed;
  }
  const auto requestKey = *pendingRequestKey_;

  auto self = weak_.weak();
  const auto generation = generation_;
  busy_ = true;
  error_.reset();
  emit();

  std::optional<CustomerIdeWorkspace> created;
  std::exception_ptr failure;
  try {
    check(generation);
    auto reply = co_await service_.createIdeWorkspace(trimmed, requestKey);
    if (!self) co_return std::nullopt;
    accept(std::move(reply), generation);
    const auto* found = catalog_->createdWorkspaceId ? catalog_->find(catalog_->createdWorkspaceId) : nullptr;
    if (!found) throw platform::FormatError("Missing created workspace");
    created = *found;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return std::nullopt;

  if (created) {
    pendingRequestKey_.reset();
    pendingName_.reset();
    loaded_ = true;
    const bool cached = co_await tryCache(*catalog_, generation);
    if (!self) co_return std::nullopt;
    if (!cached && !disposed_) error_ = kIdeCreateCacheFailed;
  } else if (!disposed_) {
    const auto reason = reasonOf(failure);
    error_ = std::string(kIdeCreateFailed) + (reason.empty() ? kIdeCreateFallback : reason);
  }
  busy_ = false;
  emit();
  if (disposed_) co_return std::nullopt;
  co_return created;
}

void CustomerIdeWorkspaceController::attachDeparture(const void* state, Departure departure) {
  departureState_ = state;
  departure_ = std::move(departure);
}

void CustomerIdeWorkspaceController::detachDeparture(const void* state) {
  if (state != departureState_) return;
  departureState_ = nullptr;
  departure_ = nullptr;
}

void CustomerIdeWorkspaceController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  departure_ = nullptr;
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
