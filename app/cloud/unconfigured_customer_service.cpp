#include "app/cloud/unconfigured_customer_service.hpp"

#include "app/cloud/customer_errors.hpp"

namespace tarvik {

UnconfiguredCustomerService::~UnconfiguredCustomerService() = default;

awaitable<Json> UnconfiguredCustomerService::call(std::string, std::string, Json, CustomerCallOptions) {
  throw CustomerServiceUnavailable();
  co_return Json();
}

std::optional<std::string> UnconfiguredCustomerService::authenticatedUserId() const { return std::nullopt; }

std::optional<std::string> UnconfiguredCustomerService::basePreviewUrl() const { return std::nullopt; }

awaitable<std::optional<CustomerSnapshot>> UnconfiguredCustomerService::restore() {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<std::optional<LoginChallenge>> UnconfiguredCustomerService::restorePendingLogin() {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<LoginChallenge> UnconfiguredCustomerService::beginLogin(LoginProvider, std::string) {
  throw CustomerServiceUnavailable();
  co_return LoginChallenge{};
}

platform::Stream<CustomerSnapshot> UnconfiguredCustomerService::watchLogin(const LoginChallenge&) {
  platform::Stream<CustomerSnapshot> stream;
  stream.addError(std::make_exception_ptr(CustomerServiceUnavailable()));
  stream.close();
  return stream;
}

awaitable<void> UnconfiguredCustomerService::cancelLogin(LoginChallenge) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<std::optional<CustomerSnapshot>> UnconfiguredCustomerService::completeLoginFromLink(std::string) {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<void> UnconfiguredCustomerService::signOut() {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::deleteAccount(std::string) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::restartWithSession(std::function<awaitable<void>()>) {
  throw CustomerServiceUnavailable();
  co_return;
}

void UnconfiguredCustomerService::analyticsActivity() {}

void UnconfiguredCustomerService::analyticsForeground(bool) {}

awaitable<void> UnconfiguredCustomerService::dispose() { co_return; }

}  // namespace tarvik
