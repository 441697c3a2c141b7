#include "ferrow_plugin/helper_client.hpp"

#include "platform/async/awaitable.hpp"

namespace ferrow {

namespace {
constexpr const char* kHelperMissing = "The install helper is not available in this build.";
}

tarvik::awaitable<void> UnavailableHelperClient::installUpdate(InstallRequest) {
  throw HelperClientError(kCode, kHelperMissing);
  co_return;
}

tarvik::awaitable<TransactionStatus> UnavailableHelperClient::resolvePendingInstallTransactionAfterExit(std::string) {
  throw HelperClientError(kCode, kHelperMissing);
  co_return TransactionStatus{};
}

}  // namespace ferrow
