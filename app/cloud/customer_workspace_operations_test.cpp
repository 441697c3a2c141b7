#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_errors.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvik::testing {
namespace {

constexpr const char* kProjectSnapshot =
    R"({"account":{"displayName":"D","businessName":"B","plan":"free","aiEditsUsed":0,"onboarded":true,)"
    R"("notificationsEnabled":true},"projects":[{"id":"p1","name":"가게","currentRevisionId":"r1","revisions":[)"
    R"({"id":"r1","label":"기본 앱","createdAt":"2026-01-01T00:00:00Z"}]}]})";
constexpr const char* kOpsUser = "00000000-0000-4000-8000-000000000001";
constexpr const char* kOpsWorkspace = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kConversation =
    R"({"id":"c1","title":"T","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z",)"
    R"("pinned":true,"active":false,"messages":[{"id":"m1","instruction":"i","kind":"edit","state":"succeeded",)"
    R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","revisionId":"r2"}]})";
constexpr const char* kRemoteSession = R"({"id":"s1","projectId":"p1","state":"ready","queuePosition":null})";
constexpr const char* kTurn =
    R"({"id":"t1","projectId":"p1","kind":"edit","state":"queued","instruction":"x","lastSeq":4,)"
    R"("createdAt":"2026-01-01T00:00:00Z"})";
constexpr const char* kRemoteSnapshot =
    R"({"projects":[{"id":"p1","name":"앱","state":"ready","createdAt":"2026-01-01T00:00:00Z"}],"activeTurn":null,)"
    R"("dailyTurnLimit":5,"dailyTurnsUsed":1,"projectLimit":3,"hostAvailable":true})";
// The knowledge replies carry only texts; "documents" is itself JSON text.
constexpr const char* kKnowledge =
    R"({"projectId":"p1","version":"2","canWrite":"true","sourceRevisionId":"","publicUrl":"","documents":)"
    R"("[{\"id\":\"overview\",\"title\":\"a\",\"summary\":\"\",\"content\":\"\",\"outdated\":false,\"published\":false},)"
    R"({\"id\":\"usage\",\"title\":\"b\",\"summary\":\"\",\"content\":\"\",\"outdated\":false,\"published\":false},)"
    R"({\"id\":\"rules\",\"title\":\"c\",\"summary\":\"\",\"content\":\"\",\"outdated\":false,\"published\":false},)"
    R"({\"id\":\"staff\",\"title\":\"d\",\"summary\":\"\",\"content\":\"\",\"outdated\":false,\"published\":false}]"})";
const std::string kCatalogue = std::string(R"({"schema":1,"userId":")") + kOpsUser +
                               R"(","revision":3,"selectedWorkspaceId":")" + kOpsWorkspace +
                               R"(","workspaces":[{"id":")" + kOpsWorkspace +
                               R"(","name":"팀","role":"admin","memberCount":1,"appCount":0,)"
                               R"("createdAt":"2026-01-01T00:00:00Z","isDefault":true}]})";
const std::string kMembers =
    std::string(R"({"schema":1,"workspaceId":")") + kOpsWorkspace + R"(","workspaceName":"W","userId":")" + kOpsUser +
    R"(","observedAt":"2026-01-01T00:00:00Z","members":[{"userId":")" + kOpsUser +
    R"(","role":"admin","enabled":true,"blocked":false,"version":0,"name":"","email":"a@example.com",)"
    R"("businessName":"","permissions":{"builder":true,"code":true,"agent":true,"deploy":true,"members":true},)"
    R"("projects":[]}],"invitations":[]})";
const std::string kInbox = std::string(R"({"schema":1,"userId":")") + kOpsUser +
                           R"(","observedAt":"2026-01-01T00:00:00Z","invitations":[]})";
const std::string kIdeKnowledge = std::string(R"({"userId":")") + kOpsUser + R"(","workspaceId":")" + kOpsWorkspace +
                                  R"(","projectId":"k1","version":1})";

using Run = awaitable<std::string> (*)(CustomerServerService&);

struct Operation {
  const char* path;
  Json request;
  std::string reply;
  std::string result;
  Run run;
};

