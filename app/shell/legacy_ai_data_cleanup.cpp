#include "app/shell/legacy_ai_data_cleanup.hpp"

#include "app/cloud/secure_random.hpp"
#include "app/toolchain/credential_vault.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

namespace tarvik {
namespace {

constexpr std::array<std::string_view, 11> kLegacyProviderNames{
    "openai-compatible", "openai", "anthropic", "google", "openrouter", "xai",
    "deepseek",          "groq",   "ollama",    "on-device", "typesafe"};
constexpr std::array<std::string_view, 8> kLegacyEndpointProviders{
    "openai", "anthropic", "openrouter", "xai", "deepseek", "groq", "ollama", "openai-compatible"};

std::string legacyEndpointAccount(std::string_view provider, std::string_view baseUrl) {
  return std::string(provider) + ".endpoint." + base64UrlNoPadding(baseUrl);
}

bool isLegacyEndpointProvider(std::string_view provider) {
  return std::find(kLegacyEndpointProviders.begin(), kLegacyEndpointProviders.end(), provider) !=
         kLegacyEndpointProviders.end();
}

class LegacyAccountSet {
 public:
  void add(std::string account) {
    if (std::find(accounts_.begin(), accounts_.end(), account) == accounts_.end()) {
      accounts_.push_back(std::move(account));
    }
  }
  std::vector<std::string> take() { return std::move(accounts_); }

 private:
  std::vector<std::string> accounts_;
};

void addSavedConnectionAccounts(const std::string& stored, LegacyAccountSet& accounts) {
  static const std::regex endpointId("^[a-z][a-z-]*\\.endpoint\\.[A-Za-z0-9_-]+$");
  const auto parsed = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return;
  const auto list = parsed.find("connections");
  if (list == parsed.end() || !list->is_array()) return;
  for (const auto& connection : *list) {
    if (!connection.is_object()) continue;
    if (const auto id = connection.find("id"); id != connection.end() && id->is_string()) {
      const auto& text = id->get_ref<const std::string&>();
      if (std::regex_match(text, endpointId)) accounts.add(text);
    }
    const auto provider = connection.find("provider");
    const auto baseUrl = connection.find("baseUrl");
    if (provider == connection.end() || baseUrl == connection.end() || !provider->is_string() ||
        !baseUrl->is_string()) {
      continue;
    }
    const auto& name = provider->get_ref<const std::string&>();
    if (isLegacyEndpointProvider(name)) {
      accounts.add(legacyEndpointAccount(name, baseUrl->get_ref<const std::string&>()));
    }
  }
}

}  // namespace

LegacyAiDataCleanup::LegacyAiDataCleanup(std::shared_ptr<CredentialVault> vault, SupportFolderProvider supportFolder,
                                         PreferencesProvider preferences)
    : vault_(std::move(vault)), supportFolder_(std::move(supportFolder)), preferences_(std::move(preferences)) {}

std::vector<std::string> LegacyAiDataCleanup::accountsOf(const platform::PreferencesStore& preferences) {
  LegacyAccountSet accounts;
  for (const auto name : kLegacyProviderNames) accounts.add(std::string(name));
  for (const auto provider : kLegacyEndpointProviders) {
    const auto baseUrl = preferences.getString(std::string(kPreferencePrefix) + "base_url." + std::string(provider));
    if (baseUrl && !baseUrl->empty()) accounts.add(legacyEndpointAccount(provider, *baseUrl));
  }
  if (const auto saved = preferences.getString(std::string(kPreferencePrefix) + "saved_connections")) {
    addSavedConnectionAccounts(*saved, accounts);
  }
  return accounts.take();
}

awaitable<void> LegacyAiDataCleanup::run() {
  // Best effort by design: a failure here must never hold up start-up, and an unset
  // marker brings the cleanup back next time.
  try {
    co_await runSteps();
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.agent", std::string("legacy AI data cleanup stopped: ") + error.what());
  }
}

awaitable<void> LegacyAiDataCleanup::runSteps() {
  platform::PreferencesStore* preferences = co_await preferences_();
  if (!preferences || preferences->getBool(kMarkerKey).value_or(false)) co_return;
  const auto accounts = accountsOf(*preferences);
  const bool keysCleared = co_await clearKeys(accounts);
  const bool modelsDeleted = co_await deleteModels();
  if (!keysCleared || !modelsDeleted) co_return;
  for (const auto& key : preferences->keys()) {
    if (!key.starts_with(kPreferencePrefix)) continue;
    co_await preferences->remove(key);
    if (preferences->containsKey(key)) co_return;
  }
  co_await preferences->setBool(kMarkerKey, true);
}

awaitable<bool> LegacyAiDataCleanup::clearKeys(const std::vector<std::string>& accounts) {
  bool allCleared = true;
  for (const auto& account : accounts) {
    try {
      const auto key = CredentialKey::raw(kProviderService, account);
      co_await vault_->clear(key);
    } catch (const std::exception&) {
      allCleared = false;
    }
  }
  co_return allCleared;
}

awaitable<bool> LegacyAiDataCleanup::deleteModels() {
  try {
    const auto folder = (co_await supportFolder_()) / kModelsFolder;
    auto removeFolder = [folder] {
      // A link in its place is not the models folder and is left alone.
      if (std::filesystem::symlink_status(folder).type() == std::filesystem::file_type::directory) {
        std::filesystem::remove_all(folder);
      }
    };
    co_await platform::runOffLoop(std::move(removeFolder));
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace tarvik
