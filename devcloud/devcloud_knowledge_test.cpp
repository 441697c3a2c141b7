#include "devcloud/devcloud_knowledge.hpp"

#include "app/knowledge/publication/knowledge_publication.hpp"
#include "devcloud/devcloud_ide_members.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string kProject = "project_identity-0001";

/// The knowledge endpoint over an in-memory store and a hand-moved clock.
class IdeKnowledgeEndpoint : public ::testing::Test {
 protected:
  std::pair<int, Json> call(const Account& account, const std::string& method, Json body) {
    if (!body.contains("workspaceKey")) body["workspaceKey"] = team;
    if (!body.contains("projectKey")) body["projectKey"] = kProject;
    auto reply = knowledge.handle(method, account, body);
    if (!reply) return {0, Json()};
    const auto text = reply->body.view();
    return {reply->status, Json::parse(text.begin(), text.end())};
  }
  /// The reply of a call that must succeed, read as the desktop client reads it.
  Json ok(const std::string& method, Json body) {
    auto [status, reply] = call(owner, method, std::move(body));
    EXPECT_EQ(status, 200) << reply.dump();
    EXPECT_NO_THROW(KnowledgePublicationState::fromJson(reply)) << reply.dump();
    return reply;
  }
  static Json documents(std::vector<std::pair<std::string, std::string>> idAndContent) {
    Json list = Json::array();
    for (auto& [id, content] : idAndContent) list.push_back({{"id", id}, {"title", "제목 " + id}, {"content", content}});
    return list;
  }
  Json prepareBody(std::int64_t version, const std::string& requestKey, Json docs) {
    return Json{{"projectName", "동네 빵집"}, {"documents", std::move(docs)}, {"expectedVersion", version},
                {"requestKey", requestKey}};
  }

  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 9h;
  WallClock clock = [this] { return now; };
  DevCloudStore store{":memory:", clock, 600s, 3600s};
  DevCloudIdeWorkspaces workspaces{store.database(), clock};
  DevCloudIdeMembers members{store.database(), clock, nullptr};
  DevCloudKnowledge knowledge{store.database(), clock, [] { return std::string("http://127.0.0.1:8082/"); }};
  Account owner = store.findOrCreateAccount("owner@example.com");
  std::string team = workspaces.seedWorkspace("팀", owner.id);
  const std::string requestKey = std::string(48, '1');
};

