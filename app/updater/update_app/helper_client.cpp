#include "app/updater/update_app/helper_client.hpp"

#include "platform/async/awaitable.hpp"

namespace tarvik {

namespace {
constexpr const char* kHelperMissing = "The install helper is not available in this build.";
}

awaitable<void> UnavailableHelperClient::installUpdate(VerifiedNativeInstallRequest) {
  throw HelperClientError(kCode, kHelperMissing);
  co_return;
}

awaitable<NativeInstallTransactionStatus> UnavailableHelperClient::resolvePendingInstallTransactionAfterExit(std::string) {
  throw HelperClientError(kCode, kHelperMissing);
  co_return NativeInstallTransactionStatus{};
}

}  // namespace tarvik
