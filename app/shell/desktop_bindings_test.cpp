#include "app/shell/desktop_bindings.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/shell/desktop_export_savers.hpp"
#include "app/shell/desktop_ide_ai_transport.hpp"
#include "app/shell/legacy_ai_data_cleanup.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// --- legacy AI data cleanup -----------------------------------------------------------

class LegacyCleanupTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), base / "preferences.json");
    support = base / "support";
  }
  void set(const std::string& key, const std::string& value) { run(preferences->setString(key, value)); }
  void runCleanup() {
    LegacyAiDataCleanup cleanup(
        vault, [this]() -> awaitable<std::filesystem::path> { co_return support; },
        [this]() -> awaitable<platform::PreferencesStore*> { co_return preferences.get(); });
    run(cleanup.run());
  }
  bool marked() const { return preferences->getBool(LegacyAiDataCleanup::kMarkerKey).value_or(false); }
  CredentialKey providerKey(const std::string& account) const {
    return CredentialKey::raw(LegacyAiDataCleanup::kProviderService, account);
  }

  std::unique_ptr<platform::PreferencesStore> preferences;
  std::shared_ptr<InMemoryCredentialVault> vault = std::make_shared<InMemoryCredentialVault>();
  std::filesystem::path support;
};

TEST_F(LegacyCleanupTest, AccountsComeFromProvidersBaseUrlsAndSavedConnections) {
  set("tarvik.ai.base_url.openai", "");
  set("tarvik.ai.base_url.groq", "https://g.example/v1?");
  set("tarvik.ai.base_url.google", "https://not-an-endpoint-provider");
  const nlohmann::json saved = {
      {"connections",
       {{{"id", "custom.endpoint.abc_-9"}, {"provider", "google"}, {"baseUrl", "https://x"}},
        {{"id", "Bad.endpoint.x"}, {"provider", "xai"}, {"baseUrl", "https://x.ai"}},
        {{"id", "groq.endpoint.aHR0cHM6Ly9nLmV4YW1wbGUvdjE_"}, {"provider", "groq"}, {"baseUrl", "https://g.example/v1?"}},
        "not an object",
        {{"provider", "ollama"}, {"baseUrl", 3}}}}};
  set("tarvik.ai.saved_connections", saved.dump());
  const auto accounts = LegacyAiDataCleanup::accountsOf(*preferences);
  const std::vector<std::string> fixed{"openai-compatible", "openai", "anthropic", "google", "openrouter", "xai",
                                       "deepseek",          "groq",   "ollama",    "on-device", "typesafe"};
  std::vector<std::string> want = fixed;
  // The unpadded URL-safe alphabet: "?" at the end of the URL makes the "_" here.
  want.push_back("groq.endpoint.aHR0cHM6Ly9nLmV4YW1wbGUvdjE_");
  want.push_back("custom.endpoint.abc_-9");
  want.push_back("xai.endpoint.aHR0cHM6Ly94LmFp");
  EXPECT_EQ(accounts, want);
}

TEST_F(LegacyCleanupTest, ClearsKeysModelsAndAiPreferencesThenMarks) {
  vault->put(providerKey("openai"), "sk-old");
  vault->put(providerKey("openai.endpoint.aHR0cHM6Ly9hLmI"), "sk-endpoint");
  set("tarvik.ai.base_url.openai", "https://a.b");
  set("tarvik.ai.saved_connections", "{not json");
  set("tarvik.builder.context_panels", "kept");
  std::filesystem::create_directories(support / "on_device_models" / "m1");
  put("../support/on_device_models/m1/weights.bin", "x");

  runCleanup();

  EXPECT_FALSE(vault->entry(LegacyAiDataCleanup::kProviderService));
  EXPECT_FALSE(std::filesystem::exists(support / "on_device_models"));
  EXPECT_FALSE(preferences->containsKey("tarvik.ai.base_url.openai"));
  EXPECT_FALSE(preferences->containsKey("tarvik.ai.saved_connections"));
  EXPECT_EQ(preferences->getString("tarvik.builder.context_panels"), "kept");
  EXPECT_TRUE(marked());

  // Once marked, later starts touch nothing.
  vault->put(providerKey("openai"), "sk-new");
  set("tarvik.ai.other", "v");
  runCleanup();
  EXPECT_EQ(vault->entry(LegacyAiDataCleanup::kProviderService), "sk-new");
  EXPECT_TRUE(preferences->containsKey("tarvik.ai.other"));
}