// The start asks for the session and the workspace list before the gate needs them: the
// gate's first restore and list take those answers instead of asking again, once, and only
// for the session they were asked in.
TEST_F(ScriptedService, AnswersAskedAheadServeTheFirstRestoreAndListOnly) {
  vault.put(CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", apiOriginOf(base)),
            std::string(R"({"token":"t","refreshToken":"r","authUserId":")") + kOpsUser + R"("})");
  replies["/customerWorkspace/snapshot"] = {200, kSnapshot};
  replies["/customerIdeWorkspace/listMine"] = {200, kCatalogue};
  auto& service = makeClient();

  auto early = service.startRestore();
  EXPECT_TRUE(loop.runUntilComplete(early.get()));
  EXPECT_EQ(hits["/customerWorkspace/snapshot"], 1);
  EXPECT_TRUE(loop.runUntilComplete(service.restore()));
  EXPECT_EQ(hits["/customerWorkspace/snapshot"], 1);
  EXPECT_TRUE(loop.runUntilComplete(service.restore()));
  EXPECT_EQ(hits["/customerWorkspace/snapshot"], 2);

  // Asked while the list is still on its way: the caller waits for that answer.
  auto list = service.startIdeWorkspaceList();
  EXPECT_FALSE(list.isReady());
  EXPECT_EQ(loop.runUntilComplete(service.listIdeWorkspaces()).revision, 3);
  EXPECT_EQ(hits["/customerIdeWorkspace/listMine"], 1);
  loop.runUntilComplete(service.listIdeWorkspaces());
  EXPECT_EQ(hits["/customerIdeWorkspace/listMine"], 2);

  // A failed answer is the first caller's failure; the next one asks again.
  replies["/customerIdeWorkspace/listMine"] = {503, ""};
  auto failed = service.startIdeWorkspaceList();
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.listIdeWorkspaces()); }), "api:503");
  replies["/customerIdeWorkspace/listMine"] = {200, kCatalogue};
  EXPECT_EQ(loop.runUntilComplete(service.listIdeWorkspaces()).revision, 3);
  EXPECT_EQ(hits["/customerIdeWorkspace/listMine"], 4);

  // Signed out meanwhile: the answer asked for the old session serves nobody.
  auto stale = service.startIdeWorkspaceList();
  loop.runUntilComplete(stale.get());
  loop.runUntilComplete(service.signOut());
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.listIdeWorkspaces()); }), "state:AUTHENTICATION_REQUIRED");
  EXPECT_EQ(hits["/customerIdeWorkspace/listMine"], 5);
}

