#pragma once

#include "app/updater/update_app/helper_client.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::engine {
class BinaryMessenger;
}

namespace tarvik {

/// The running executable's version as the native side reports it.
struct FerrowNativeVersion {
  std::string version;
  std::optional<std::string> buildNumber;
};

/// The native end of the updater channel "ferrow": answers the running version, and
/// passes "installUpdate" and "resolvePendingInstallTransactionAfterExit" to the install
/// helper. Arguments that are not the nine texts of an install request (or a
/// transaction id) are answered with the error "invalid-arguments"; a helper refusal
/// with its own code. Once the helper accepted an install, `onInstallAccepted` runs (it
/// closes the window, so the program exits for the helper to commit). Loop thread only.
class FerrowNativeSide {
 public:
  FerrowNativeSide(boost::asio::any_io_executor executor, engine::BinaryMessenger& messenger,
                   FerrowNativeVersion version, HelperClient& helper, std::function<void()> onInstallAccepted);
  ~FerrowNativeSide();
  FerrowNativeSide(const FerrowNativeSide&) = delete;
  FerrowNativeSide& operator=(const FerrowNativeSide&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
