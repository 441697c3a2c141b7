#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class ContractRegistry;
class CredentialVault;
class CustomerServerService;
class CustomerSessionStore;
class LegacyAiDataCleanup;
class ProcessLauncher;
class ToolchainProcessLauncher;
struct CustomerServiceEnvironment;

/// The cloud client of this machine: its session, pending sign-in, offline account and
/// analytics installation kept in `vault`, keyed by the origin of `apiBaseAddress`. The
/// stores share the vault and keep it alive. Without `webOrigin` the cloud's web pages are
/// found from the API's address. `sessionStore`, when given, is the session's store (one
/// made by `startDesktopSessionRead` over the same vault and address).
std::unique_ptr<CustomerServerService> createDesktopCustomerService(
    CustomerServiceEnvironment environment, std::string apiBaseAddress, std::function<void()> usageLimitReached,
    std::shared_ptr<CredentialVault> vault, std::optional<std::string> webOrigin = std::nullopt,
    std::unique_ptr<CustomerSessionStore> sessionStore = nullptr);

/// The cloud client's session store in `vault` for `apiBaseAddress`, its first read already
/// started on `executor`: the stored session is read while the start still waits for the
/// cloud, and the client made later gets it from this store.
std::unique_ptr<CustomerSessionStore> startDesktopSessionRead(boost::asio::any_io_executor executor,
                                                              std::shared_ptr<CredentialVault> vault,
                                                              const std::string& apiBaseAddress);

/// The legacy AI cleanup over the desktop vault, the application-support folder and
/// `preferences` (which must outlive the cleanup's run).
std::unique_ptr<LegacyAiDataCleanup> createDesktopLegacyAiCleanup(platform::PreferencesStore& preferences);

/// The development environment's launcher: pseudo-terminals through forkpty timed by
/// `clock` (which must outlive it), no egress proxy, no containment profiles. Its
/// login-shell PATH probe has been started.
std::shared_ptr<ToolchainProcessLauncher> createDesktopLauncher(boost::asio::any_io_executor executor,
                                                                platform::Clock& clock);

/// A registry holding, in this order, `launcher`, the desktop vault and the editor's
/// semantic-token and diagnostics sinks.
std::unique_ptr<ContractRegistry> registerContracts(std::shared_ptr<ProcessLauncher> launcher,
                                                    std::shared_ptr<CredentialVault> vault);

}  // namespace tarvik