// Every plain operation: the endpoint and method it posts to, the exact body, and what it
// makes of the reply.
TEST_F(ScriptedService, EveryOperationPostsItsBodyAndDecodesItsReply) {
  auto& service = signedInClient(kOpsUser);
  const std::vector<Operation> operations = {
      {"/customerConversation/list", {{"projectId", "p1"}}, std::string(R"({"conversations":[)") + kConversation + "]}",
       "c1 pinned 1", +[](CustomerServerService& s) -> awaitable<std::string> {
         auto list = co_await s.conversations("p1");
         co_return list.at(0).id + (list.at(0).pinned ? " pinned " : " ") + std::to_string(list.at(0).messages.size());
       }},
      {"/customerConversation/read", {{"projectId", "p1"}, {"id", "c1"}}, kConversation, "T",
       +[](CustomerServerService& s) -> awaitable<std::string> { co_return (co_await s.conversation("p1", "c1")).title; }},
      {"/customerConversation/create", {{"projectId", "p1"}, {"id", "c2"}}, kConversation, "c1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.createConversation("p1", "c2")).id;
       }},
      {"/customerConversation/delete", {{"projectId", "p1"}, {"id", "c1"}}, "", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.deleteConversation("p1", "c1");
         co_return "";
       }},
      {"/customerConversation/pin", {{"projectId", "p1"}, {"id", "c1"}, {"pinned", true}}, "{}", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.pinConversation("p1", "c1", true);
         co_return "";
       }},
      {"/customerConversation/rename", {{"projectId", "p1"}, {"id", "c1"}, {"title", "새 이름"}}, "{}", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.renameConversation("p1", "c1", "새 이름");
         co_return "";
       }},
      {"/customerWorkspace/restoreRevision", {{"projectId", "p1"}, {"revisionId", "r1"}}, kProjectSnapshot, "p1 r1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         auto snapshot = co_await s.restoreRevision("p1", "r1");
         co_return snapshot.projects.at(0).id + " " + snapshot.projects.at(0).currentRevisionId;
       }},
      {"/customerWorkspace/share", {{"projectId", "p1"}, {"enabled", false}}, kProjectSnapshot, "1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.share("p1", false)).projects.size());
       }},
      {"/customerWorkspace/deleteProject", {{"projectId", "p1"}, {"confirmationName", "가게"}}, kProjectSnapshot, "1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.deleteProject("p1", "가게")).projects.size());
       }},
      {"/customerWorkspace/sourceFiles", {{"projectId", "p1"}, {"revisionId", "r1"}},
       R"({"lib/main.dart":"void main() {}","pubspec.yaml":"name: a"})", "lib/main.dart,pubspec.yaml",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         auto files = co_await s.sourceFiles("p1", "r1");
         co_return files.begin()->first + "," + files.rbegin()->first;
       }},
      {"/customerAccount/saveNotifications", {{"enabled", false}}, "", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.saveNotifications(false);
         co_return "";
       }},
      {"/customerAccount/saveProfile", {{"displayName", "민지"}, {"businessName", "빵집"}}, "{}", "D",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.saveProfile("민지", "빵집")).account.displayName;
       }},
      {"/customerFeedback/vote", {{"issueId", "i1"}, {"enabled", true}}, R"({"votes":3})", R"({"votes":3})",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         Json body{{"issueId", "i1"}, {"enabled", true}};
         co_return (co_await s.feedback("vote", std::move(body))).dump();
       }},
      {"/customerRemote/snapshot", Json::object(), kRemoteSnapshot, "1/5",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         auto snapshot = co_await s.remoteSnapshot();
         co_return std::to_string(snapshot.dailyTurnsUsed) + "/" + std::to_string(snapshot.dailyTurnLimit);
       }},
      {"/customerRemote/createProject", {{"name", "앱"}, {"requestKey", "k"}}, kTurn, "t1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.createRemoteProject("앱", "k")).id;
       }},
      {"/customerRemote/deleteProject", {{"projectId", "p1"}, {"confirmationName", "앱"}}, kRemoteSnapshot, "1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.deleteRemoteProject("p1", "앱")).projects.size());
       }},
      {"/customerRemote/openSession", {{"projectId", "p1"}, {"requestKey", "k"}}, kRemoteSession, "ready",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.openRemoteSession("p1", "k")).state;
       }},
      {"/customerRemote/sessionStatus", {{"sessionId", "s1"}}, kRemoteSession, "s1",
       +[](CustomerServerService& s) -> awaitable<std::string> { co_return (co_await s.remoteSessionStatus("s1")).id; }},
      {"/customerRemote/closeSession", {{"sessionId", "s1"}}, kRemoteSession, "p1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.closeRemoteSession("s1")).projectId;
       }},
      {"/customerRemote/sendTurn", {{"projectId", "p1"}, {"instruction", "고쳐 줘"}, {"requestKey", "k"}}, kTurn, "4",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.sendRemoteTurn("p1", "고쳐 줘", "k", std::nullopt)).lastSeq);
       }},
      {"/customerRemote/sendTurn",
       {{"projectId", "p1"}, {"instruction", "고쳐 줘"}, {"requestKey", "k"}, {"conversationId", "c1"}}, kTurn, "queued",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.sendRemoteTurn("p1", "고쳐 줘", "k", "c1")).state;
       }},
      {"/customerRemote/turnStatus", {{"turnId", "t1"}, {"afterSeq", 4}}, kTurn, "edit",
       +[](CustomerServerService& s) -> awaitable<std::string> { co_return (co_await s.remoteTurnStatus("t1", 4)).kind; }},
      {"/customerRemote/cancelTurn", {{"turnId", "t1"}}, kTurn, "x",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.cancelRemoteTurn("t1")).instruction;
       }},
      {"/customerRemote/revert", {{"projectId", "p1"}, {"commit", "abc"}, {"requestKey", "k"}}, kTurn, "t1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.revertRemoteProject("p1", "abc", "k")).id;
       }},
      {"/customerRemote/history", {{"projectId", "p1"}}, std::string(R"({"conversations":[],"turns":[)") + kTurn + "]}",
       "1", +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.remoteHistory("p1")).turns.size());
       }},
      {"/customerKnowledge/load", {{"projectId", "p1"}}, kKnowledge, "2",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.loadKnowledge("p1")).version);
       }},
      {"/customerKnowledge/save",
       {{"projectId", "p1"},
        {"documentId", "overview"},
        {"summary", "요약"},
        {"content", "본문"},
        {"version", 2},
        {"sourceRevisionId", nullptr}},
       kKnowledge, "p1", +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.saveKnowledge("p1", "overview", "요약", "본문", 2, std::nullopt)).projectId;
       }},
      {"/customerKnowledge/publish", {{"projectId", "p1"}, {"documentIds", {"d1", "d2"}}, {"version", 2}}, kKnowledge,
       "1", +[](CustomerServerService& s) -> awaitable<std::string> {
         std::vector<std::string> documents{"d1", "d2"};
         co_return std::to_string((co_await s.publishKnowledge("p1", std::move(documents), 2)).canWrite);
       }},
      {"/customerIdeWorkspace/listMine", Json::object(), kCatalogue, "3",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return std::to_string((co_await s.listIdeWorkspaces()).revision);
       }},
      {"/customerIdeWorkspace/create", {{"name", "팀"}, {"requestKey", "k"}}, kCatalogue, kOpsUser,
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.createIdeWorkspace("팀", "k")).userId;
       }},
      {"/customerIdeWorkspace/switchWorkspace", {{"workspaceKey", kOpsWorkspace}, {"expectedRevision", 3}}, kCatalogue, kOpsWorkspace,
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.selectIdeWorkspace(kOpsWorkspace, 3)).selectedWorkspaceId.value_or("");
       }},
      {"/customerIdeMembers/members", {{"workspaceKey", kOpsWorkspace}}, kMembers, "W",
       +[](CustomerServerService& s) -> awaitable<std::string> { co_return (co_await s.ideMembers(kOpsWorkspace)).workspaceName; }},
      {"/customerIdeMembers/invite",
       {{"workspaceKey", kOpsWorkspace}, {"emails", {"a@example.com"}}, {"role", "customer"}, {"requestKey", "k"}}, kMembers, "1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         std::vector<std::string> emails{"a@example.com"};
         auto members = co_await s.inviteIdeMembers(kOpsWorkspace, std::move(emails), "customer", "k");
         co_return std::to_string(members.members.size());
       }},
      {"/customerIdeMembers/resend", {{"workspaceKey", kOpsWorkspace}, {"invitationKey", "i1"}, {"expectedVersion", 2}},
       kMembers, kOpsWorkspace, +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.resendIdeInvitation(kOpsWorkspace, "i1", 2)).workspaceId;
       }},
      {"/customerIdeMembers/cancelInvitation",
       {{"workspaceKey", kOpsWorkspace}, {"invitationKey", "i1"}, {"expectedVersion", 2}}, "{}", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.cancelIdeInvitation(kOpsWorkspace, "i1", 2);
         co_return "";
       }},
      {"/customerIdeMembers/setMember",
       {{"workspaceKey", kOpsWorkspace}, {"userId", "u2"}, {"expectedVersion", 5}, {"role", "admin"}, {"enabled", false}},
       std::string(R"({"userId":")") + kOpsUser + R"(","workspaceId":")" + kOpsWorkspace + "\"}", "", +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.setIdeMember(kOpsWorkspace, "u2", 5, "admin", false);
         co_return "";
       }},
      {"/customerIdeMembers/invitationsForMe", Json::object(), kInbox, kOpsUser,
       +[](CustomerServerService& s) -> awaitable<std::string> { co_return (co_await s.ideInvitations()).userId; }},
      {"/customerIdeMembers/acceptInvitation", {{"invitationKey", "i1"}}, "", "",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_await s.acceptIdeInvitation("i1");
         co_return "";
       }},
      {"/customerIdeKnowledge/state", {{"workspaceKey", kOpsWorkspace}, {"projectKey", "k1"}}, kIdeKnowledge, "1",
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.ideKnowledgeState(kOpsWorkspace, "k1", kOpsUser))["version"].dump();
       }},
      {"/customerIdeKnowledge/prepare",
       {{"workspaceKey", kOpsWorkspace},
        {"projectKey", "k1"},
        {"projectName", "앱"},
        {"documents", {{{"content", "본문"}, {"id", "d1"}, {"title", "제목"}}}},
        {"expectedVersion", 1},
        {"requestKey", "k"}},
       kIdeKnowledge, "k1", +[](CustomerServerService& s) -> awaitable<std::string> {
         std::vector<std::map<std::string, std::string>> documents{{{"id", "d1"}, {"title", "제목"}, {"content", "본문"}}};
         auto reply = co_await s.prepareIdeKnowledge(kOpsWorkspace, "k1", "앱", std::move(documents), 1, "k", kOpsUser);
         co_return reply["projectId"].get<std::string>();
       }},
      {"/customerIdeKnowledge/publish",
       {{"workspaceKey", kOpsWorkspace}, {"projectKey", "k1"}, {"expectedVersion", 1}, {"draftKey", "dk"}}, kIdeKnowledge, kOpsWorkspace,
       +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.publishIdeKnowledge(kOpsWorkspace, "k1", 1, "dk", kOpsUser))["workspaceId"].get<std::string>();
       }},
      {"/customerIdeKnowledge/revoke", {{"workspaceKey", kOpsWorkspace}, {"projectKey", "k1"}, {"expectedVersion", 1}},
       kIdeKnowledge, kOpsUser, +[](CustomerServerService& s) -> awaitable<std::string> {
         co_return (co_await s.revokeIdeKnowledge(kOpsWorkspace, "k1", 1, kOpsUser))["userId"].get<std::string>();
       }},
      {"/customerIdeAi/turn", {{"requestKey", "rk"}, {"request", {{"messages", Json::array()}}}}, R"({"text":"답"})",
       R"({"text":"답"})", +[](CustomerServerService& s) -> awaitable<std::string> {
         Json request{{"messages", Json::array()}};
         platform::CancelSignal cancel;
         co_return (co_await s.ideAiTurn("rk", std::move(request), cancel)).dump();
       }},
  };
  for (const auto& operation : operations) {
    replies[operation.path] = {200, operation.reply};
    const auto result = loop.runUntilComplete(operation.run(service));
    EXPECT_EQ(result, operation.result) << operation.path;
    ASSERT_FALSE(bodies[operation.path].empty()) << operation.path;
    EXPECT_EQ(bodies[operation.path].back(), operation.request) << operation.path;
    EXPECT_EQ(bearers[operation.path], "Bearer t") << operation.path;
  }
}

