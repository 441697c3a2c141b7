// The knowledge port against devcloud on loopback, through the real cloud client.

#include "app/shell/knowledge_publication_port.hpp"

#include "app/cloud/cloud_test_support.hpp"
#include "app/projects/project_registry.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace tarvik::knowledge_loopback_test {

class LoopbackRegistryStorage final : public ProjectRegistryStorage {
 public:
  awaitable<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  awaitable<bool> write(std::string key, std::string text) override {
    values[key] = std::move(text);
    co_return true;
  }
  std::map<std::string, std::string> values;
};

class KnowledgeOverLoopback : public testing::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    cloud->ensureAdmin("admin@example.com");
    client = &newClient();
    signInByMail(*client, "admin@example.com");
    userId = client->authenticatedUserId().value_or("");
    workspaceId = cloud->ideWorkspaces().ensureAdminWorkspace(*cloud->store().account(userId));
    folder = (directory / "bakery").string();
    std::filesystem::create_directories(folder);
    registry = run(ProjectRegistry::load(std::string(64, 'c'), std::make_shared<LoopbackRegistryStorage>(),
                                         [](std::string) -> awaitable<std::optional<std::string>> {
                                           co_return std::nullopt;
                                         }));
    run(registry->add(folder, ProjectSource::local));
  }
  void TearDown() override {
    registry->dispose();
    CloudFixture::TearDown();
  }

  std::shared_ptr<WorkspaceKnowledgePort> port(std::string workspace) {
    return WorkspaceKnowledgePort::create({.cloud = client,
                                           .registry = registry,
                                           .folderPath = folder,
                                           .userId = userId,
                                           .workspaceId = std::move(workspace),
                                           .workspaceActive = [] { return true; },
                                           .openExternal = [this](std::string uri) -> awaitable<bool> {
                                             opened.push_back(uri);
                                             co_return true;
                                           },
                                           .loopbackCloud = isLoopbackApiBase(client->apiBaseAddress())});
  }

  CustomerServerService* client = nullptr;
  std::string userId;
  std::string workspaceId;
  std::string folder;
  std::shared_ptr<ProjectRegistry> registry;
  std::vector<std::string> opened;
};

TEST_F(KnowledgeOverLoopback, PreparesPublishesOpensAndRevokes) {
  auto p = port(workspaceId);
  const auto fresh = run(p->load());
  EXPECT_EQ(fresh.version, 0);
  const std::vector<KnowledgePublicationDocument> documents{
      {.id = "docs/order.md", .title = "주문 안내", .content = "# 주문\n토큰 ghp_abcdefghijklmnopqrstuvwx 는 가려요"}};
  const auto drafted = run(p->prepare("동네 빵집", documents, fresh.version, std::string(48, '1')));
  ASSERT_TRUE(drafted.draft && drafted.draftKey);
  EXPECT_EQ(drafted.draft->redactions, 1);
  const auto published = run(p->publish(drafted.version, *drafted.draftKey));
  ASSERT_TRUE(published.publicUrl && published.published);
  EXPECT_TRUE(published.published->sameContent(*drafted.draft));

  EXPECT_TRUE(run(p->open(*published.publicUrl)));
  EXPECT_EQ(opened, std::vector<std::string>{*published.publicUrl});
  EXPECT_EQ(browse("GET", *published.publicUrl).status, 200);

  const auto revoked = run(p->revoke(published.version));
  EXPECT_FALSE(revoked.publicUrl);
  EXPECT_EQ(browse("GET", *published.publicUrl).status, 404);
}

TEST_F(KnowledgeOverLoopback, AWorkspaceTheUserDoesNotAdministerIsRefused) {
  const auto boss = cloud->store().findOrCreateAccount("boss@example.com");
  const auto team = cloud->ideWorkspaces().seedWorkspace("남의 팀", boss.id);
  cloud->ideWorkspaces().seedMembership(team, userId, "customer");
  EXPECT_ANY_THROW(run(port(team)->load()));
  EXPECT_EQ(run(port(workspaceId)->load()).version, 0);
}

}  // namespace tarvik::knowledge_loopback_test
