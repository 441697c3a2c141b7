#include "devcloud/devcloud_update_feed.hpp"

#include "devcloud/devcloud_server.hpp"
#include "devcloud/devcloud_update_feed_key.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tarvik::devcloud {
namespace {

namespace fs = std::filesystem;

class DevCloudFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    auto name = (fs::temp_directory_path() / "tarvik-devcloud-feed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder = name;
    keyPath = folder / "release-signing.key";
    DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.updateFeedDirectory = (folder / "updates").string();
    options.releaseKeyPath = keyPath.string();
    server = std::make_unique<DevCloudServer>(loop.executor(), options);
    server->start();
    fs::create_directories(folder / "release");
    std::ofstream(folder / "release" / "readme.txt") << "Tarvik";
  }
  void TearDown() override {
    server->close();
    loop.runUntilComplete(server->drained());
    fs::remove_all(folder);
  }

  ReleaseToPublish release(std::string version) {
    ReleaseToPublish r;
    r.folder = folder / "release";
    r.version = std::move(version);
    return r;
  }

  int statusOf(const std::string& method, const std::string& path) {
    platform::HttpRequest request;
    request.method = method;
    request.url = server->apiBase() + path;
    return loop.runUntilComplete(client.send(std::move(request))).status;
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient client{loop.executor(), clock};
  fs::path folder;
  fs::path keyPath;
  std::unique_ptr<DevCloudServer> server;
};

TEST_F(DevCloudFeed, ReleaseKeyIsMadeOnceKeptPrivateAndRefusedWhenExposed) {
  const auto published = server->updateFeed().publish(release("1.0.0"));
  struct stat info {};
  ASSERT_EQ(::stat(keyPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 32);

  const auto again = ReleaseSigningKey::loadOrCreate(keyPath);
  EXPECT_EQ(again.keyId(), published.keyId);
  EXPECT_EQ(again.publicKey(), published.publicKey);
  EXPECT_EQ(server->updateFeed().publicKey(), std::make_pair(published.keyId, published.publicKey));

  ::chmod(keyPath.c_str(), 0644);
  EXPECT_THROW(ReleaseSigningKey::loadOrCreate(keyPath), platform::FormatError);
  ::chmod(keyPath.c_str(), 0600);
  fs::create_symlink(keyPath, folder / "linked.key");
  EXPECT_THROW(ReleaseSigningKey::loadOrCreate(folder / "linked.key"), platform::FormatError);
}

TEST_F(DevCloudFeed, RefusedPublishLeavesTheFeedAsItWas) {
  server->updateFeed().publish(release("1.0.0"));
  const auto indexPath = folder / "updates" / "app-archive.json";
  const auto before = platform::readFileBytes(indexPath);

  struct Case {
    const char* refusal;
    std::function<void(ReleaseToPublish&)> change;
  };
  const std::vector<Case> cases{
      {"is published already", [](ReleaseToPublish&) {}},
      {"Could not parse \"1.1\"", [](ReleaseToPublish& r) { r.version = "1.1"; }},
      {"Could not parse \"../1.1.0\"", [](ReleaseToPublish& r) { r.version = "../1.1.0"; }},
      {"(buildNumber)", [](ReleaseToPublish& r) { r.version = "1.1.0"; r.buildNumber = -1; }},
      {"(platform)", [](ReleaseToPublish& r) { r.version = "1.1.0"; r.platform = "../linux"; }},
      {"(channel)", [](ReleaseToPublish& r) { r.version = "1.1.0"; r.channel = "Stable"; }},
      {"(rolloutPercentage)", [](ReleaseToPublish& r) { r.version = "1.1.0"; r.rolloutPercentage = 101; }},
      {"only folders and regular files",
       [this](ReleaseToPublish& r) {
         r.version = "1.1.0";
         fs::create_symlink("/etc/passwd", folder / "linked" / "passwd");
         r.folder = folder / "linked";
       }},
      {"holds nothing to publish", [this](ReleaseToPublish& r) { r.version = "1.1.0"; r.folder = folder / "empty"; }},
  };
  fs::create_directories(folder / "linked");
  fs::create_directories(folder / "empty");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    auto r = release("1.0.0");
    c.change(r);
    std::string refusal;
    try {
      server->updateFeed().publish(r);
    } catch (const std::exception& error) {
      refusal = platform::errorText(error);
    }
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_EQ(platform::readFileBytes(indexPath), before);
  }
  EXPECT_FALSE(fs::exists(folder / "updates" / "releases" / "linux" / "stable" / "1.1.0"));
}

TEST_F(DevCloudFeed, ServesOnlyPublishedFiles) {
  const auto published = server->updateFeed().publish(release("1.0.0"));
  const std::string base = "updates/releases/linux/stable/1.0.0/";
  std::ofstream(folder / base.substr(0, base.size() - 1) / ".hidden") << "x";
  std::ofstream(folder / "updates" / "notes.json") << "{}";
  for (const auto& [path, status] : std::vector<std::pair<std::string, int>>{
           {"updates/app-archive.json", 200},
           {base + "release.json", 200},
           {base + "tarvik-1.0.0-linux.zip", 200},
           {"updates/releases/linux/stable/1.0.0", 404},
           {"updates/notes.json", 404},
           {"updates/../release-signing.key", 404},
           {"updates/%2e%2e/release-signing.key", 404},
           {"updates/releases/linux/stable/..%2f..%2f..%2f..%2frelease-signing.key/x", 404},
           {"updates/releases/linux/stable/1.0.0/.hidden", 404},
       }) {
    EXPECT_EQ(statusOf("GET", path), status) << path;
  }
  EXPECT_EQ(server->apiBase() + "updates/app-archive.json", published.feedUrl);
  EXPECT_EQ(statusOf("POST", "updates/app-archive.json"), 405);
  // The key stays in the data folder, outside what is served.
  EXPECT_FALSE(server->updateFeed().publishedFile("../release-signing.key"));
}

// The operator's command: publishes, prints what the client's configuration needs and
// goes on serving the feed.
TEST_F(DevCloudFeed, PublishCommandPrintsTheFeedAndTheReleaseKey) {
  const auto data = folder / "data";
  const std::string dataArg = data.string();
  const std::string releaseArg = (folder / "release").string();
  const char* argv[] = {TARVIK_DEVCLOUD_EXECUTABLE, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                        dataArg.c_str(), "--publish-release", releaseArg.c_str(), "--release-version", "1.2.0", "--release-build",
                        "12", nullptr};
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  struct Stopper {
    pid_t pid;
    int status = -1;
    void stop() {
      if (pid <= 0) return;
      ::kill(pid, SIGTERM);
      ::waitpid(std::exchange(pid, 0), &status, 0);
    }
    ~Stopper() { stop(); }
  } devcloud{pid};
  FILE* stream = ::fdopen(out[0], "r");
  std::vector<std::string> lines;
  char line[512] = {};
  while (lines.size() < 4 && std::fgets(line, sizeof line, stream) != nullptr) lines.emplace_back(line);
  ASSERT_EQ(lines.size(), 4u);
  const auto wordsOf = [](const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = std::min(text.find_first_of(" \n", start), text.size());
      if (end > start) words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return words;
  };
  const auto started = wordsOf(lines[0]);
  ASSERT_EQ(started.size(), 11u) << lines[0];
  EXPECT_EQ(started[7] + " " + started[9], "feed authority");
  EXPECT_TRUE(started[8].starts_with("https://127.0.0.1:")) << started[8];
  const auto published = wordsOf(lines[1]);
  const auto feed = wordsOf(lines[2]);
  const auto key = wordsOf(lines[3]);
  ASSERT_EQ(published.size(), 5u);
  EXPECT_EQ(published[2], "1.2.0");
  ASSERT_EQ(feed.size(), 4u);
  ASSERT_EQ(key.size(), 5u);
  EXPECT_EQ(key[1] + " " + key[2], "release key");
  EXPECT_TRUE(feed[3].starts_with(started[8])) << feed[3];

  // The feed is served over HTTPS by a certificate of the authority the program wrote out.
  platform::HttpClient trusting(loop.executor(), clock,
                                {.useSystemTrust = false,
                                 .extraCertificateAuthorities = platform::readFileBytes(started[10])});
  platform::HttpRequest request;
  request.method = "GET";
  request.url = feed[3];
  const auto reply = loop.runUntilComplete(trusting.send(std::move(request)));
  EXPECT_EQ(reply.status, 200);
  const auto index = nlohmann::ordered_json::parse(reply.body.copyOut());
  EXPECT_EQ(index["signature"]["publicKeyId"], key[3]);
  EXPECT_EQ(index["items"][0]["release"], published[4]);
  const auto stored = ReleaseSigningKey::loadOrCreate(data / "release-signing.key");
  EXPECT_EQ(stored.publicKey(), key[4]);

  devcloud.stop();
  EXPECT_TRUE(WIFEXITED(devcloud.status) && WEXITSTATUS(devcloud.status) == 0);
  std::fclose(stream);
}

}  // namespace
}  // namespace tarvik::devcloud