TEST_F(ScriptedService, RepliesThatBreakTheirRecordFail) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/sourceFiles"] = {200, R"({"a.dart":"x","b.png":3})"};
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.sourceFiles("p1", "r1")); }), "format:Invalid API response");
  replies["/customerIdeWorkspace/listMine"] = {200, R"({"schema":2,"userId":"u1"})"};
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.listIdeWorkspaces()); }),
            "format:Unknown IDE workspace schema");
  replies["/customerKnowledge/load"] = {200, R"({"projectId":"p1"})"};
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.loadKnowledge("p1")); }),
            "format:Invalid knowledge response");
  replies["/customerAccount/companyUsage"] = {
      200, R"({"configured":"true","limitMicroKrw":"0","spentMicroKrw":"0","reservedMicroKrw":"0",)"
           R"("periodEnd":"2026-02-01T00:00:00Z"})"};
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.companyUsage()); }), "format:INVALID_COMPANY_USAGE");
}

// The budget says "configured" as the text "true", the report as a boolean; neither
// accepts the other's form.
TEST_F(ScriptedService, CompanyUsageAndReportEachReadTheirOwnConfiguredForm) {
  auto& service = signedInClient("u1");
  const std::string usage = R"("limitMicroKrw":"5000000","spentMicroKrw":"1200","reservedMicroKrw":"30",)"
                            R"("periodEnd":"2026-02-01T00:00:00Z","pricingCurrent":"true"})";
  const std::string report = R"("periodStart":"2025-12-31T15:00:00Z","periodEnd":"2026-01-31T15:00:00Z",)"
                             R"("asOf":"2026-01-10T00:00:00Z","scope":"company","coverage":"customer_workspace",)"
                             R"("requests":4,"days":[{"day":"2026-01-02","requests":4,"warnings":0}],"actors":[],)"
                             R"("actorCount":0,"pendingRequests":0,"previousRequests":0,"spentMicroKrw":"0",)"
                             R"("reservedMicroKrw":"0"})";
  for (const auto& [configured, expected] :
       {std::pair<std::string, bool>{R"("true")", true}, {"true", false}, {R"("false")", false}}) {
    replies["/customerAccount/companyUsage"] = {200, R"({"configured":)" + configured + "," + usage};
    auto budget = loop.runUntilComplete(service.companyUsage());
    EXPECT_EQ(budget.has_value(), expected) << configured;
    if (budget) {
      EXPECT_EQ(budget->spentMicroKrw, 1200);
    }
  }
  for (const auto& [configured, expected] :
       {std::pair<std::string, bool>{"true", true}, {R"("true")", false}, {"false", false}}) {
    replies["/customerAccount/usageReport"] = {200, R"({"configured":)" + configured + "," + report};
    auto monthly = loop.runUntilComplete(service.companyUsageReport());
    EXPECT_EQ(monthly.has_value(), expected) << configured;
    if (monthly) {
      EXPECT_EQ(monthly->requests, 4);
    }
  }
}

