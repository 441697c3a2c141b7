#include "app/cloud/customer_records.hpp"

#include "app/cloud/customer_login_callback_page.hpp"
#include "app/cloud/customer_login_link.hpp"
#include "app/contracts/wire/iso_time.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

Json profile() {
  return Json::parse(R"({"email":"a@b.co","displayName":"A","businessName":"B","plan":"admin","aiEditsUsed":3,
                         "onboarded":true,"notificationsEnabled":false})");
}

Json workspace() {
  Json w = Json::object();
  w["account"] = profile();
  w["projects"] = Json::parse(R"([{"id":"p1","name":"Shop","currentRevisionId":"r2","previewUrl":"https://x/p",
      "shareUrl":null,"revisions":[{"id":"r1","label":"first","createdAt":"2026-01-02T03:04:05Z"},
                                   {"id":"r2","label":"second","createdAt":"2026-01-02T12:04:05.250+09:00"}]}])");
  w["activeBuild"] = Json::parse(R"({"id":"j","projectId":"p1","kind":"edit",
      "plan":{"id":"pl","name":"N","screens":["home"],"features":[],"brand":{"colors":["#A1b2C3"],"keywords":["x",3]}}})");
  return w;
}

std::string failureOf(const Json& value) {
  try {
    customerSnapshotFromWorkspace(value);
  } catch (const platform::FormatError& error) {
    return error.message();
  }
  return "";
}

