#include "app/customer/records/customer_remote_records.hpp"

#include "app/customer/records/customer_conversation.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "app/customer/records/customer_remote_copy.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

Json remoteTurnJson(Json events = nullptr) {
  Json turn = {{"id", "t1"},       {"projectId", "p1"}, {"kind", "edit"},
               {"state", "running"}, {"instruction", "색을 바꿔 줘"}, {"createdAt", "2026-03-01T10:00:00+09:00"}};
  if (!events.is_null()) turn["events"] = std::move(events);
  return turn;
}

Json remoteEvents(std::initializer_list<std::pair<int, const char*>> events, const char* kind = "status") {
  Json list = Json::array();
  for (const auto& [seq, payload] : events) list.push_back({{"seq", seq}, {"kind", kind}, {"payload", payload}});
  return list;
}

std::vector<std::int64_t> remoteSeqs(const CustomerRemoteTurn& turn) {
  std::vector<std::int64_t> seqs;
  for (const auto& event : turn.events) seqs.push_back(event.seq);
  return seqs;
}

TEST(CustomerRemoteTurn, MissingOptionalMembersTakeTheirDefaults) {
  const auto turn = CustomerRemoteTurn::fromJson(remoteTurnJson());
  EXPECT_TRUE(turn.events.empty());
  EXPECT_EQ(turn.lastSeq, 0);
  EXPECT_FALSE(turn.cancelRequested);
  EXPECT_EQ(turn.conversationId, std::nullopt);
  EXPECT_TRUE(turn.active());
  EXPECT_EQ(formatUtc(turn.createdAt), "2026-03-01T01:00:00.000Z");

  // A local time far in the future is still an instant, not an overflow.
  Json future = remoteTurnJson();
  future["createdAt"] = "4052-01-01T00:00:00";
  EXPECT_EQ(formatUtc(CustomerRemoteTurn::fromJson(future).createdAt).substr(0, 3), "405");
}

TEST(CustomerRemoteRecords, RefuseABrokenReplyWhole) {
  Json snapshot = {{"projects", Json::array()}, {"dailyTurnLimit", 5},     {"dailyTurnsUsed", 1},
                   {"projectLimit", 3},        {"hostAvailable", true}};
  EXPECT_NO_THROW(CustomerRemoteSnapshot::fromJson(snapshot));
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> typeCases{
      {"no hostAvailable", [](Json& s) { s.erase("hostAvailable"); }},
      {"no projectLimit", [](Json& s) { s.erase("projectLimit"); }},
      {"null limit", [](Json& s) { s["dailyTurnLimit"] = nullptr; }},
      {"text limit", [](Json& s) { s["dailyTurnLimit"] = "5"; }},
      {"fractional limit", [](Json& s) { s["dailyTurnLimit"] = 5.5; }},
      {"limit beyond 64 bits", [](Json& s) { s["dailyTurnLimit"] = Json::parse("18446744073709551615"); }},
      {"project not an object", [](Json& s) { s["projects"] = Json::array({1}); }},
      {"event not an object", [](Json& s) { s["activeTurn"] = remoteTurnJson(Json::array({"x"})); }},
      {"event seq as text", [](Json& s) {
         s["activeTurn"] = remoteTurnJson(Json::array({{{"seq", "1"}, {"kind", "status"}, {"payload", ""}}}));
       }},
  };
  for (const auto& [name, change] : typeCases) {
    Json broken = snapshot;
    change(broken);
    EXPECT_THROW(CustomerRemoteSnapshot::fromJson(broken), CustomerTypeError) << name;
  }
  Json badTime = snapshot;
  badTime["projects"] = Json::array({{{"id", "p"}, {"name", "앱"}, {"state", "ready"}, {"createdAt", "어제"}}});
  EXPECT_THROW(CustomerRemoteSnapshot::fromJson(badTime), platform::FormatError);
}