TEST_F(ScriptedService, AccountExportIsSavedAsIndentedJson) {
  auto& service = signedInClient("u1");
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.exportData()); }), "unavailable");
  std::optional<std::string> saved;
  service.setAccountExportSaver([&saved](std::string text) -> awaitable<std::optional<std::string>> {
    saved = std::move(text);
    co_return "file:///home/u/tarvik-account.json";
  });
  replies["/customerAccount/exportData"] = {200, R"({"email":"a@example.com","projects":[]})"};
  EXPECT_EQ(loop.runUntilComplete(service.exportData()), "file:///home/u/tarvik-account.json");
  EXPECT_EQ(bodies["/customerAccount/exportData"].back(), Json::object());
  EXPECT_EQ(saved, "{\n  \"formatVersion\": 1,\n  \"account\": {\n    \"email\": \"a@example.com\",\n"
                   "    \"projects\": []\n  }\n}");
}

TEST_F(ScriptedService, TeamWorkspaceCallsGuardTheIdentity) {
  // Nobody signed in: refused before anything is sent.
  auto& anonymous = makeClient();
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(anonymous.listIdeWorkspaces()); }),
            "state:AUTHENTICATION_REQUIRED");
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(anonymous.ideMembers("w1")); }), "state:AUTHENTICATION_REQUIRED");
  EXPECT_EQ(hits["/customerIdeWorkspace/listMine"] + hits["/customerIdeMembers/members"], 0);
  loop.runUntilComplete(anonymous.dispose());
  client.reset();

  auto& service = signedInClient("u1");
  struct Row {
    const char* path;
    std::string reply;
    std::function<void()> call;
    std::string expected;
  };
  auto run = [&](auto task) { return [this, &service, task] { loop.runUntilComplete(task(service)); }; };
  const std::vector<Row> rows = {
      {"/customerIdeWorkspace/listMine", R"({"schema":1,"userId":"u2","revision":1,"workspaces":[]})",
       run([](auto& s) { return s.listIdeWorkspaces(); }), "state:WORKSPACE_IDENTITY_CHANGED"},
      {"/customerIdeMembers/members", R"({"schema":1,"workspaceId":"w1","workspaceName":"W","userId":"u2",)"
                                      R"("observedAt":"x","members":[],"invitations":[]})",
       run([](auto& s) { return s.ideMembers("w1"); }), "state:WORKSPACE_IDENTITY_CHANGED"},
      {"/customerIdeMembers/members", R"({"schema":1,"workspaceId":"w9","workspaceName":"W","userId":"u1",)"
                                      R"("observedAt":"x","members":[],"invitations":[]})",
       run([](auto& s) { return s.ideMembers("w1"); }), "state:WORKSPACE_IDENTITY_CHANGED"},
      {"/customerIdeMembers/acceptInvitation", R"({"workspaceId":"w9"})",
       run([](auto& s) { return s.acceptIdeInvitation("i1"); }), "ok"},
      {"/customerIdeMembers/acceptInvitation", R"({"userId":"u2"})",
       run([](auto& s) { return s.acceptIdeInvitation("i1"); }), "state:WORKSPACE_IDENTITY_CHANGED"},
      {"/customerIdeKnowledge/state", R"({"userId":"u1","workspaceId":"w1","projectId":"other"})",
       run([](auto& s) { return s.ideKnowledgeState("w1", "k1", "u1"); }), "state:WORKSPACE_IDENTITY_CHANGED"},
      {"/customerIdeKnowledge/revoke", R"({"userId":"u1","workspaceId":"w1","projectId":"k1"})",
       run([](auto& s) { return s.revokeIdeKnowledge("w1", "k1", 1, "u2"); }), "state:WORKSPACE_IDENTITY_CHANGED"},
  };
  for (const auto& row : rows) {
    replies[row.path] = {200, row.reply};
    EXPECT_EQ(outcomeOf(row.call), row.expected) << row.path << " " << row.reply;
  }
  // The knowledge call for another user was never sent.
  EXPECT_EQ(hits["/customerIdeKnowledge/revoke"], 0);
  // The guarded calls tell the request layer whose call it is.
  EXPECT_EQ(hits["/customerIdeKnowledge/state"], 1);
}

