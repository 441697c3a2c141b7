#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class CredentialVault;

/// Removes what earlier versions kept for their own AI providers: the provider keys in
/// the vault, the downloaded on-device models and every "tarvik.ai." preference. It
/// never fails; anything that goes wrong leaves the done-marker unset, so the next start
/// finishes the job.
class LegacyAiDataCleanup {
 public:
  static constexpr const char* kMarkerKey = "tarvik.cleanup.legacy_ai_data.v1";
  static constexpr const char* kProviderService = "com.tarvik-hq.tarvik.agent-provider";
  static constexpr const char* kPreferencePrefix = "tarvik.ai.";
  static constexpr const char* kModelsFolder = "on_device_models";

  using SupportFolderProvider = std::function<awaitable<std::filesystem::path>()>;
  using PreferencesProvider = std::function<awaitable<platform::PreferencesStore*>()>;

  LegacyAiDataCleanup(std::shared_ptr<CredentialVault> vault, SupportFolderProvider supportFolder,
                      PreferencesProvider preferences);

  awaitable<void> run();

  /// The vault accounts that earlier versions may have written, each once, in the order
  /// they are cleared: the fixed provider names, the endpoint accounts of the per-provider
  /// base-URL preferences, then those of the saved connections.
  static std::vector<std::string> accountsOf(const platform::PreferencesStore& preferences);

 private:
  awaitable<void> runSteps();
  awaitable<bool> clearKeys(const std::vector<std::string>& accounts);
  awaitable<bool> deleteModels();

  std::shared_ptr<CredentialVault> vault_;
  SupportFolderProvider supportFolder_;
  PreferencesProvider preferences_;
};

}  // namespace tarvik
