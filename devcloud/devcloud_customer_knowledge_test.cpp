#include "devcloud/devcloud_customer_knowledge.hpp"

#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_workspace.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

/// The knowledge endpoint over an in-memory store, with apps made by the workspace endpoint.
class CustomerKnowledgeEndpoint : public ::testing::Test {
 protected:
  std::pair<int, Json> call(const Account& who, const std::string& method, const Json& body) {
    auto reply = knowledge.handle(method, who, body);
    if (!reply) return {0, Json()};
    const auto text = reply->body.view();
    return {reply->status, Json::parse(text.begin(), text.end())};
  }
  Json ok(const Account& who, const std::string& method, const Json& body) {
    auto [status, reply] = call(who, method, body);
    EXPECT_EQ(status, 200) << method << ": " << reply.dump();
    return reply;
  }
  std::string refusal(const Account& who, const std::string& method, const Json& body) {
    auto [status, reply] = call(who, method, body);
    return std::to_string(status) + " " + reply["data"].value("code", std::string());
  }
  std::string newApp(const Account& who) {
    auto reply = workspace.handle("startFromBase", who, Json{{"requestKey", "k" + std::to_string(++keys)}});
    const auto text = reply->body.view();
    return Json::parse(text.begin(), text.end())["projects"].back()["id"].get<std::string>();
  }
  static Json documents(const Json& reply) { return Json::parse(reply["documents"].get<std::string>()); }
  static std::int64_t version(const Json& reply) { return std::stoll(reply["version"].get<std::string>()); }
  Json save(const Json& state, const std::string& id, const std::string& content) {
    return ok(mina, "save", {{"projectId", state["projectId"]}, {"documentId", id}, {"summary", "요약"}, {"content", content},
                             {"version", version(state)}, {"sourceRevisionId", state["sourceRevisionId"]}});
  }

  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 9h;
  WallClock clock = [this] { return now; };
  DevCloudStore store{":memory:", clock, 600s, 3600s};
  DevCloudIdeWorkspaces workspaces{store.database(), clock};
  DevCloudWorkspace workspace{store.database(), clock, nullptr, workspaces,
                              [] { return std::string("http://127.0.0.1:1/"); }};
  DevCloudCustomerKnowledge knowledge{store.database(), [] { return std::string("http://127.0.0.1:2/"); }};
  Account mina = store.findOrCreateAccount("mina@example.com");
  Account stranger = store.findOrCreateAccount("stranger@example.com");
  int keys = 0;
};

TEST_F(CustomerKnowledgeEndpoint, TheFirstLoadMakesFourEmptyDocumentsAsTexts) {
  const auto app = newApp(mina);
  const Json state = ok(mina, "load", {{"projectId", app}});
  EXPECT_EQ(state["projectId"], app);
  EXPECT_EQ(state["version"], "0");
  EXPECT_EQ(state["canWrite"], "true");
  EXPECT_EQ(state["publicUrl"], "");
  EXPECT_TRUE(state["sourceRevisionId"].get<std::string>().starts_with("r_"));
  std::vector<std::string> ids;
  for (const auto& d : documents(state)) {
    ids.push_back(d["id"]);
    EXPECT_EQ(d["content"], "");
    EXPECT_EQ(d["published"], false);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"overview", "usage", "rules", "staff"}));
  // Another account's app, or a bad body, reaches nothing.
  EXPECT_EQ(refusal(stranger, "load", {{"projectId", app}}), "404 project_not_found");
  EXPECT_EQ(refusal(mina, "load", Json::object()), "400 invalid_request");
  EXPECT_FALSE(knowledge.handle("delete", mina, {{"projectId", app}}));
}

