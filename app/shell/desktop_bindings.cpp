#include "app/shell/desktop_bindings.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/shell/legacy_ai_data_cleanup.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/credential_vault.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/paths/xdg.hpp"
#include "platform/prefs/preferences_store.hpp"

namespace tarvik {
namespace {

/// A vault store that keeps the shared vault alive for as long as the cloud client holds it.
class VaultHoldingSessionStore final : public CustomerSessionStore {
 public:
  VaultHoldingSessionStore(std::shared_ptr<CredentialVault> vault, const std::string& apiBaseAddress,
                           CustomerSessionEntry entry)
      : vault_(std::move(vault)), store_(*vault_, apiBaseAddress, entry) {}
  awaitable<std::optional<std::string>> read() override { return store_.read(); }
  awaitable<void> write(std::string text) override { return store_.write(std::move(text)); }
  awaitable<void> clear() override { return store_.clear(); }

 private:
  std::shared_ptr<CredentialVault> vault_;
  DesktopCustomerSessionStore store_;
};

class VaultHoldingAnalyticsStore final : public AnalyticsInstallationStore {
 public:
  VaultHoldingAnalyticsStore(std::shared_ptr<CredentialVault> vault, const std::string& apiBaseAddress)
      : vault_(std::move(vault)), store_(*vault_, apiBaseAddress) {}
  awaitable<std::optional<std::string>> read() override { return store_.read(); }
  awaitable<void> write(std::string id) override { return store_.write(std::move(id)); }

 private:
  std::shared_ptr<CredentialVault> vault_;
  DesktopAnalyticsInstallationStore store_;
};

}  // namespace

std::unique_ptr<CustomerServerService> createDesktopCustomerService(
    CustomerServiceEnvironment environment, std::string apiBaseAddress, std::function<void()> usageLimitReached,
    std::shared_ptr<CredentialVault> vault, std::optional<std::string> webOrigin,
    std::unique_ptr<CustomerSessionStore> sessionStore) {
  if (!sessionStore) {
    sessionStore = std::make_unique<VaultHoldingSessionStore>(vault, apiBaseAddress, CustomerSessionEntry::session);
  }
  auto pendingStore =
      std::make_unique<VaultHoldingSessionStore>(vault, apiBaseAddress, CustomerSessionEntry::pending);
  auto offlineStore =
      std::make_unique<VaultHoldingSessionStore>(vault, apiBaseAddress, CustomerSessionEntry::offline);
  auto analyticsStore = std::make_unique<VaultHoldingAnalyticsStore>(vault, apiBaseAddress);
  return std::make_unique<CustomerServerService>(std::move(environment), std::move(analyticsStore),
                                                 std::move(apiBaseAddress), std::move(offlineStore),
                                                 std::move(usageLimitReached), std::move(pendingStore),
                                                 std::move(sessionStore), std::move(webOrigin));
}

std::unique_ptr<CustomerSessionStore> startDesktopSessionRead(boost::asio::any_io_executor executor,
                                                              std::shared_ptr<CredentialVault> vault,
                                                              const std::string& apiBaseAddress) {
  auto store = std::make_shared<VaultHoldingSessionStore>(std::move(vault), apiBaseAddress, CustomerSessionEntry::session);
  return std::make_unique<EarlyReadSessionStore>(std::move(executor), std::move(store));
}

std::unique_ptr<LegacyAiDataCleanup> createDesktopLegacyAiCleanup(platform::PreferencesStore& preferences) {
  auto supportFolder = []() -> awaitable<std::filesystem::path> { co_return platform::applicationSupportDirectory(); };
  auto store = [&preferences]() -> awaitable<platform::PreferencesStore*> { co_return &preferences; };
  return std::make_unique<LegacyAiDataCleanup>(OsCredentialVault::desktop(), std::move(supportFolder),
                                               std::move(store));
}

std::shared_ptr<ToolchainProcessLauncher> createDesktopLauncher(boost::asio::any_io_executor executor,
                                                                platform::Clock& clock) {
  ToolchainProcessLauncher::Options options;
  options.ptySpawner = std::make_shared<DesktopPtySpawner>(executor, clock);
  auto launcher = std::make_shared<ToolchainProcessLauncher>(std::move(executor), std::move(options));
  // The probe starts on the call; the launcher itself waits for it before its first launch.
  [[maybe_unused]] auto probe = launcher->adoptLoginShellPath();
  return launcher;
}

std::unique_ptr<ContractRegistry> registerContracts(std::shared_ptr<ProcessLauncher> launcher,
                                                    std::shared_ptr<CredentialVault> vault) {
  auto registry = std::make_unique<ContractRegistry>();
  registry->registerContract<ProcessLauncher>(std::move(launcher));
  registry->registerContract<CredentialVault>(std::move(vault));
  registry->registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
  registry->registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
  return registry;
}

}  // namespace tarvik
