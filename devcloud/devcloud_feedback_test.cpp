#include "devcloud/devcloud_feedback.hpp"

#include "devcloud/devcloud_account.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_workspace.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <string>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

std::string feedbackBase64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

/// The account and feedback endpoints over an in-memory store and a hand-moved clock.
class FeedbackEndpoint : public ::testing::Test {
 protected:
  std::pair<int, Json> call(const Account& who, const std::string& method, const Json& body) {
    auto reply = feedback.handle(method, who, body);
    if (!reply) return {0, Json()};
    const auto text = reply->body.view();
    return {reply->status, Json::parse(text.begin(), text.end())};
  }
  std::int64_t create(const Account& who, Json body) {
    if (!body.contains("kind")) body["kind"] = "bug";
    if (!body.contains("description")) body["description"] = "설명";
    auto [status, reply] = call(who, "create", body);
    EXPECT_EQ(status, 200) << reply.dump();
    return std::stoll(reply.value("id", std::string("0")));
  }
  Json list(const Account& who, Json body = Json::object()) {
    auto [status, reply] = call(who, "list", body);
    EXPECT_EQ(status, 200) << reply.dump();
    return reply;
  }
  static std::vector<std::string> titles(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& item : Json::parse(reply["items"].get<std::string>())) out.push_back(item["title"]);
    return out;
  }

  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 9h;
  WallClock clock = [this] { return now; };
  DevCloudStore store{":memory:", clock, 600s, 3600s};
  DevCloudIdeWorkspaces workspaces{store.database(), clock};
  DevCloudWorkspace workspace{store.database(), clock, nullptr, workspaces,
                              [] { return std::string("http://127.0.0.1:1/"); }};
  DevCloudAccount accounts{store.database()};
  DevCloudFeedback feedback{store.database(), clock};
  Account mina = store.findOrCreateAccount("mina@example.com");
  Account admin = store.ensureAdmin("admin@example.com");
};