TEST_F(CustomerKnowledgeEndpoint, SavesAndPublishesNameTheVersionAndTheRevision) {
  const auto app = newApp(mina);
  const Json first = ok(mina, "load", {{"projectId", app}});
  const Json saved = save(first, "overview", "우리 가게를 소개해요");
  EXPECT_EQ(version(saved), 1);
  EXPECT_EQ(documents(saved)[0]["content"], "우리 가게를 소개해요");

  // The version read before that save is stale now.
  Json stale{{"projectId", app}, {"documentId", "usage"}, {"summary", ""}, {"content", "x"},
             {"version", 0},     {"sourceRevisionId", first["sourceRevisionId"]}};
  EXPECT_EQ(refusal(mina, "save", stale), "409 knowledge_conflict");
  EXPECT_EQ(refusal(mina, "publish", {{"projectId", app}, {"documentIds", {"overview"}}, {"version", 0}}),
            "409 knowledge_conflict");
  // A version as text is not a version.
  stale["version"] = "1";
  EXPECT_EQ(refusal(mina, "save", stale), "400 invalid_request");

  Json body = stale;
  body["version"] = 1;
  body["sourceRevisionId"] = nullptr;
  EXPECT_EQ(refusal(mina, "save", body), "409 knowledge_revision_changed");
  body["sourceRevisionId"] = first["sourceRevisionId"];
  body["summary"] = std::string(161, 'a');
  EXPECT_EQ(refusal(mina, "save", body), "400 knowledge_invalid_document");
  // 160 Hangul syllables are 160 characters, not 480.
  std::string summary;
  for (int i = 0; i < 160; ++i) summary += "가";
  body["summary"] = summary;
  body["content"] = std::string(40'000, 'b');
  EXPECT_EQ(version(ok(mina, "save", body)), 2);

  // Empty documents and the staff guide are never published.
  EXPECT_EQ(refusal(mina, "publish", {{"projectId", app}, {"documentIds", {"overview", "rules"}}, {"version", 2}}),
            "409 knowledge_empty_document");
  EXPECT_EQ(refusal(mina, "publish", {{"projectId", app}, {"documentIds", {"staff"}}, {"version", 2}}), "400 invalid_request");
  EXPECT_EQ(refusal(mina, "publish", {{"projectId", app}, {"documentIds", {"usage", "usage"}}, {"version", 2}}),
            "400 invalid_request");

  const Json published = ok(mina, "publish", {{"projectId", app}, {"documentIds", {"usage", "overview"}}, {"version", 2}});
  EXPECT_EQ(version(published), 3);
  const std::string url = published["publicUrl"];
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:2/customer/knowledge/")) << url;
  const auto page = knowledge.publishedPage(url.substr(std::string("http://127.0.0.1:2/customer/knowledge/").size()));
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)["documents"].size(), 2u);
  // In document order, whatever order they were chosen in.
  EXPECT_EQ((*page)["documents"][0]["content"], "우리 가게를 소개해요");
  EXPECT_EQ(documents(published)[1]["published"], true);

  // A save changes only the draft; the address stays through a second publish.
  const Json edited = save(published, "overview", "고친 소개");
  EXPECT_EQ((*knowledge.publishedPage(url.substr(url.rfind('/') + 1)))["documents"][0]["content"], "우리 가게를 소개해요");
  const Json again = ok(mina, "publish", {{"projectId", app}, {"documentIds", {"overview"}}, {"version", version(edited)}});
  EXPECT_EQ(again["publicUrl"], url);

  // An empty list withdraws everything: the address goes.
  const Json withdrawn = ok(mina, "publish", {{"projectId", app}, {"documentIds", Json::array()}, {"version", version(again)}});
  EXPECT_EQ(withdrawn["publicUrl"], "");
  EXPECT_FALSE(knowledge.publishedPage(url.substr(url.rfind('/') + 1)));
  for (const auto& d : documents(withdrawn)) EXPECT_EQ(d["published"], false);
  EXPECT_FALSE(knowledge.publishedPage("../x"));
}

TEST_F(CustomerKnowledgeEndpoint, ANewRevisionMakesWrittenDocumentsOutdatedUntilSaved) {
  const auto app = newApp(mina);
  const Json saved = save(ok(mina, "load", {{"projectId", app}}), "rules", "영업 규칙");
  store.database().prepare("INSERT INTO revisions (id, project_id, label, created_at) VALUES ('r_new', ?1, '고침', 0)").bind(1, app).run();
  store.database().prepare("UPDATE projects SET current_revision_id = 'r_new' WHERE id = ?1").bind(1, app).run();

  const Json later = ok(mina, "load", {{"projectId", app}});
  EXPECT_EQ(later["sourceRevisionId"], "r_new");
  EXPECT_EQ(documents(later)[2]["outdated"], true);
  // An empty document is not outdated: there is nothing to compare.
  EXPECT_EQ(documents(later)[0]["outdated"], false);
  // A dialog opened before the change saves against the old revision.
  Json old{{"projectId", app}, {"documentId", "rules"}, {"summary", ""}, {"content", "영업 규칙"},
           {"version", version(saved)}, {"sourceRevisionId", saved["sourceRevisionId"]}};
  EXPECT_EQ(refusal(mina, "save", old), "409 knowledge_revision_changed");
  EXPECT_EQ(documents(save(later, "rules", "영업 규칙"))[2]["outdated"], false);

  // Deleting the app takes its documents along.
  workspace.handle("deleteProject", mina, {{"projectId", app}, {"confirmationName", "내 가게 앱"}});
  auto count = store.database().prepare("SELECT COUNT(*) FROM customer_knowledge_documents");
  count.step();
  EXPECT_EQ(count.integer(0), 0);
}

}  // namespace
}  // namespace tarvik::devcloud