TEST_F(IdeKnowledgeEndpoint, RefusesMalformedForeignAndStaleRequests) {
  const auto customer = store.findOrCreateAccount("customer@example.com");
  const auto blocked = store.findOrCreateAccount("blocked@example.com");
  workspaces.seedMembership(team, customer.id, "customer");
  workspaces.seedMembership(team, blocked.id, "admin");
  members.setBlocked(team, blocked.id, true);
  const auto stranger = store.findOrCreateAccount("stranger@example.com");
  const auto foreign = workspaces.seedWorkspace("남의 팀", stranger.id);
  Json tooMany = Json::array();
  for (int i = 0; i < 513; ++i) tooMany.push_back({{"id", std::to_string(i) + ".md"}, {"title", "t"}, {"content", "c"}});
  const struct {
    const Account* account;
    const char* method;
    Json body;
    int status;
    const char* code;
  } refusals[] = {
      {&owner, "state", {{"workspaceKey", "x' OR 1=1 --"}}, 400, "invalid_request"},
      {&owner, "state", {{"projectKey", "short"}}, 400, "invalid_request"},
      {&owner, "state", {{"projectKey", "../../" + kProject}}, 400, "invalid_request"},
      {&owner, "state", {{"workspaceKey", foreign}}, 403, "workspace_forbidden"},
      {&customer, "state", Json::object(), 403, "workspace_forbidden"},
      {&blocked, "state", Json::object(), 403, "workspace_forbidden"},
      {&owner, "revoke", Json::object(), 400, "invalid_request"},
      {&owner, "revoke", {{"expectedVersion", 1.5}}, 400, "invalid_request"},
      {&owner, "revoke", {{"expectedVersion", 3}}, 409, "knowledge_conflict"},
      {&owner, "prepare", prepareBody(0, "k", documents({{"a.md", "x"}})), 400, "invalid_request"},
      {&owner, "prepare", prepareBody(1, requestKey, documents({{"a.md", "x"}})), 409, "knowledge_conflict"},
      {&owner, "prepare", prepareBody(0, requestKey, documents({{"../a.md", "x"}})), 400, "knowledge_invalid_document"},
      {&owner, "prepare", prepareBody(0, requestKey, documents({{"/etc/a.md", "x"}})), 400,
       "knowledge_invalid_document"},
      {&owner, "prepare", prepareBody(0, requestKey, documents({{"a.txt", "x"}})), 400, "knowledge_invalid_document"},
      {&owner, "prepare", prepareBody(0, requestKey, documents({{"a.md", "x"}, {"a.md", "y"}})), 400,
       "knowledge_invalid_document"},
      {&owner, "prepare", prepareBody(0, requestKey, documents({{"a.md", " \n"}})), 400, "knowledge_empty_document"},
      {&owner, "prepare", prepareBody(0, requestKey, Json::array()), 400, "knowledge_invalid_document"},
      {&owner, "prepare", prepareBody(0, requestKey, tooMany), 400, "knowledge_invalid_document"},
      {&owner, "publish", {{"expectedVersion", 0}, {"draftKey", std::string(48, 'e')}}, 409,
       "knowledge_draft_expired"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(std::string(r.method) + " " + r.body.dump().substr(0, 120));
    auto [status, reply] = call(*r.account, r.method, r.body);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(reply["data"]["code"], r.code);
  }
  EXPECT_EQ(call(owner, "delete", Json::object()).first, 0);
  EXPECT_EQ(ok("state", Json::object())["version"], 0) << "nothing refused changed the state";
}

TEST_F(IdeKnowledgeEndpoint, PrepareMasksPublishMakesPublicAndRevokeTakesItBack) {
  const auto fresh = ok("state", Json::object());
  EXPECT_TRUE(fresh["publicUrl"].is_null() && fresh["draft"].is_null());

  const auto body = prepareBody(0, requestKey, documents({{"docs/a.md", "키는 sk-abcdefghijklmnopqrstu 이에요"},
                                                         {"docs/b.md", "그냥 글"}}));
  const auto drafted = ok("prepare", body);
  EXPECT_EQ(drafted["version"], 1);
  EXPECT_EQ(drafted["draft"]["redactions"], 1);
  EXPECT_EQ(drafted["draft"]["documents"][0]["content"], "키는 [masked] 이에요");
  EXPECT_EQ(drafted["draft"]["documents"][1]["id"], "docs/b.md");
  EXPECT_EQ(ok("prepare", body).dump(), drafted.dump()) << "a retried preparation answers what it made";

  const auto published = ok("publish", {{"expectedVersion", 1}, {"draftKey", drafted["draftKey"]}});
  EXPECT_EQ(published["version"], 2);
  EXPECT_TRUE(published["draft"].is_null());
  EXPECT_FALSE(published["published"]["documents"][0].contains("id"));
  const auto url = published["publicUrl"].get<std::string>();
  ASSERT_EQ(url.rfind("http://127.0.0.1:8082/desktop/knowledge/", 0), 0u);
  const auto publicId = url.substr(url.rfind('/') + 1);
  ASSERT_TRUE(knowledge.publishedSnapshot(publicId));
  EXPECT_EQ((*knowledge.publishedSnapshot(publicId))["projectName"], "동네 빵집");
  EXPECT_EQ(call(owner, "publish", {{"expectedVersion", 2}, {"draftKey", drafted["draftKey"]}}).second["data"]["code"],
            "knowledge_draft_expired") << "a draft publishes once";

  const auto revoked = ok("revoke", {{"expectedVersion", 2}});
  EXPECT_EQ(revoked["version"], 3);
  EXPECT_TRUE(revoked["publicUrl"].is_null() && revoked["published"].is_null());
  EXPECT_FALSE(knowledge.publishedSnapshot(publicId));
}

TEST_F(IdeKnowledgeEndpoint, ADraftExpiresAndStatesAreKeptApart) {
  const auto drafted = ok("prepare", prepareBody(0, requestKey, documents({{"a.md", "글"}})));
  now += DevCloudKnowledge::kDraftLifetime;
  EXPECT_TRUE(ok("state", Json::object())["draft"].is_null());
  EXPECT_EQ(call(owner, "publish", {{"expectedVersion", 1}, {"draftKey", drafted["draftKey"]}}).second["data"]["code"],
            "knowledge_draft_expired");

  const auto second = workspaces.seedWorkspace("둘째 팀", owner.id);
  EXPECT_EQ(ok("state", {{"workspaceKey", second}})["version"], 0);
  EXPECT_EQ(ok("state", {{"projectKey", "another_project_0001"}})["version"], 0);
  const auto colleague = store.findOrCreateAccount("colleague@example.com");
  workspaces.seedMembership(team, colleague.id, "admin");
  auto [status, theirs] = call(colleague, "state", Json::object());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(theirs["userId"], colleague.id);
  EXPECT_EQ(theirs["version"], 0);
}

}  // namespace
}  // namespace tarvik::devcloud