TEST_F(LegacyCleanupTest, OneFailedClearStillDeletesModelsButKeepsPreferencesAndMarker) {
  set("tarvik.ai.base_url.openai", "https://a.b");
  std::filesystem::create_directories(support / "on_device_models");
  vault->failNext("clear");

  runCleanup();

  EXPECT_FALSE(std::filesystem::exists(support / "on_device_models"));
  EXPECT_TRUE(preferences->containsKey("tarvik.ai.base_url.openai"));
  EXPECT_FALSE(marked());
  // Every other account was still tried.
  EXPECT_EQ(vault->operations("clear"), 12);

  runCleanup();
  EXPECT_TRUE(marked());
}

TEST_F(LegacyCleanupTest, AFailedModelsStepLeavesPreferencesAndMarker) {
  set("tarvik.ai.x", "v");
  LegacyAiDataCleanup cleanup(
      vault, []() -> awaitable<std::filesystem::path> { throw std::runtime_error("no support folder"); },
      [this]() -> awaitable<platform::PreferencesStore*> { co_return preferences.get(); });
  run(cleanup.run());
  EXPECT_TRUE(preferences->containsKey("tarvik.ai.x"));
  EXPECT_FALSE(marked());
}

// --- IDE-AI transport ------------------------------------------------------------------

TEST(DesktopIdeAiTransport, KindOfMapsCodesStatusesAndTransportErrors) {
  const std::vector<std::pair<std::exception_ptr, IdeAiFailureKind>> cases{
      {std::make_exception_ptr(CustomerIdeAiException("ai_credit_limit")), IdeAiFailureKind::creditLimit},
      {std::make_exception_ptr(CustomerIdeAiException("IDE_AI_REQUEST_REPLAYED")), IdeAiFailureKind::invalid},
      {std::make_exception_ptr(CustomerIdeAiException("IDE_AI_CANCELLED")), IdeAiFailureKind::failed},
      {std::make_exception_ptr(CustomerApiException(401)), IdeAiFailureKind::signedOut},
      {std::make_exception_ptr(CustomerApiException(403)), IdeAiFailureKind::signedOut},
      {std::make_exception_ptr(CustomerApiException(413)), IdeAiFailureKind::tooLarge},
      {std::make_exception_ptr(CustomerApiException(429)), IdeAiFailureKind::rateLimited},
      {std::make_exception_ptr(CustomerApiException(500)), IdeAiFailureKind::failed},
      {std::make_exception_ptr(platform::HttpTimeoutError("slow")), IdeAiFailureKind::timeout},
      {std::make_exception_ptr(boost::system::system_error(boost::asio::error::connection_refused)),
       IdeAiFailureKind::offline},
      {std::make_exception_ptr(platform::HttpAbortedError("aborted")), IdeAiFailureKind::offline},
      {std::make_exception_ptr(CustomerOfflineException()), IdeAiFailureKind::offline},
      {std::make_exception_ptr(std::runtime_error("other")), IdeAiFailureKind::failed},
      {std::make_exception_ptr(42), IdeAiFailureKind::failed},
  };
  for (const auto& [error, want] : cases) {
    EXPECT_EQ(DesktopIdeAiTransport::kindOf(error), want) << platform::enumValueName(want);
  }
}

class ScriptedAiClient final : public UnconfiguredCustomerService {
 public:
  awaitable<Json> ideAiTurn(std::string requestKey, Json request, platform::CancelSignal cancel) override {
    seenKey = requestKey;
    if (cancel.isCancelled()) throw CustomerIdeAiException("IDE_AI_CANCELLED");
    if (failure) std::rethrow_exception(failure);
    co_return Json{{"echo", request}};
  }
  std::string seenKey;
  std::exception_ptr failure;
};

TEST(DesktopIdeAiTransport, TurnsPassRepliesThroughAndTurnEveryFailureIntoAnIdeAiFailure) {
  platform::EventLoop loop;
  ScriptedAiClient client;
  DesktopIdeAiTransport transport(client);
  const auto reply = loop.runUntilComplete(transport.turn(platform::CancelSignal(), Json{{"q", 1}}, "k1"));
  EXPECT_EQ(reply, (Json{{"echo", {{"q", 1}}}}));
  EXPECT_EQ(client.seenKey, "k1");

  platform::CancelSignal cancelled;
  cancelled.cancel();
  client.failure = std::make_exception_ptr(CustomerApiException(429));
  for (auto [signal, want] : {std::pair{cancelled, IdeAiFailureKind::failed},
                              std::pair{platform::CancelSignal(), IdeAiFailureKind::rateLimited}}) {
    try {
      loop.runUntilComplete(transport.turn(signal, Json::object(), "k2"));
      ADD_FAILURE() << "turn succeeded";
    } catch (const IdeAiFailure& failure) {
      EXPECT_EQ(failure.kind(), want);
    }
  }
}