TEST_F(FeedbackEndpoint, ProfileAndNotificationsAreStoredTrimmedAndBlanksRefused) {
  auto reply = accounts.handle("saveProfile", mina, Json{{"displayName", " 민지 "}, {"businessName", "빵집"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  ASSERT_TRUE(accounts.handle("saveNotifications", mina, Json{{"enabled", false}}));
  auto stored = store.account(mina.id);
  EXPECT_EQ(stored->displayName, "민지");
  EXPECT_EQ(stored->businessName, "빵집");
  EXPECT_FALSE(stored->notificationsEnabled);

  const Json refused[] = {{{"displayName", "민지"}, {"businessName", "  "}},
                          {{"displayName", "민지"}},
                          {{"displayName", 3}, {"businessName", "빵집"}}};
  for (const auto& body : refused) EXPECT_EQ(accounts.handle("saveProfile", mina, body)->status, 400) << body.dump();
  EXPECT_EQ(accounts.handle("saveNotifications", mina, Json{{"enabled", "false"}})->status, 400);
  EXPECT_EQ(store.account(mina.id)->businessName, "빵집");

  auto exported = accounts.handle("exportData", *store.account(mina.id), Json::object());
  const auto text = exported->body.view();
  const auto data = Json::parse(text.begin(), text.end());
  EXPECT_EQ(data["email"], "mina@example.com");
  EXPECT_EQ(data["createdAt"], "2026-03-01T09:00:00Z");
  EXPECT_EQ(data["projects"], Json::array());
  EXPECT_FALSE(accounts.handle("companyUsageX", mina, Json::object()));
}

TEST_F(FeedbackEndpoint, ListsInPagesOfThirtyWithFiltersAndSearch) {
  for (int i = 0; i < 31; ++i) {
    create(mina, {{"title", "제목 " + std::to_string(i)}, {"kind", i % 2 ? "bug" : "improvement"}});
    now += 1s;
  }
  const auto first = list(mina, {{"newest", true}});
  EXPECT_EQ(titles(first).size(), 30u);
  EXPECT_EQ(titles(first).front(), "제목 30");
  EXPECT_EQ(first["hasMore"], "true");
  EXPECT_EQ(first["isAdmin"], "false");
  const auto second = list(mina, {{"newest", true}, {"offset", 30}});
  EXPECT_EQ(titles(second), std::vector<std::string>{"제목 0"});
  EXPECT_EQ(second["hasMore"], "false");

  EXPECT_EQ(titles(list(mina, {{"kind", "bug"}})).size(), 15u);
  EXPECT_EQ(titles(list(mina, {{"search", " 제목 3"}, {"newest", true}})),
            (std::vector<std::string>{"제목 30", "제목 3"}));
  EXPECT_TRUE(titles(list(admin, {{"mine", true}})).empty());
  EXPECT_EQ(list(admin)["isAdmin"], "true");
  // LIKE's own characters are searched as themselves.
  EXPECT_TRUE(titles(list(mina, {{"search", "%"}})).empty());
  EXPECT_EQ(call(mina, "list", {{"status", "closed"}}).first, 400);
}

TEST_F(FeedbackEndpoint, VotesOrderTheBoardAndCommentsComeInPages) {
  const auto quiet = create(mina, {{"title", "조용한 이슈"}});
  const auto loved = create(mina, {{"title", "인기 이슈"}});
  EXPECT_EQ(call(mina, "vote", {{"issueId", loved}, {"enabled", true}}).second["votes"], 1);
  EXPECT_EQ(call(mina, "vote", {{"issueId", loved}, {"enabled", true}}).second["votes"], 1);
  EXPECT_EQ(call(admin, "vote", {{"issueId", loved}, {"enabled", true}}).second["votes"], 2);
  EXPECT_EQ(call(admin, "vote", {{"issueId", loved}, {"enabled", false}}).second["votes"], 1);
  EXPECT_EQ(titles(list(mina)), (std::vector<std::string>{"인기 이슈", "조용한 이슈"}));
  const auto rows = Json::parse(list(mina)["items"].get<std::string>());
  EXPECT_TRUE(rows[0]["voted"]);
  EXPECT_FALSE(rows[1]["voted"]);

  for (int i = 0; i < 31; ++i) ASSERT_EQ(call(mina, "comment", {{"issueId", quiet}, {"body", std::to_string(i)}}).first, 200);
  EXPECT_EQ(call(mina, "comment", {{"issueId", quiet}, {"body", " \n "}}).first, 400);
  auto [status, detail] = call(mina, "detail", {{"issueId", quiet}, {"commentOffset", 0}});
  ASSERT_EQ(status, 200);
  EXPECT_EQ(Json::parse(detail["comments"].get<std::string>()).size(), 30u);
  EXPECT_EQ(detail["hasMore"], "true");
  auto rest = call(mina, "detail", {{"issueId", quiet}, {"commentOffset", 30}}).second;
  EXPECT_EQ(Json::parse(rest["comments"].get<std::string>())[0]["body"], "30");
  EXPECT_EQ(rest["hasMore"], "false");
  EXPECT_EQ(call(mina, "detail", {{"issueId", 999}}).first, 404);
}

TEST_F(FeedbackEndpoint, CreateStoresTextsAsGivenAndBoundsTheScreenshot) {
  const std::string png = "\x89PNG\r\n\x1a\n";
  const auto quoted = create(mina, {{"title", "Robert'); DROP TABLE feedback_issues;--"},
                                    {"kind", "improvement"},
                                    {"reason", "   "},
                                    {"steps", "1. 이건 보내지 않아요"},
                                    {"screenshot", feedbackBase64(png + std::string(1'048'576 - png.size(), 'x'))}});
  const auto issue = Json::parse(call(mina, "detail", {{"issueId", quoted}}).second["issue"].get<std::string>());
  EXPECT_EQ(issue["title"], "Robert'); DROP TABLE feedback_issues;--");
  EXPECT_EQ(issue["reason"], "");
  EXPECT_EQ(issue["steps"], "");
  EXPECT_EQ(issue["status"], "open");
  EXPECT_EQ(issue["createdAt"], "2026-03-01T09:00:00Z");
  EXPECT_TRUE(issue["screenshot"].is_string());

  const struct {
    Json body;
    const char* code;
  } refused[] = {
      {{{"kind", "bug"}, {"title", "  "}, {"description", "d"}}, "invalid_request"},
      {{{"kind", "bug"}, {"title", std::string(161, 'a')}, {"description", "d"}}, "invalid_request"},
      {{{"kind", "task"}, {"title", "t"}, {"description", "d"}}, "invalid_request"},
      {{{"kind", "bug"}, {"title", "t"}, {"description", "d"},
        {"screenshot", feedbackBase64(png + std::string(1'048'577 - png.size(), 'x'))}}, "screenshot_too_large"},
      {{{"kind", "bug"}, {"title", "t"}, {"description", "d"}, {"screenshot", feedbackBase64("GIF89a")}},
       "screenshot_unsupported"},
      {{{"kind", "bug"}, {"title", "t"}, {"description", "d"}, {"screenshot", "%%%"}}, "invalid_request"},
  };
  for (const auto& c : refused) {
    auto [status, reply] = call(mina, "create", c.body);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(reply["data"]["code"], c.code) << c.body.dump().substr(0, 80);
  }
  EXPECT_EQ(titles(list(mina)).size(), 1u);
}

TEST_F(FeedbackEndpoint, OnlyAdministratorsSetTheStatus) {
  const auto id = create(mina, {{"title", "상태"}});
  EXPECT_EQ(call(mina, "setStatus", {{"issueId", id}, {"status", "done"}}).first, 403);
  EXPECT_EQ(call(admin, "setStatus", {{"issueId", id}, {"status", "shipped"}}).first, 400);
  EXPECT_EQ(call(admin, "setStatus", {{"issueId", id}, {"status", "inProgress"}}).first, 200);
  EXPECT_EQ(titles(list(mina, {{"status", "inProgress"}})), std::vector<std::string>{"상태"});
}

}  // namespace
}  // namespace tarvik::devcloud