TEST(CustomerRemoteTurn, MergeKeepsHeldEventsAndOrdersBySequence) {
  const auto held = CustomerRemoteTurn::fromJson(remoteTurnJson(remoteEvents({{1, "a"}, {2, "b"}, {3, "c"}})));
  Json repeatedJson = remoteTurnJson(remoteEvents({{1, "A"}, {2, "B"}, {3, "C"}, {4, "d"}}));
  repeatedJson["state"] = "succeeded";
  repeatedJson["lastSeq"] = 4;
  const auto repeated = held.merged(CustomerRemoteTurn::fromJson(repeatedJson));
  EXPECT_EQ(remoteSeqs(repeated), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(repeated.events[0].payload, "a");
  EXPECT_EQ(repeated.events[3].payload, "d");
  EXPECT_EQ(repeated.state, "succeeded");
  EXPECT_EQ(repeated.lastSeq, 4);

  const auto outOfOrder = held.merged(CustomerRemoteTurn::fromJson(remoteTurnJson(remoteEvents({{5, "e"}, {4, "d"}}))));
  EXPECT_EQ(remoteSeqs(outOfOrder), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  // A held turn straight from a reply may be out of order itself.
  const auto unordered = CustomerRemoteTurn::fromJson(remoteTurnJson(remoteEvents({{3, "c"}, {1, "a"}})));
  const auto mergedUnordered =
      unordered.merged(CustomerRemoteTurn::fromJson(remoteTurnJson(remoteEvents({{2, "b"}, {1, "A"}, {2, "B"}}))));
  EXPECT_EQ(remoteSeqs(mergedUnordered), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(mergedUnordered.events[0].payload, "a");
  EXPECT_EQ(mergedUnordered.events[1].payload, "b");
}

TEST(CustomerRemoteTurn, AnswerPrefersResultTextThenTheLastTextEvent) {
  Json statusOnly = remoteTurnJson(remoteEvents({{1, "설치 중"}, {2, "빌드 중"}}));
  statusOnly["resultText"] = "";
  const auto quiet = CustomerRemoteTurn::fromJson(statusOnly);
  EXPECT_EQ(quiet.answer(), std::nullopt);
  EXPECT_EQ(quiet.progress(), (std::vector<std::string>{"설치 중", "빌드 중"}));

  Json events = remoteEvents({{1, "처음"}});
  events.push_back({{"seq", 2}, {"kind", "text"}, {"payload", " 완료 "}});
  events.push_back({{"seq", 3}, {"kind", "text"}, {"payload", "   "}});
  Json withText = remoteTurnJson(events);
  withText["resultText"] = "  ";
  EXPECT_EQ(CustomerRemoteTurn::fromJson(withText).answer(), "완료");
  withText["resultText"] = " 결과 ";
  EXPECT_EQ(CustomerRemoteTurn::fromJson(withText).answer(), "결과");
}

TEST(CustomerRemoteSnapshot, DailyTurnsLeftStaysWithinTheLimit) {
  for (const auto& [limit, used, left] : std::vector<std::tuple<int, int, int>>{
           {5, 2, 3}, {5, 7, 0}, {5, -3, 5}, {5, 0, 5}, {0, 0, 0}}) {
    CustomerRemoteSnapshot snapshot;
    snapshot.dailyTurnLimit = limit;
    snapshot.dailyTurnsUsed = used;
    EXPECT_EQ(snapshot.dailyTurnsLeft(), left) << limit << "/" << used;
  }
}

TEST(CustomerRemoteCopy, RefusalMatchesCodesExactly) {
  EXPECT_EQ(CustomerRemoteCopy::refusal("REMOTE_DAILY_LIMIT").title, "오늘 쓸 수 있는 횟수를 다 썼어요");
  EXPECT_TRUE(CustomerRemoteCopy::refusal("REMOTE_SESSION_NOT_FOUND").offersRestart);
  EXPECT_FALSE(CustomerRemoteCopy::refusal("REMOTE_PROJECT_LIMIT").offersRestart);
  for (const char* code : {"remote_daily_limit", "AI_CREDIT_LIMIT", "Turn_In_Progress", ""}) {
    EXPECT_EQ(CustomerRemoteCopy::refusal(code), CustomerRemoteCopy::genericNotice()) << code;
  }
  EXPECT_EQ(toString(CustomerRemoteCopy::genericNotice()), "CustomerRemoteNotice(요청을 처리하지 못했어요)");
}

TEST(CustomerRemoteCopy, FailedTurnsExplainThemselvesByCode) {
  CustomerRemoteTurn turn = CustomerRemoteTurn::fromJson(remoteTurnJson());
  turn.state = "failed";
  EXPECT_EQ(CustomerRemoteCopy::turnFailed(turn).title, "요청을 끝내지 못했어요");
  turn.kind = "create";
  EXPECT_EQ(CustomerRemoteCopy::turnFailed(turn),
            (CustomerRemoteNotice{"앱을 만들지 못했어요", "앱을 만들지 못했어요. 잠시 후 다시 시도해 주세요."}));
  turn.errorCode = "HOST_LOST";
  EXPECT_EQ(CustomerRemoteCopy::turnFailure(turn), "작업 공간과 연결이 끊겨 끝내지 못했어요. 잠시 후 다시 요청해 주세요.");
  turn.errorCode = "ai_company_limit";
  EXPECT_EQ(CustomerRemoteCopy::turnFailed(turn), CustomerRemoteCopy::refusal("ai_company_limit"));
  EXPECT_EQ(CustomerRemoteCopy::turnsLeft(3), "오늘 3번 더 요청할 수 있어요");
  EXPECT_EQ(CustomerRemoteCopy::turnsLeft(0), "오늘 쓸 수 있는 횟수를 다 썼어요");
}

TEST(CustomerRemoteCopy, SessionNoticeFollowsWaitCodeBeforeState) {
  EXPECT_TRUE(CustomerRemoteCopy::session(nullptr, false)->inProgress);
  CustomerRemoteSession session;
  session.state = "ready";
  EXPECT_EQ(CustomerRemoteCopy::session(&session, false), std::nullopt);
  session.waitCode = "CAPACITY_FULL";
  session.queuePosition = 3;
  EXPECT_EQ(CustomerRemoteCopy::session(&session, false)->body, "대기 순번 3번이에요. 자리가 나면 자동으로 켜져요.");
  session.waitCode = "HOST_UNAVAILABLE";
  EXPECT_EQ(CustomerRemoteCopy::session(&session, false)->title, "지금은 점검 중이에요");
  session.waitCode.reset();
  session.state = "provisioning";
  EXPECT_EQ(CustomerRemoteCopy::session(&session, true)->title, "작업 공간을 깨우는 중이에요");
  session.state = "suspended";
  EXPECT_TRUE(CustomerRemoteCopy::session(&session, false)->offersRestart);
  session.state = "something new";
  EXPECT_EQ(CustomerRemoteCopy::session(&session, false)->title, "작업 공간이 꺼져 있어요");
}

Json conversationJson(const char* id, bool pinned, const char* updatedAt, bool active = false) {
  return {{"id", id},          {"title", "대화"}, {"createdAt", "2026-01-01T00:00:00Z"}, {"updatedAt", updatedAt},
          {"pinned", pinned}, {"active", active}, {"messages", Json::array()}};
}

TEST(CustomerConversation, ParsesStrictlyAndSortsPinnedNewestThenId) {
  Json message = {{"id", "m"},         {"instruction", "버튼"}, {"kind", "edit"}, {"state", "running"},
                  {"createdAt", "2026-01-01T00:00:00Z"}, {"updatedAt", "2026-01-01T00:00:01Z"}, {"errorCode", nullptr}};
  Json reply = {{"conversations", Json::array({conversationJson("b", false, "2026-01-02T00:00:00Z"),
                                               conversationJson("a", false, "2026-01-02T00:00:00Z"),
                                               conversationJson("c", true, "2025-01-01T00:00:00Z"),
                                               conversationJson("d", false, "2026-02-01T00:00:00Z")})}};
  reply["conversations"][0]["messages"].push_back(message);
  auto list = customerConversationsFromJson(reply);
  EXPECT_TRUE(list[0].messages.at(0).active());
  EXPECT_EQ(list[0].messages[0].revisionId, std::nullopt);
  sortCustomerConversations(list);
  std::string order;
  for (const auto& conversation : list) order += conversation.id;
  EXPECT_EQ(order, "cdab");

  const std::vector<std::pair<const char*, std::function<void(Json&)>>> broken{
      {"message code not text", [](Json& m) { m["errorCode"] = 3; }},
      {"message without state", [](Json& m) { m.erase("state"); }},
      {"revision not text", [](Json& m) { m["revisionId"] = false; }},
  };
  for (const auto& [name, change] : broken) {
    Json copy = reply;
    change(copy["conversations"][0]["messages"][0]);
    EXPECT_THROW(customerConversationsFromJson(copy), CustomerTypeError) << name;
  }
  Json badTime = reply;
  badTime["conversations"][1]["createdAt"] = "not a time";
  EXPECT_THROW(customerConversationsFromJson(badTime), platform::FormatError);
}

TEST(CustomerRequestKey, IsThirtyTwoUrlSafeCharactersAndFresh) {
  const auto first = customerRequestKey();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_NE(first, customerRequestKey());
}

}  // namespace
}  // namespace tarvik