// --- export savers ---------------------------------------------------------------------

class ScriptedSaveDialog final : public SaveFileDialog {
 public:
  awaitable<std::optional<std::filesystem::path>> chooseSavePath(SaveDialogRequest request) override {
    requests.push_back(std::move(request));
    co_return answer;
  }
  std::optional<std::filesystem::path> answer;
  std::vector<SaveDialogRequest> requests;
};

class ExportSaverTest : public testing::TempWorkspace {
 protected:
  ScriptedSaveDialog dialog;
};

TEST_F(ExportSaverTest, CancellingSavesNothingAndNeverBuildsTheContent) {
  int built = 0;
  EXPECT_FALSE(run(saveDesktopUsageCsv(dialog, "usage.csv", [&]() -> std::optional<std::string> {
    ++built;
    return "a,b\n";
  })));
  EXPECT_FALSE(run(saveDesktopOperationalLogJson(dialog, "logs.json", [&]() -> awaitable<std::optional<std::string>> {
    ++built;
    co_return "{}";
  })));
  EXPECT_EQ(run(saveDesktopAccountExport(dialog, "{}")), std::nullopt);
  EXPECT_EQ(built, 0);
  ASSERT_EQ(dialog.requests.size(), 3u);
  EXPECT_EQ(dialog.requests[0], (SaveDialogRequest{"usage.csv", "CSV", {"csv"}, "text/csv"}));
  EXPECT_EQ(dialog.requests[1], (SaveDialogRequest{"logs.json", "JSON", {"json"}, "application/json"}));
  EXPECT_EQ(dialog.requests[2], (SaveDialogRequest{"tarvik-account.json", "JSON", {"json"}, "application/json"}));
}

TEST_F(ExportSaverTest, ChosenFilesAreReplacedAndAnEmptyBuilderWritesNothing) {
  put("out dir/usage.csv", "old");
  dialog.answer = root / "out dir" / "usage.csv";
  EXPECT_FALSE(run(saveDesktopUsageCsv(dialog, "usage.csv", [] { return std::optional<std::string>(); })));
  EXPECT_EQ(get("out dir/usage.csv"), "old");
  EXPECT_TRUE(run(saveDesktopUsageCsv(dialog, "usage.csv", [] { return std::optional<std::string>("날짜,토큰\n"); })));
  EXPECT_EQ(get("out dir/usage.csv"), "날짜,토큰\n");

  dialog.answer = root / "out dir" / "tarvik-account.json";
  EXPECT_EQ(run(saveDesktopAccountExport(dialog, "{\"a\":1}")), "file://" + root.string() + "/out%20dir/tarvik-account.json");
  EXPECT_EQ(get("out dir/tarvik-account.json"), "{\"a\":1}");

  dialog.answer = root / "logs.json";
  EXPECT_TRUE(run(saveDesktopOperationalLogJson(
      dialog, "logs.json", []() -> awaitable<std::optional<std::string>> { co_return "[]"; })));
  EXPECT_EQ(get("logs.json"), "[]");
}

// --- launcher and contracts ------------------------------------------------------------

TEST(DesktopBindings, RegistryHoldsTheLauncherVaultAndEditorSinks) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  auto launcher = createDesktopLauncher(loop.executor(), clock);
  auto vault = std::make_shared<InMemoryCredentialVault>();
  const auto registry = registerContracts(launcher, vault);
  EXPECT_EQ(&registry->get<ProcessLauncher>(), launcher.get());
  EXPECT_EQ(&registry->get<CredentialVault>(), vault.get());
  EXPECT_NE(dynamic_cast<TarvikDiagnosticsSink*>(&registry->get<DiagnosticsSink>()), nullptr);
  registry->get<SemanticTokenSink>();
  // The login-shell probe was started by the factory; let it finish before the loop goes.
  loop.runUntilComplete(launcher->adoptLoginShellPath());
}

}  // namespace
}  // namespace tarvik
