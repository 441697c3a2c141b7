#include "app/projects/operational_log_configuration.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const OperationalLogConnection kProduction("arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/prod", "default",
                                           "ap-northeast-2");

class LogConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    dir = fs::temp_directory_path() / ("tarvik-logconf-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::optional<OperationalLogFailureKind> kindOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const OperationalLogFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }
  void put(const std::string& text) {
    fs::create_directories(dir / ".tarvik/editor");
    std::ofstream(dir / OperationalLogConfigurationStore::kRelativePath, std::ios::binary) << text;
  }
  std::string fileText() {
    std::ifstream in(dir / OperationalLogConfigurationStore::kRelativePath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static OperationalLogConfigurationStore::Verify pass() {
    return []() -> awaitable<void> { co_return; };
  }

  platform::EventLoop loop;
  fs::path dir;
};

TEST_F(LogConfigurationTest, SaveCreatesLoadReadsAndAChangedFileRefuses) {
  OperationalLogConfigurationStore store(dir);
  EXPECT_EQ(store.revision(), std::nullopt);
  EXPECT_FALSE(run(store.load()).has_value());
  const OperationalLogConfiguration only({{DeploymentEnvironment::production, kProduction}});
  run(store.save(only, pass(), std::nullopt));
  EXPECT_EQ(fileText(), R"({"schema":1,"environments":{"production":{"profile":"default","region":"ap-northeast-2",)"
                        R"("logGroupArn":"arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/prod"}}})");
  const auto revision = store.revision();
  auto loaded = run(store.load());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->connectionFor(DeploymentEnvironment::production), kProduction);

  auto text = fileText();
  text[text.size() - 3] = 'x';
  put(text);
  EXPECT_EQ(kindOf([&] { run(store.save(only, pass(), revision)); }), OperationalLogFailureKind::changed);
  EXPECT_EQ(fileText(), text);
}

TEST_F(LogConfigurationTest, SavesOfOneRootRunInOrderAndGoOnAfterAFailure) {
  OperationalLogConfigurationStore store(dir);
  const OperationalLogConfiguration only({{DeploymentEnvironment::production, kProduction}});
  std::vector<std::string> order;
  std::optional<OperationalLogFailureKind> first;
  bool secondDone = false;
  OperationalLogConfigurationStore::Verify verify1 = [&]() -> awaitable<void> {
    order.push_back("verify 1");
    co_return;
  };
  OperationalLogConfigurationStore::Verify verify2 = [&]() -> awaitable<void> {
    order.push_back("verify 2");
    co_return;
  };
  auto firstSave = [&]() -> awaitable<void> {
    try {
      std::optional<std::string> stale = std::string(64, '0');
      co_await store.save(only, verify1, stale);
    } catch (const OperationalLogFailure& failure) {
      first = failure.kind();
    }
  };
  auto secondSave = [&]() -> awaitable<void> {
    std::optional<std::string> none;
    co_await store.save(only, verify2, none);
    secondDone = true;
  };
  loop.spawn(firstSave());
  loop.spawn(secondSave());
  while (!secondDone) loop.poll();
  EXPECT_EQ(first, OperationalLogFailureKind::changed);
  EXPECT_EQ(order, (std::vector<std::string>{"verify 1", "verify 2"}));
  EXPECT_TRUE(fs::exists(dir / OperationalLogConfigurationStore::kRelativePath));
}

TEST_F(LogConfigurationTest, BadFilesAndPaths) {
  OperationalLogConfigurationStore store(dir);
  for (const std::string& text : {std::string(R"({"schema":1,"environments":{}})"),
                                  std::string(R"({"schema":2,"environments":{"staging":{}}})"),
                                  std::string(R"({"schema":1,"environments":{"qa":{"profile":"p"}}})"),
                                  std::string("not json")}) {
    put(text);
    EXPECT_EQ(kindOf([&] { run(store.load()); }), OperationalLogFailureKind::invalid) << text;
  }
  const OperationalLogConfiguration only({{DeploymentEnvironment::production, kProduction}});
  std::string padded = only.toJson().dump();
  padded.append(32768 - padded.size(), ' ');
  put(padded);
  EXPECT_TRUE(run(store.load()).has_value());
  put(padded + " ");
  EXPECT_EQ(kindOf([&] { store.revision(); }), OperationalLogFailureKind::invalid);

  fs::remove_all(dir / ".tarvik");
  std::ofstream(dir / ".tarvik") << "x";
  EXPECT_EQ(kindOf([&] { run(store.load()); }), OperationalLogFailureKind::invalid);
  EXPECT_EQ(kindOf([] { OperationalLogConfiguration(OperationalLogConfiguration::Entries{}); }),
            OperationalLogFailureKind::invalid);
}

}  // namespace
}  // namespace tarvik