// --- Builds ---------------------------------------------------------------------------

Scripted statusReply(const std::string& state, const std::string& code = "null") {
  return {200, R"({"state":")" + state + R"(","errorCode":)" + code + "}"};
}

TEST_F(ScriptedService, EditSubmitsWithAKeyAndFollowsTheJobToTheNewSnapshot) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/edit"] = {200, R"({"id":"j1"})"};
  queued["/customerWorkspace/buildStatus"] = {statusReply("queued"), statusReply("running"), statusReply("succeeded")};
  replies["/customerWorkspace/snapshot"] = {200, kProjectSnapshot};
  auto snapshot = drive(service.editConversation("p1", "c1", "메뉴를 바꿔 줘"));
  EXPECT_EQ(snapshot.projects.size(), 1u);

  const auto edit = bodies["/customerWorkspace/edit"].back();
  EXPECT_EQ(edit["projectId"], "p1");
  EXPECT_EQ(edit["instruction"], "메뉴를 바꿔 줘");
  EXPECT_EQ(edit["conversationId"], "c1");
  EXPECT_EQ(edit["requestKey"].get<std::string>().size(), 43u);
  EXPECT_EQ(bodies["/customerWorkspace/buildStatus"].back(), (Json{{"jobId", "j1"}}));
  const auto& polls = arrivals["/customerWorkspace/buildStatus"];
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[1] - polls[0], platform::Duration(1s));
  EXPECT_EQ(polls[2] - polls[1], platform::Duration(1s));

  // The key belongs to one build: a new build draws a new one.
  queued["/customerWorkspace/buildStatus"] = {statusReply("succeeded")};
  drive(service.editConversation("p1", "c1", "메뉴를 바꿔 줘"));
  EXPECT_NE(bodies["/customerWorkspace/edit"].back()["requestKey"], edit["requestKey"]);
}

