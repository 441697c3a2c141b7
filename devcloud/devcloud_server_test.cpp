#include "devcloud/devcloud_server.hpp"

#include "devcloud/builder.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

extern char** environ;

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

std::string challengeOf(const std::string& verifier) {
  const auto digest = platform::sha256(verifier);
  char out[64];
  sodium_bin2base64(out, sizeof out, digest.data(), digest.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

class DevCloud : public ::testing::Test {
 protected:
  void SetUp() override {
    DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.accessTokenLifetime = 60s;
    options.now = [this] { return clock.wallNow(); };
    builder = std::make_shared<ScriptedBuilder>(options.now);
    options.builder = builder;
    server = std::make_unique<DevCloudServer>(loop.executor(), options);
    server->start();
  }
  void TearDown() override {
    server->close();
    loop.runUntilComplete(server->drained());
  }

  std::pair<int, Json> post(const std::string& path, const Json& body, const std::string& bearer = "") {
    platform::HttpRequest request;
    request.url = server->apiBase() + path;
    request.headers.push_back({"Content-Type", "application/json"});
    if (!bearer.empty()) request.headers.push_back({"Authorization", "Bearer " + bearer});
    request.body = body.dump();
    auto reply = loop.runUntilComplete(client.send(std::move(request)));
    auto json = Json::parse(reply.body.view().begin(), reply.body.view().end(), nullptr, false);
    return {reply.status, json};
  }

  /// The reply to a GET of `address`.
  platform::HttpResponse fetch(const std::string& address) {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = address;
    return loop.runUntilComplete(client.send(std::move(request)));
  }
  /// The status and body of the page at `address`.
  std::pair<int, std::string> page(const std::string& address) {
    auto reply = fetch(address);
    return {reply.status, std::string(reply.body.view())};
  }

  /// Signs `email` in through the browser flow and returns the token reply.
  Json browserSignIn(const std::string& email) {
    const std::string verifier(43, 'v');
    const std::string state(43, 's');
    auto [status, start] = post("customerDesktopAuth/start",
                                {{"provider", "github"},
                                 {"returnTo", "http://127.0.0.1:9/customer-auth/callback"},
                                 {"clientState", state},
                                 {"codeChallenge", challengeOf(verifier)}});
    EXPECT_EQ(status, 200);
    const auto url = start["url"].get<std::string>();
    const auto flow = url.substr(url.find("flow=") + 5);
    platform::HttpRequest form;
    form.url = server->webOrigin() + "login";
    form.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    form.body = "flow=" + flow + "&email=" + email;
    auto redirect = loop.runUntilComplete(client.send(std::move(form)));
    EXPECT_EQ(redirect.status, 303);
    const std::string location(redirect.header("location").value_or(""));
    const auto code = location.substr(location.find("code=") + 5, 43);
    // The wrong verifier is refused, and does not use the code up.
    EXPECT_EQ(post("gitHubIdp/login", {{"code", code}, {"codeVerifier", std::string(43, 'x')},
                                       {"redirectUri", start["redirectUri"]}}).first, 400);
    auto [ok, tokens] = post("gitHubIdp/login", {{"code", code}, {"codeVerifier", verifier},
                                                 {"redirectUri", start["redirectUri"]}});
    EXPECT_EQ(ok, 200);
    // A code is good once.
    EXPECT_EQ(post("gitHubIdp/login", {{"code", code}, {"codeVerifier", verifier},
                                       {"redirectUri", start["redirectUri"]}}).first, 400);
    return tokens;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  platform::HttpClient client{loop.executor(), clock};
  std::shared_ptr<ScriptedBuilder> builder;
  std::unique_ptr<DevCloudServer> server;
};

TEST_F(DevCloud, TokensExpireRotateAndAreRefusedOnceReplaced) {
  auto tokens = browserSignIn("user%40example.com");
  const auto access = tokens["token"].get<std::string>();
  const auto refresh = tokens["refreshToken"].get<std::string>();
  auto [status, snapshot] = post("customerWorkspace/snapshot", Json::object(), access);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(snapshot["account"]["email"], "user@example.com");
  EXPECT_EQ(snapshot["account"]["plan"], "free");

  clock.advance(61s);
  EXPECT_EQ(post("customerWorkspace/snapshot", Json::object(), access).first, 401);
  auto [refreshed, rotated] = post("refreshJwtTokens/refreshAccessToken", {{"refreshToken", refresh}});
  EXPECT_EQ(refreshed, 200);
  EXPECT_NE(rotated["refreshToken"], refresh);
  EXPECT_EQ(post("customerWorkspace/snapshot", Json::object(), rotated["token"].get<std::string>()).first, 200);
  auto [again, refused] = post("refreshJwtTokens/refreshAccessToken", {{"refreshToken", refresh}});
  EXPECT_EQ(again, 400);
  EXPECT_EQ(refused["className"], "serverpod_auth_core.RefreshTokenNotFoundException");
}

TEST_F(DevCloud, ErrorsUseTheServiceShape) {
  auto [status, body] = post("customerWorkspace/nothing", Json::object(), "");
  EXPECT_EQ(status, 401);
  auto [missing, error] = post("customerDesktopAuth/start", {{"provider", "github"},
                                                             {"returnTo", "https://evil.example/customer-auth/callback"},
                                                             {"clientState", std::string(43, 's')},
                                                             {"codeChallenge", std::string(43, 'c')}});
  EXPECT_EQ(missing, 400);
  EXPECT_EQ(error["className"], "customer.CustomerWorkspaceException");
  EXPECT_EQ(error["data"]["code"], "invalid_request");
}

TEST_F(DevCloud, AdministratorRoleComesFromTheStore) {
  server->store().ensureAdmin("admin@example.com");
  auto tokens = browserSignIn("admin%40example.com");
  auto [status, snapshot] = post("customerWorkspace/snapshot", Json::object(), tokens["token"].get<std::string>());
  EXPECT_EQ(snapshot["account"]["plan"], "admin");
}

TEST_F(DevCloud, TheLocalAdministratorHoldsOneSelectedAdminWorkspace) {
  // Made a customer of someone else's team first: the administrator still gets its own.
  const auto admin = server->store().findOrCreateAccount("admin@example.com");
  const auto boss = server->store().findOrCreateAccount("boss@example.com");
  const auto team = server->ideWorkspaces().seedWorkspace("남의 팀", boss.id);
  server->ideWorkspaces().seedMembership(team, admin.id, "customer");
  server->ensureAdmin("admin@example.com");
  server->ensureAdmin("admin@example.com");

  const auto access = browserSignIn("admin%40example.com")["token"].get<std::string>();
  auto [listed, catalogue] = post("customerIdeWorkspace/listMine", Json::object(), access);
  ASSERT_EQ(listed, 200);
  std::vector<Json> admins;
  for (const auto& workspace : catalogue["workspaces"]) {
    if (workspace["role"] == "admin") admins.push_back(workspace);
  }
  ASSERT_EQ(admins.size(), 1u);
  EXPECT_EQ(catalogue["selectedWorkspaceId"], admins[0]["id"]);
}

TEST_F(DevCloud, EachWorkspaceKeepsItsOwnNameMembersAndApps) {
  // A customer with an app of their own, made a member of a boss's default workspace.
  const auto access = browserSignIn("bora%40example.com")["token"].get<std::string>();
  ASSERT_EQ(post("customerWorkspace/startFromBase", {{"requestKey", "k1"}}, access).first, 200);
  const auto bora = server->store().findOrCreateAccount("bora@example.com");
  const auto boss = server->store().findOrCreateAccount("boss@example.com");
  const std::string team = server->ideWorkspaces().catalogueFor(boss)["workspaces"][0]["id"];
  server->ideWorkspaces().seedMembership(team, bora.id, "customer");

  auto [listed, catalogue] = post("customerIdeWorkspace/listMine", Json::object(), access);
  ASSERT_EQ(listed, 200);
  std::map<std::string, Json> byName;
  for (const auto& workspace : catalogue["workspaces"]) byName[workspace["name"].get<std::string>()] = workspace;
  ASSERT_EQ(byName.size(), 2u) << catalogue.dump();
  const Json own = byName["bora의 작업 공간"];
  EXPECT_EQ(own["role"], "customer") << "a customer is no administrator of their own space either";
  EXPECT_EQ(own["memberCount"], 1);
  EXPECT_EQ(own["appCount"], 1);
  EXPECT_EQ(own["isDefault"], true);
  EXPECT_EQ(catalogue["selectedWorkspaceId"], own["id"]);
  const Json theirs = byName["boss의 작업 공간"];
  EXPECT_EQ(theirs["id"], team);
  EXPECT_EQ(theirs["role"], "customer");
  EXPECT_EQ(theirs["memberCount"], 2);
  EXPECT_EQ(theirs["appCount"], 0);
  EXPECT_EQ(theirs["isDefault"], false);

  const auto appsOf = [&](const std::string& token) {
    std::vector<std::string> names;
    const Json snapshot = post("customerWorkspace/snapshot", Json::object(), token).second;
    for (const auto& project : snapshot["projects"]) names.push_back(project["name"].get<std::string>());
    return names;
  };
  const std::string ownApp = post("customerWorkspace/snapshot", Json::object(), access).second["projects"][0]["id"];

  // Switched to the team, the customer sees the team's apps; an app made there is the
  // team's, counted there, and seen by its other members in that workspace.
  ASSERT_EQ(post("customerIdeWorkspace/switchWorkspace", {{"workspaceKey", team}, {"expectedRevision", 0}}, access).first,
            200);
  EXPECT_TRUE(appsOf(access).empty());
  auto [started, inTeam] = post("customerWorkspace/startFromBase", {{"requestKey", "k2"}}, access);
  ASSERT_EQ(started, 200);
  ASSERT_EQ(inTeam["projects"].size(), 1u);
  EXPECT_EQ(inTeam["projects"][0]["name"], "내 가게 앱") << "named by the count of the team's apps";
  const std::string teamApp = inTeam["projects"][0]["id"];
  byName.clear();
  const Json relisted = post("customerIdeWorkspace/listMine", Json::object(), access).second;
  for (const auto& workspace : relisted["workspaces"]) byName[workspace["name"].get<std::string>()] = workspace;
  EXPECT_EQ(byName["bora의 작업 공간"]["appCount"], 1);
  EXPECT_EQ(byName["boss의 작업 공간"]["appCount"], 1);
  const auto bossAccess = browserSignIn("boss%40example.com")["token"].get<std::string>();
  EXPECT_EQ(appsOf(bossAccess), std::vector<std::string>{"내 가게 앱"});
  EXPECT_EQ(post("customerConversation/list", {{"projectId", teamApp}}, bossAccess).first, 200);
  EXPECT_EQ(post("customerKnowledge/load", {{"projectId", teamApp}}, bossAccess).first, 200);
  // The customer's own app stays theirs alone.
  EXPECT_EQ(post("customerConversation/list", {{"projectId", ownApp}}, bossAccess).first, 404);
  EXPECT_EQ(post("customerWorkspace/sourceFiles", {{"projectId", ownApp}, {"revisionId", "x"}}, bossAccess).first, 404);

  // Back in their own workspace the customer sees their own app again, not the team's.
  ASSERT_EQ(
      post("customerIdeWorkspace/switchWorkspace", {{"workspaceKey", own["id"]}, {"expectedRevision", 1}}, access).first,
      200);
  EXPECT_EQ(appsOf(access), std::vector<std::string>{"내 가게 앱"});
  EXPECT_EQ(post("customerWorkspace/snapshot", Json::object(), access).second["projects"][0]["id"], ownApp);

  // Taken out of the team, the customer can no longer open its app.
  server->ideWorkspaces().removeMembership(team, bora.id);
  EXPECT_EQ(post("customerConversation/list", {{"projectId", teamApp}}, access).first, 404);
}

TEST_F(DevCloud, KnowledgeIsPublishedOnTheWebOriginUntilRevoked) {
  server->ensureAdmin("admin@example.com");
  const auto access = browserSignIn("admin%40example.com")["token"].get<std::string>();
  const auto workspace = post("customerIdeWorkspace/listMine", Json::object(), access).second["selectedWorkspaceId"];
  const Json scope{{"workspaceKey", workspace}, {"projectKey", "project_identity-0001"}};
  auto with = [&](Json extra) {
    for (auto& [key, value] : scope.items()) extra[key] = value;
    return extra;
  };
  auto [prepared, draft] =
      post("customerIdeKnowledge/prepare",
           with({{"projectName", "빵집 <안내>"},
                 {"documents", {{{"id", "a.md"}, {"title", "주문"}, {"content", "<script>alert(1)</script>"}}}},
                 {"expectedVersion", 0},
                 {"requestKey", std::string(48, '1')}}),
           access);
  ASSERT_EQ(prepared, 200) << draft.dump();
  auto [published, state] =
      post("customerIdeKnowledge/publish", with({{"expectedVersion", 1}, {"draftKey", draft["draftKey"]}}), access);
  ASSERT_EQ(published, 200) << state.dump();
  const auto url = state["publicUrl"].get<std::string>();
  ASSERT_EQ(url.rfind(server->webOrigin(), 0), 0u);

  auto get = [&](const std::string& address) { return page(address); };
  auto [shown, page] = get(url);
  EXPECT_EQ(shown, 200);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(post("customerIdeKnowledge/revoke", with({{"expectedVersion", 2}}), access).first, 200);
  EXPECT_EQ(get(url).first, 404);
  EXPECT_EQ(post("customerIdeKnowledge/state", scope, "").first, 401);
}

TEST_F(DevCloud, CustomerKnowledgeIsPublicOnTheWebOriginUntilWithdrawn) {
  const auto access = browserSignIn("owner%40example.com")["token"].get<std::string>();
  const auto snapshot = post("customerWorkspace/startFromBase", {{"requestKey", "k1"}}, access).second;
  const std::string app = snapshot["projects"][0]["id"];
  auto state = post("customerKnowledge/load", {{"projectId", app}}, access).second;
  state = post("customerKnowledge/save",
               {{"projectId", app}, {"documentId", "overview"}, {"summary", ""}, {"content", "<b>빵</b> 굽는 집"},
                {"version", 0}, {"sourceRevisionId", state["sourceRevisionId"]}},
               access)
              .second;
  auto [published, reply] =
      post("customerKnowledge/publish", {{"projectId", app}, {"documentIds", {"overview"}}, {"version", 1}}, access);
  ASSERT_EQ(published, 200) << reply.dump();
  const auto url = reply["publicUrl"].get<std::string>();
  ASSERT_EQ(url.rfind(server->webOrigin() + "customer/knowledge/", 0), 0u) << url;

  auto get = [&](const std::string& address) { return page(address); };
  auto [shown, page] = get(url);
  EXPECT_EQ(shown, 200);
  EXPECT_NE(page.find("&lt;b&gt;빵&lt;/b&gt; 굽는 집"), std::string::npos);
  EXPECT_EQ(post("customerKnowledge/publish", {{"projectId", app}, {"documentIds", Json::array()}, {"version", 2}}, access).first,
            200);
  EXPECT_EQ(get(url).first, 404);
  EXPECT_EQ(post("customerKnowledge/load", {{"projectId", app}}, "").first, 401);
}

TEST_F(DevCloud, TeamWorkspacesCheckMembershipRevisionNamesAndRequestKeys) {
  const auto access = browserSignIn("user%40example.com")["token"].get<std::string>();
  const auto user = server->store().findOrCreateAccount("user@example.com");
  // Account ids are version-4 UUIDs.
  ASSERT_EQ(user.id.size(), 36u);
  EXPECT_EQ(user.id[14], '4');

  auto [listed, catalogue] = post("customerIdeWorkspace/listMine", Json::object(), access);
  ASSERT_EQ(listed, 200);
  EXPECT_EQ(catalogue["userId"], user.id);
  EXPECT_EQ(catalogue["revision"], 0);
  ASSERT_EQ(catalogue["workspaces"].size(), 1u);
  EXPECT_EQ(catalogue["selectedWorkspaceId"], catalogue["workspaces"][0]["id"]);

  const auto stranger = server->store().findOrCreateAccount("stranger@example.com");
  const auto foreign = server->ideWorkspaces().seedWorkspace("남의 팀", stranger.id);
  const std::string name81(81, 'a');
  const struct {
    const char* method;
    Json body;
    int status;
    const char* code;
  } refusals[] = {
      {"switchWorkspace", {{"workspaceKey", foreign}, {"expectedRevision", 0}}, 403, "workspace_forbidden"},
      {"switchWorkspace", {{"workspaceKey", "x' OR 1=1 --"}, {"expectedRevision", 0}}, 400, "invalid_request"},
      {"switchWorkspace", {{"workspaceKey", foreign}}, 400, "invalid_request"},
      {"switchWorkspace", {{"workspaceKey", foreign}, {"expectedRevision", 7}}, 409, "revision_conflict"},
      {"create", {{"name", "   "}, {"requestKey", "k"}}, 400, "invalid_name"},
      {"create", {{"name", name81}, {"requestKey", "k"}}, 400, "invalid_name"},
      {"create", {{"name", "a\tb"}, {"requestKey", "k"}}, 400, "invalid_name"},
      {"create", {{"name", "팀"}}, 400, "invalid_request"},
  };
  for (const auto& refusal : refusals) {
    auto [status, error] = post(std::string("customerIdeWorkspace/") + refusal.method, refusal.body, access);
    EXPECT_EQ(status, refusal.status) << refusal.body.dump();
    EXPECT_EQ(error["data"]["code"], refusal.code) << refusal.body.dump();
  }

  auto [created, first] = post("customerIdeWorkspace/create", {{"name", std::string(80, 'a')}, {"requestKey", "k"}}, access);
  ASSERT_EQ(created, 200);
  auto [again, second] = post("customerIdeWorkspace/create", {{"name", std::string(80, 'a')}, {"requestKey", "k"}}, access);
  ASSERT_EQ(again, 200);
  EXPECT_EQ(first["createdWorkspaceId"], second["createdWorkspaceId"]);
  EXPECT_EQ(second["workspaces"].size(), 2u);
  EXPECT_EQ(second["selectedWorkspaceId"], catalogue["selectedWorkspaceId"]);

  const auto team = second["createdWorkspaceId"].get<std::string>();
  auto [switched, after] = post("customerIdeWorkspace/switchWorkspace", {{"workspaceKey", team}, {"expectedRevision", 0}}, access);
  ASSERT_EQ(switched, 200);
  EXPECT_EQ(after["selectedWorkspaceId"], team);
  EXPECT_EQ(after["revision"], 1);
  EXPECT_EQ(post("customerIdeWorkspace/switchWorkspace", {{"workspaceKey", team}, {"expectedRevision", 0}}, access).first,
            409);

  // A selection the account lost falls back to its default workspace.
  server->ideWorkspaces().removeMembership(team, user.id);
  auto [relisted, fallback] = post("customerIdeWorkspace/listMine", Json::object(), access);
  EXPECT_EQ(fallback["selectedWorkspaceId"], catalogue["selectedWorkspaceId"]);
  EXPECT_EQ(fallback["workspaces"].size(), 1u);
}

TEST_F(DevCloud, IconSetsAnswerOnlyTheIconsAskedFor) {
  auto get = [&](const std::string& path) {
    auto reply = fetch(server->apiBase() + path);
    return std::pair{reply.status, Json::parse(reply.body.view().begin(), reply.body.view().end(), nullptr, false)};
  };
  // "bold" is an alias in the pinned set: it comes with the icon it points at.
  auto [status, set] = get("icons/lucide.json?icons=house,bold,no-such-icon");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(set["prefix"], "lucide");
  EXPECT_EQ(set["width"], 24);
  ASSERT_EQ(set["icons"].size(), 2u);
  EXPECT_TRUE(set["icons"]["house"]["body"].is_string());
  EXPECT_EQ(set["aliases"]["bold"]["parent"], "letter-b");
  EXPECT_TRUE(set["icons"].contains("letter-b"));
  // Names arrive percent-encoded.
  EXPECT_EQ(get("icons/lucide.json?icons=%68ouse").second["icons"].size(), 1u);

  for (const char* path : {"icons/nothing-pinned.json?icons=a", "icons/..%2Flucide.json?icons=house",
                           "icons/Lucide.json?icons=house", "icons/lucide?icons=house"}) {
    EXPECT_EQ(get(path).first, 404) << path;
  }
  EXPECT_EQ(get("icons/lucide.json").first, 400);
  EXPECT_EQ(server->requests("icons/lucide.json"), 3);
}

TEST_F(DevCloud, TheBaseAppPageIsServedOnTheWebOrigin) {
  platform::HttpRequest request;
  request.method = "GET";
  request.url = server->webOrigin() + "customer/base/index.html";
  auto reply = loop.runUntilComplete(client.send(std::move(request)));
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(std::string(reply.body.view()).find("<title>단골 예약</title>"), std::string::npos);
}

TEST_F(DevCloud, EachBuiltRevisionHasItsOwnPreviewPageOnTheWebOrigin) {
  const auto access = browserSignIn("cafe%40example.com")["token"].get<std::string>();
  auto get = [&](const std::string& address) {
    auto answer = fetch(address);
    return std::tuple{answer.status, std::string(answer.body.view()),
                      std::string(answer.header("content-security-policy").value_or(""))};
  };
  // Builds `instruction` to its end and returns the app as the snapshot then has it.
  auto build = [&](const std::string& method, const std::string& app, const std::string& instruction) {
    auto [status, job] = post("customerWorkspace/" + method,
                              {{"projectId", app},
                               {method == "edit" ? "instruction" : "description", instruction},
                               {"requestKey", "key-" + instruction}},
                              access);
    EXPECT_EQ(status, 200) << job.dump();
    clock.advance(5s);
    EXPECT_EQ(post("customerWorkspace/buildStatus", {{"jobId", job["id"]}}, access).second["state"], "succeeded");
    return post("customerWorkspace/snapshot", Json::object(), access).second["projects"][0];
  };

  const auto started = post("customerWorkspace/startFromBase", {{"requestKey", "k1"}}, access).second["projects"][0];
  const std::string app = started["id"];
  const std::string base = started["currentRevisionId"];
  // The base app's first revision was not built: it is shown by the base app page.
  EXPECT_TRUE(started["previewUrl"].is_null());

  builder->enqueue({.runningFor = 0s,
                    .files = {{"lib/main.dart",
                               "const accent = Color(0xFF2E7D32);\n"
                               "Widget build(BuildContext c) => Column(children: [Text('<오늘의 커피>'), Text(title)]);\n"}}});
  const auto customized = build("customize", app, "성수동 카페예요");
  const std::string first = customized["previewUrl"];
  EXPECT_EQ(first, server->webOrigin() + "customer/preview/" + customized["currentRevisionId"].get<std::string>() + "/");
  {
    auto [status, html, policy] = get(first);
    EXPECT_EQ(status, 200);
    EXPECT_NE(html.find("<title>내 가게 앱</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("성수동 카페예요"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;오늘의 커피&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("--accent:#2e7d32"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(policy, "default-src 'none'; style-src 'unsafe-inline'");
  }

  // The next revision gets a page of its own, made from its files; the earlier one stays
  // for the history.
  const auto edited = build("edit", app, "메뉴에 <b>라떼</b> 넣어 줘");
  const std::string second = edited["previewUrl"];
  EXPECT_NE(second, first);
  {
    auto [status, html, policy] = get(second);
    EXPECT_EQ(status, 200);
    EXPECT_NE(html.find("<li>메뉴에 &lt;b&gt;라떼&lt;/b&gt; 넣어 줘</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("--accent:#2e7d32"), std::string::npos) << html;
  }
  EXPECT_EQ(std::get<0>(get(first)), 200);

  // Restoring the base app's revision goes back to the base app page.
  auto [restored, restoredSnapshot] =
      post("customerWorkspace/restoreRevision", {{"projectId", app}, {"revisionId", base}}, access);
  ASSERT_EQ(restored, 200) << restoredSnapshot.dump();
  EXPECT_TRUE(restoredSnapshot["projects"][0]["previewUrl"].is_null());

  for (const std::string& path : {"customer/preview/" + base + "/", std::string("customer/preview/r_unknown/"),
                                  std::string("customer/preview//"), "customer/preview/" + base}) {
    EXPECT_EQ(std::get<0>(get(server->webOrigin() + path)), 404) << path;
  }
  EXPECT_EQ(post("customerWorkspace/deleteProject", {{"projectId", app}, {"confirmationName", "내 가게 앱"}}, access).first,
            200);
  EXPECT_EQ(std::get<0>(get(second)), 404);
}

TEST_F(DevCloud, AnOpenPreviewLinkShowsTheAppsCurrentScreenWithoutSigningIn) {
  const auto access = browserSignIn("cafe%40example.com")["token"].get<std::string>();
  auto get = [&](const std::string& address) { return page(address); };
  auto share = [&](const std::string& app, bool enabled) {
    auto [status, snapshot] = post("customerWorkspace/share", {{"projectId", app}, {"enabled", enabled}}, access);
    EXPECT_EQ(status, 200) << snapshot.dump();
    return snapshot["projects"][0];
  };
  const std::string app =
      post("customerWorkspace/startFromBase", {{"requestKey", "k1"}}, access).second["projects"][0]["id"];
  const std::string link = share(app, true)["shareUrl"];
  ASSERT_EQ(link.rfind(server->webOrigin() + "share/", 0), 0u) << link;

  // Still the base app: the base app's page.
  auto [status, html] = get(link);
  EXPECT_EQ(status, 200);
  EXPECT_NE(html.find("<title>단골 예약</title>"), std::string::npos) << html;

  // After a build the same link shows the new revision's page.
  auto [started, job] = post("customerWorkspace/customize",
                             {{"projectId", app}, {"description", "성수동 카페예요"}, {"requestKey", "c1"}}, access);
  ASSERT_EQ(started, 200) << job.dump();
  clock.advance(5s);
  ASSERT_EQ(post("customerWorkspace/buildStatus", {{"jobId", job["id"]}}, access).second["state"], "succeeded");
  std::tie(status, html) = get(link);
  EXPECT_EQ(status, 200);
  EXPECT_NE(html.find("성수동 카페예요"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // A closed link, a made-up one and an empty one are not found; renewing gives a link
  // that answers again, until its time runs out.
  share(app, false);
  for (const auto& address : {link, server->webOrigin() + "share/made-up", server->webOrigin() + "share/"}) {
    EXPECT_EQ(get(address).first, 404) << address;
  }
  const std::string renewed = share(app, true)["shareUrl"];
  EXPECT_EQ(get(renewed).first, 200);
  clock.advance(std::chrono::hours(7 * 24) + 1s);
  std::tie(status, html) = get(renewed);
  EXPECT_EQ(status, 410);
  EXPECT_NE(html.find("링크가 만료됐어요"), std::string::npos) << html;
}

TEST(DevCloudProgram, StartsOnAnEphemeralPortAndStopsCleanly) {
  const auto data = std::filesystem::temp_directory_path() / ("devcloud-test-" + std::to_string(::getpid()));
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string dataArg = data.string();
  const char* argv[] = {TARVIK_DEVCLOUD_EXECUTABLE, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                        dataArg.c_str(), "--create-admin", "admin@example.com", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* stream = ::fdopen(out[0], "r");
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  const std::string first(line);
  ASSERT_EQ(first.rfind("devcloud: api http://127.0.0.1:", 0), 0u) << first;
  const auto api = first.substr(14, first.find(' ', 14) - 14);

  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  platform::HttpClient http(loop.executor(), clock);
  platform::HttpRequest request;
  request.url = api + "customerWorkspace/snapshot";
  request.body = "{}";
  EXPECT_EQ(loop.runUntilComplete(http.send(std::move(request))).status, 401);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(stream);
  EXPECT_TRUE(std::filesystem::exists(data / "devcloud.sqlite"));
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace tarvik::devcloud