TEST(CustomerRecords, DecodesAWorkspaceSnapshot) {
  const auto snapshot = customerSnapshotFromWorkspace(workspace());
  EXPECT_EQ(snapshot.account.role, CustomerRole::admin);
  EXPECT_EQ(snapshot.account.aiEditsUsed, 3);
  ASSERT_EQ(snapshot.projects.size(), 1u);
  const auto& project = snapshot.projects[0];
  EXPECT_EQ(project.previewUrl, "https://x/p");
  EXPECT_FALSE(project.shareUrl);
  EXPECT_FALSE(project.shareExpiresAt);
  ASSERT_EQ(project.revisions.size(), 2u);
  EXPECT_EQ(project.revisions[1].createdAt, parseIsoWallTime("2026-01-02T03:04:05.250Z"));
  ASSERT_TRUE(snapshot.activeBuild);
  EXPECT_FALSE(snapshot.activeBuild->conversationId);
  ASSERT_TRUE(snapshot.activeBuild->plan.brand);
  EXPECT_EQ(snapshot.activeBuild->plan.brand->keywords, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(snapshot.offline);
}

TEST(CustomerRecords, StrictOnRequiredMembersLenientOnOptionalOnes) {
  auto noEmail = workspace();
  noEmail["account"].erase("email");
  EXPECT_EQ(customerSnapshotFromWorkspace(noEmail).account.email, "");

  auto nullBuild = workspace();
  nullBuild["activeBuild"] = nullptr;
  EXPECT_FALSE(customerSnapshotFromWorkspace(nullBuild).activeBuild);

  auto badPlan = workspace();
  badPlan["account"]["plan"] = "enterprise";
  EXPECT_EQ(failureOf(badPlan), "Invalid plan");

  for (const char* missing : {"revisions", "currentRevisionId"}) {
    auto broken = workspace();
    broken["projects"][0].erase(missing);
    EXPECT_NE(failureOf(broken), "") << missing;
  }
  auto badTime = workspace();
  badTime["projects"][0]["revisions"][0]["createdAt"] = "yesterday";
  EXPECT_NE(failureOf(badTime), "");
}

TEST(CustomerRecords, BrandIsNoneWhenItsColoursBreakTheRule) {
  for (const char* text : {R"({"colors":["#12345G"]})", R"({"colors":[]})", R"({"colors":"#123456"})", R"("brand")",
                           R"({"colors":["#123456","123456"]})"}) {
    EXPECT_FALSE(CustomerBrand::fromJson(Json::parse(text))) << text;
  }
  auto brand = CustomerBrand::fromJson(Json::parse(R"({"colors":["#abcdef","#ABCDEF"],"tone":"calm","shape":1})"));
  ASSERT_TRUE(brand);
  EXPECT_EQ(brand->tone, "calm");
  EXPECT_FALSE(brand->shape);
  EXPECT_TRUE(brand->keywords.empty());
}

TEST(CustomerRecords, ProfileRoundTrip) {
  const auto account = customerAccountFromProfile(profile());
  EXPECT_EQ(customerAccountFromProfile(customerProfileJson(account)), account);
  const auto snapshot = customerSnapshotFromWorkspace(workspace());
  EXPECT_EQ(std::hash<CustomerSnapshot>{}(snapshot), std::hash<CustomerSnapshot>{}(customerSnapshotFromWorkspace(workspace())));
}

TEST(CustomerRecords, StartDateIsOptionalAndAFaultyOneIsDropped) {
  auto withDate = profile();
  withDate["createdAt"] = "2026-03-05T23:30:00Z";
  const auto account = customerAccountFromProfile(withDate);
  EXPECT_EQ(account.createdAt, parseIsoWallTime("2026-03-05T23:30:00Z"));
  EXPECT_EQ(customerAccountFromProfile(customerProfileJson(account)), account);
  for (const Json& faulty : {Json(nullptr), Json("yesterday"), Json(20260305)}) {
    auto broken = profile();
    broken["createdAt"] = faulty;
    EXPECT_FALSE(customerAccountFromProfile(broken).createdAt) << faulty.dump();
  }
  EXPECT_FALSE(customerAccountFromProfile(profile()).createdAt);
  EXPECT_FALSE(customerProfileJson(customerAccountFromProfile(profile())).contains("createdAt"));
}

TEST(CustomerLoginLink, AcceptsOnlyTheTwoLinkForms) {
  const std::string token(43, 'T');
  const std::string state = std::string(42, 's') + "-";
  const std::string fragment = "#token=" + token + "&state=" + state;
  const std::optional<std::string> web = "web.tarvik.example";
  const std::vector<std::pair<std::string, bool>> rows = {
      {"tarvik://desktop/auth/email" + fragment, true},
      {"https://web.tarvik.example/desktop/auth/email" + fragment, true},
      {"https://web.tarvik.example:443/desktop/auth/email" + fragment, true},
      {"https://web.tarvik.example:8443/desktop/auth/email" + fragment, false},
      {"https://evil.example/desktop/auth/email" + fragment, false},
      {"http://web.tarvik.example/desktop/auth/email" + fragment, false},
      {"tarvik://desktop/auth/email?x=1" + fragment, false},
      {"tarvik://desktop:1/auth/email" + fragment, false},
      {"tarvik://me@desktop/auth/email" + fragment, false},
      {"tarvik://desktop/auth/other" + fragment, false},
      {"tarvik://desktop/auth/email#token=" + token.substr(1) + "&state=" + state, false},
      {"tarvik://desktop/auth/email#token=" + token, false},
      {"tarvik://desktop/auth/email#token=" + token + "&state=" + std::string(42, 's') + "%", false},
  };
  for (const auto& [uri, valid] : rows) {
    auto link = CustomerLoginLink::parse(uri, web);
    EXPECT_EQ(link.has_value(), valid) << uri;
    if (link) {
      EXPECT_EQ(link->token, token);
      EXPECT_EQ(link->state, state);
    }
  }
}

TEST(CustomerLoginCallbackPage, PolicyHashesExactlyTheEmbeddedStyleAndScript) {
  const CustomerLoginCallbackPage page(CustomerLoginCallbackOutcome::succeeded);
  const auto html = page.html();
  const auto policy = page.contentSecurityPolicy();
  EXPECT_NE(html.find(std::string(CustomerLoginCallbackPage::styleSheet())), std::string::npos);
  EXPECT_NE(html.find("<script>history.replaceState(null, '', location.pathname);</script>"), std::string::npos);
  EXPECT_NE(policy.find(CustomerLoginCallbackPage::hashOf(CustomerLoginCallbackPage::styleSheet())),
            std::string::npos);
  EXPECT_EQ(policy.rfind("default-src 'none'; style-src 'sha256-", 0), 0u);
  EXPECT_NE(policy.find("; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"),
            std::string::npos);
  // One character more in either text changes its hash.
  const std::string style(CustomerLoginCallbackPage::styleSheet());
  const std::string script(CustomerLoginCallbackPage::script());
  EXPECT_NE(CustomerLoginCallbackPage::policyFor(style + " ", script), policy);
  EXPECT_NE(CustomerLoginCallbackPage::policyFor(style, script + " "), policy);
  EXPECT_EQ(CustomerLoginCallbackPage::hashOf(""), "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");

  for (auto [outcome, title] : {std::pair{CustomerLoginCallbackOutcome::failed, "로그인을 마치지 못했어요"},
                                {CustomerLoginCallbackOutcome::pending, "로그인을 마무리하고 있어요"},
                                {CustomerLoginCallbackOutcome::expired, "이 로그인 창은 더 이상 쓸 수 없어요"}}) {
    const auto text = CustomerLoginCallbackPage(outcome).html();
    EXPECT_NE(text.find(std::string("<title>") + title + " · Tarvik</title>"), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace tarvik
