#pragma once

#include "ferrow_plugin/helper_client.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferrow {

/// One start of the install helper: the verified executable (open, kept by the client
/// until the start returns), its path and the arguments after the program name.
struct HelperLaunch {
  int executable = -1;
  std::string path;
  std::vector<std::string> arguments;
  /// True for the same-user helper; false for the protected one, which runs as root.
  bool portable = true;
};

/// Where the client finds what it sends. Empty paths take the defaults of an installed
/// program: the running executable, its folder as the install folder (the same-user helper
/// accepts only an application run from its install folder itself), the helper and its
/// policy beside the executable, "$XDG_RUNTIME_DIR/ferrow" for the socket and
/// "$XDG_STATE_HOME/tarvik/ferrow/unsent" for the record of refused hand-offs.
struct InstallHelperClientOptions {
  std::string executablePath;
  std::string installDirectory;
  std::string helperPath;
  std::string socketDirectory;
  /// One file per transaction that was refused before any helper started: no helper
  /// holds a record of it and none ever will, so it is answered as cancelled.
  std::filesystem::path unsentDirectory;
  std::filesystem::path protectedStateDirectory;
  std::filesystem::path installedRecordsDirectory;
  /// The running version as the install request names it.
  std::string currentVersion;
  std::optional<std::string> currentBuildNumber;
  /// Starts the helper and returns its process id. By default the same-user helper runs
  /// from its verified descriptor as this user, the protected one through `pkexec`.
  std::function<pid_t(const HelperLaunch&)> startHelper;
  /// How long the helper may take to connect (an authentication dialog may be open
  /// meanwhile) and to answer a request; a helper that exits ends either wait at once.
  std::chrono::milliseconds connectLimit{300'000};
  std::chrono::milliseconds answerLimit{600'000};
};

/// The install helper's answer about a transaction, in its wire words.
struct HelperTransactionAnswer {
  std::string state;
  std::string resultCode;
  bool operator==(const HelperTransactionAnswer&) const = default;
};

/// What the application is told of a transaction the helper answered about. A
/// transaction the helper holds no record of never became durable, so nothing of it was
/// installed: it counts as expired, which lets the application remove its stage.
TransactionStatus applicationStatusOf(const std::string& transactionId, const HelperTransactionAnswer& answer);

/// The updater's client of the install helper: it starts the verified helper for each
/// call and talks to it over a private socket. "installUpdate" reserves the install,
/// commits it to run once this program has exited and completes when the helper
/// acknowledged the commit; the program must then exit before the reservation expires.
/// "resolvePendingInstallTransactionAfterExit" asks the helper how the transaction ended,
/// unless the install was refused before a helper started (the helper missing, not
/// trusted, or the stage not the release): that one ended as cancelled, helper or not.
/// The blocking work runs on the shared pool, never on the loop.
class InstallHelperClient final : public HelperClient {
 public:
  explicit InstallHelperClient(InstallHelperClientOptions options = {});
  tarvik::awaitable<void> installUpdate(InstallRequest request) override;
  tarvik::awaitable<TransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId) override;

  /// The install request the client sends over the socket named by `nonce`: the
  /// application's fields checked against the stage, the install folder and this program.
  static std::string composeRequestText(const InstallHelperClientOptions& options, const InstallRequest& request,
                                        const std::string& nonce);
  /// The blocking forms, for callers already off the loop.
  static void installUpdateBlocking(const InstallHelperClientOptions& options, const InstallRequest& request);
  static TransactionStatus resolveBlocking(const InstallHelperClientOptions& options, const std::string& transactionId);

 private:
  InstallHelperClientOptions options_;
};

}  // namespace ferrow