TEST_F(ScriptedService, ARepeatedSubmissionAfterAFailedSendKeepsItsKey) {
  auto& service = signedInClient("u1");
  queued["/customerWorkspace/customize"] = {{503, ""}};
  replies["/customerWorkspace/customize"] = {200, R"({"id":"j1"})"};
  EXPECT_EQ(outcomeOf([&] { drive(service.customize("p1", "빵집 앱")); }), "api:503");
  queued["/customerWorkspace/buildStatus"] = {statusReply("succeeded")};
  drive(service.customize("p1", "빵집 앱"));
  const auto& sent = bodies["/customerWorkspace/customize"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_EQ(sent[0]["description"], "빵집 앱");
  EXPECT_FALSE(sent[0].contains("conversationId"));
}

TEST_F(ScriptedService, FinalBuildStatesEndTheWait) {
  auto& service = signedInClient("u1");
  const std::vector<std::tuple<Scripted, std::string, int>> rows = {
      {statusReply("failed", R"("GENERATION_TIMEOUT")"), "buildFailed:GENERATION_TIMEOUT", 0},
      {statusReply("failed"), "buildFailed:", 0},
      {statusReply("failed", R"("ai_token_limit")"), "tokenLimit", 1},
      {statusReply("failed", R"("ai_credit_limit")"), "buildFailed:ai_credit_limit", 1},
      {statusReply("failed", R"("ai_company_limit")"), "buildFailed:ai_company_limit", 1},
      {statusReply("cancelled"), "cancelled", 0},
      {statusReply("paused"), "format:Invalid build state", 0},
  };
  for (const auto& [reply, expected, reports] : rows) {
    queued["/customerWorkspace/buildStatus"] = {statusReply("running"), reply};
    const int before = limitReports;
    EXPECT_EQ(outcomeOf([&] { drive(service.waitForBuild("j1")); }), expected) << reply.body;
    EXPECT_EQ(limitReports - before, reports) << reply.body;
  }
}

TEST_F(ScriptedService, TransientStatusFailuresAreRetriedWithAGrowingPause) {
  auto& service = signedInClient("u1");
  std::deque<Scripted> script;
  script.push_back(statusReply("running"));
  for (int i = 0; i < 5; ++i) script.push_back(i == 2 ? Scripted{200, "[1]"} : Scripted{503, ""});
  script.push_back(statusReply("running"));  // resets the count
  for (int i = 0; i < 6; ++i) script.push_back({i == 0 ? 429 : 502, ""});
  queued["/customerWorkspace/buildStatus"] = script;
  EXPECT_EQ(outcomeOf([&] { drive(service.waitForBuild("j1")); }), "api:502");

  const auto& polls = arrivals["/customerWorkspace/buildStatus"];
  std::vector<long> gaps;
  for (std::size_t i = 1; i < polls.size(); ++i) {
    gaps.push_back(std::chrono::duration_cast<std::chrono::seconds>(polls[i] - polls[i - 1]).count());
  }
  EXPECT_EQ(gaps, (std::vector<long>{1, 2, 4, 6, 8, 10, 1, 2, 4, 6, 8, 10}));

  // A failure that is not transient is passed on at once.
  queued["/customerWorkspace/buildStatus"] = {{404, ""}};
  EXPECT_EQ(outcomeOf([&] { drive(service.waitForBuild("j1")); }), "api:404");
}

TEST_F(ScriptedService, ABuildStillRunningAfterThirtyMinutesEndsAsCancelled) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/buildStatus"] = statusReply("running");
  const auto start = clock.now();
  EXPECT_EQ(outcomeOf([&] { drive(service.waitForBuild("j1")); }), "cancelled");
  EXPECT_EQ(clock.now() - start, platform::Duration(1800s));
  EXPECT_EQ(hits["/customerWorkspace/buildStatus"], 1800);
}

TEST_F(ScriptedService, CancelDuringTheSubmissionCancelsTheJobTheServerMade) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/edit"] = {200, R"({"id":"j7"})"};
  replies["/customerWorkspace/cancelBuild"] = {200, "{}"};
  // The stop arrives while the edit is still on its way: no job id is known yet.
  hooks["/customerWorkspace/edit"] = [&service]() -> awaitable<void> { co_await service.cancelBuild(); };
  EXPECT_EQ(outcomeOf([&] { drive(service.edit("p1", "색을 바꿔 줘")); }), "cancelled");
  ASSERT_EQ(bodies["/customerWorkspace/cancelBuild"].size(), 1u);
  EXPECT_EQ(bodies["/customerWorkspace/cancelBuild"][0], (Json{{"jobId", "j7"}}));
  EXPECT_EQ(hits["/customerWorkspace/buildStatus"], 0);
}

TEST_F(ScriptedService, CancelWhileFollowingStopsTheWaitAndASecondCancelSendsNothing) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/edit"] = {200, R"({"id":"j1"})"};
  replies["/customerWorkspace/buildStatus"] = statusReply("running");
  queued["/customerWorkspace/cancelBuild"] = {{500, ""}};
  replies["/customerWorkspace/cancelBuild"] = {200, "{}"};
  std::string firstCancel;
  hooks["/customerWorkspace/buildStatus"] = [&]() -> awaitable<void> {
    if (hits["/customerWorkspace/buildStatus"] != 3) co_return;
    // A failed cancel changes nothing; the retry stops the build.
    try {
      co_await service.cancelBuild();
      firstCancel = "ok";
    } catch (const CustomerApiException& e) {
      firstCancel = std::to_string(e.status());
    }
    co_await service.cancelBuild();
  };
  EXPECT_EQ(outcomeOf([&] { drive(service.edit("p1", "색을 바꿔 줘")); }), "cancelled");
  EXPECT_EQ(firstCancel, "500");
  EXPECT_EQ(hits["/customerWorkspace/buildStatus"], 3);
  EXPECT_EQ(hits["/customerWorkspace/cancelBuild"], 2);
  // Nothing is followed any more: another stop sends nothing.
  loop.runUntilComplete(service.cancelBuild());
  EXPECT_EQ(hits["/customerWorkspace/cancelBuild"], 2);
}

