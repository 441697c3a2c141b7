#include "app/projects/deployment_configuration.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::optional<DeploymentFailureKind> failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const DeploymentFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

const DeploymentConnection kConnection("acme/shop", "deploy.yml", "main");

TEST(ApplicationUrl, CheckTable) {
  for (auto [url, accepted] : {std::pair{"https://shop.example.com", true},
                               {"https://shop.example.com:443/app", true},
                               {"https://shop.example.com:8443", false},
                               {"https://shop.example.com/?a=1", false},
                               {"https://user@shop.example.com", false},
                               {"http://shop.example.com", false},
                               {"https://203.0.113.9", false},
                               {"https://[2001:db8::1]", false},
                               {"https://localhost", false},
                               {"https://app.localhost", false},
                               {"https://printer.local", false},
                               {"https://svc.internal", false},
                               {"https://shop.example.com/#top", false},
                               {"not a url", false}}) {
    EXPECT_EQ(!failureOf([&] { validateApplicationUrl(url); }).has_value(), accepted) << url;
  }
}

TEST(DeploymentConfigurationValue, FixedOrderAndRefusals) {
  const DeploymentConfiguration a({{DeploymentEnvironment::production, "https://shop.example.com"},
                                   {DeploymentEnvironment::development, "https://dev.shop.example.com"}},
                                  kConnection);
  const DeploymentConfiguration b({{DeploymentEnvironment::development, "https://dev.shop.example.com"},
                                   {DeploymentEnvironment::production, "https://shop.example.com"}},
                                  kConnection);
  EXPECT_EQ(a.fingerprint(), b.fingerprint());
  EXPECT_EQ(a.fingerprint(),
            R"({"schema":1,"repository":"acme/shop","workflowFile":"deploy.yml","workflowRef":"main",)"
            R"("applicationUrls":{"development":"https://dev.shop.example.com","production":"https://shop.example.com"}})");
  EXPECT_EQ(DeploymentConfiguration::fromJson(a.toJson()).fingerprint(), a.fingerprint());

  for (auto change : std::vector<std::function<void(Json&)>>{
           [](Json& j) { j["schema"] = 2; },
           [](Json& j) { j["schema"] = "1"; },
           [](Json& j) { j["applicationUrls"]["qa"] = "https://qa.example.com"; },
           [](Json& j) { j["applicationUrls"]["staging"] = "http://staging.example.com"; },
           [](Json& j) { j["applicationUrls"]["staging"] = "https://staging.example.com?x"; },
           [](Json& j) { j["applicationUrls"] = Json::object(); },
           [](Json& j) { j.erase("workflowRef"); },
       }) {
    auto json = a.toJson();
    change(json);
    EXPECT_EQ(failureOf([&] { DeploymentConfiguration::fromJson(json); }), DeploymentFailureKind::invalid)
        << json.dump();
  }
}

class ConfigurationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL loads its configuration once, on the thread that first hashes; there, not on
    // a pool thread, it is freed at exit.
    platform::sha256("");
    dir = fs::temp_directory_path() / ("tarvik-connection-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void writeFile(const std::string& bytes) {
    fs::create_directories(dir / ".tarvik" / "editor");
    std::ofstream(dir / DeploymentConfigurationStore::kRelativePath, std::ios::binary) << bytes;
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  DeploymentConfiguration configuration(const char* url = "https://shop.example.com") {
    return DeploymentConfiguration({{DeploymentEnvironment::staging, url}}, kConnection);
  }

  platform::EventLoop loop;
  fs::path dir;
};

TEST_F(ConfigurationStoreTest, FirstWriteCreatesTheFileAndLaterWritesNeedTheNewRevision) {
  DeploymentConfigurationStore store(dir);
  EXPECT_EQ(run(store.load()), std::nullopt);
  EXPECT_EQ(store.revision(), std::nullopt);
  run(store.repair(configuration(), std::nullopt));
  auto loaded = run(store.load());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->fingerprint(), configuration().fingerprint());
  const auto revision = store.revision();
  ASSERT_TRUE(revision);
  EXPECT_EQ(revision->size(), 64u);

  EXPECT_EQ(failureOf([&] { run(store.repair(configuration("https://b.example.com"), std::nullopt)); }),
            DeploymentFailureKind::invalid);
  run(store.repair(configuration("https://b.example.com"), revision));
  EXPECT_NE(store.revision(), revision);
  EXPECT_EQ(run(store.load())->applicationUrl(DeploymentEnvironment::staging), "https://b.example.com");
}

TEST_F(ConfigurationStoreTest, SizeLimitAndBadContent) {
  DeploymentConfigurationStore store(dir);
  auto padded = [&](std::size_t size) {
    std::string text = configuration().fingerprint();
    text.append(size - text.size(), ' ');
    return text;
  };
  writeFile(padded(32768));
  EXPECT_TRUE(run(store.load()).has_value());
  EXPECT_TRUE(store.revision().has_value());
  writeFile(padded(32769));
  EXPECT_EQ(failureOf([&] { run(store.load()); }), DeploymentFailureKind::invalid);
  EXPECT_EQ(failureOf([&] { store.revision(); }), DeploymentFailureKind::invalid);
  for (const char* text : {"{", "[]", "\xff\xfe"}) {
    writeFile(text);
    EXPECT_EQ(failureOf([&] { run(store.load()); }), DeploymentFailureKind::invalid) << text;
  }
}

TEST_F(ConfigurationStoreTest, LinksAndMissingFolders) {
  const auto elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "deployment-connection.json") << configuration().fingerprint();
  fs::create_directories(dir / "app" / ".tarvik");
  fs::create_directory_symlink(elsewhere, dir / "app" / ".tarvik" / "editor");
  DeploymentConfigurationStore linked(dir / "app");
  EXPECT_EQ(failureOf([&] { run(linked.load()); }), DeploymentFailureKind::invalid);
  EXPECT_EQ(failureOf([&] { linked.revision(); }), DeploymentFailureKind::invalid);

  fs::create_directories(dir / "flat");
  std::ofstream(dir / "flat" / ".tarvik") << "x";
  EXPECT_EQ(failureOf([&] { DeploymentConfigurationStore(dir / "flat").revision(); }), DeploymentFailureKind::invalid);

  DeploymentConfigurationStore gone(dir / "gone");
  EXPECT_EQ(failureOf([&] { run(gone.load()); }), DeploymentFailureKind::notFound);
}

}  // namespace
}  // namespace tarvik