TEST_F(ScriptedService, SignOutDuringTheSubmissionAbandonsTheJobWithoutCancelling) {
  auto& service = signedInClient("u1");
  replies["/customerWorkspace/edit"] = {200, R"({"id":"j1"})"};
  replies["/serverpod_auth_core.status/signOutDevice"] = {200, "{}"};
  hooks["/customerWorkspace/edit"] = [&service]() -> awaitable<void> { co_await service.signOut(); };
  EXPECT_EQ(outcomeOf([&] { drive(service.edit("p1", "색을 바꿔 줘")); }), "cancelled");
  EXPECT_EQ(hits["/customerWorkspace/cancelBuild"], 0);
  EXPECT_EQ(hits["/customerWorkspace/buildStatus"], 0);
}

TEST_F(ScriptedService, StartFromBaseKeepsItsKeyOnlyUntilAnAppWasStarted) {
  auto& service = signedInClient("u1");
  queued["/customerWorkspace/startFromBase"] = {{503, ""}};
  replies["/customerWorkspace/startFromBase"] = {200, kProjectSnapshot};
  EXPECT_EQ(outcomeOf([&] { loop.runUntilComplete(service.startFromBase()); }), "api:503");
  loop.runUntilComplete(service.startFromBase());
  loop.runUntilComplete(service.startFromBase());
  const auto& sent = bodies["/customerWorkspace/startFromBase"];
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["requestKey"].get<std::string>().size(), 43u);
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_NE(sent[1]["requestKey"], sent[2]["requestKey"]);
}

// --- The IDE-AI turn on a raw socket, to see the connection end -------------------------

class IdeAiTurn : public ScriptedService {
 protected:
  // A server that reads one request, never answers, and notes when the client closes.
  void listen() {
    acceptor.open(boost::asio::ip::tcp::v4());
    acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    acceptor.listen();
    loop.spawn(serve(), "test.ide-ai-server");
    base = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
  }

  awaitable<void> serve() {
    using boost::asio::use_awaitable;
    for (;;) {
      auto socket = co_await acceptor.async_accept(use_awaitable);
      boost::asio::streambuf buffer;
      co_await boost::asio::async_read_until(socket, buffer, "\r\n\r\n", use_awaitable);
      std::string head(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
      if (head.find("/customerIdeAi/turn") == std::string::npos) continue;  // analytics
      received = true;
      char byte;
      boost::system::error_code error;
      for (;;) {
        co_await socket.async_read_some(boost::asio::buffer(&byte, 1),
                                        boost::asio::redirect_error(use_awaitable, error));
        if (error) break;
      }
      closed = true;
    }
  }

  boost::asio::ip::tcp::acceptor acceptor{loop.context()};
  bool received = false;
  bool closed = false;
};

TEST_F(IdeAiTurn, ACancelledTurnFailsAsCancelledAndClosesItsConnection) {
  listen();
  auto& service = makeClient();
  platform::CancelSignal cancel;
  std::string outcome;
  Json request{{"messages", Json::array()}};
  platform::detail::spawnWithCompletion(loop.context(),
                                        [](CustomerServerService& s, Json r, platform::CancelSignal c,
                                           std::string& out) -> awaitable<void> {
                                          try {
                                            co_await s.ideAiTurn("rk", std::move(r), std::move(c));
                                            out = "ok";
                                          } catch (const CustomerIdeAiException& e) {
                                            out = e.code();
                                          }
                                        }(service, std::move(request), cancel, outcome),
                                        [](std::exception_ptr) {});
  ASSERT_TRUE(runLoopUntil(loop, [&] { return received; }));
  cancel.cancel();
  ASSERT_TRUE(runLoopUntil(loop, [&] { return closed && !outcome.empty(); }));
  EXPECT_EQ(outcome, "IDE_AI_CANCELLED");
  acceptor.close();
}

TEST_F(IdeAiTurn, ATurnThatTimesOutIsAbandonedOnTheWire) {
  listen();
  auto& service = makeClient();
  std::string outcome;
  platform::detail::spawnWithCompletion(
      loop.context(),
      [](CustomerServerService& s, std::string& out) -> awaitable<void> {
        Json request{{"messages", Json::array()}};
        platform::CancelSignal cancel;
        try {
          co_await s.ideAiTurn("rk", std::move(request), cancel);
        } catch (const platform::HttpTimeoutError&) {
          out = "timeout";
        }
      }(service, outcome),
      [](std::exception_ptr) {});
  ASSERT_TRUE(runLoopUntil(loop, [&] { return received; }));
  clock.advance(299s);
  EXPECT_FALSE(closed);
  clock.advance(1s);
  ASSERT_TRUE(runLoopUntil(loop, [&] { return closed && outcome == "timeout"; }));
  acceptor.close();
}

}  // namespace
}  // namespace tarvik::testing
