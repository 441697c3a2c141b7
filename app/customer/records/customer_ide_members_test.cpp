#include "app/customer/records/customer_ide_members.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace tarvik {
namespace {

const std::string kMembersWorkspace(48, 'a');
constexpr const char* kMembersViewer = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

std::string memberUser(int n) {
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "00000000-0000-0000-0000-%012x", n);
  return buffer;
}

std::string invitationKey(int n) {
  char buffer[49];
  std::snprintf(buffer, sizeof buffer, "%048x", n);
  return buffer;
}

Json memberJson(const std::string& userId, const char* role = "customer") {
  return {{"userId", userId},
          {"role", role},
          {"enabled", true},
          {"blocked", false},
          {"version", 3},
          {"name", ""},
          {"email", "a@example.com"},
          {"businessName", ""},
          {"lastSeenAt", nullptr},
          {"permissions", {{"builder", true}, {"code", true}, {"agent", false}, {"deploy", false}, {"members", true}}},
          {"projects", Json::array()}};
}

Json invitationJson(int n) {
  return {{"id", invitationKey(n)},
          {"workspaceId", kMembersWorkspace},
          {"email", "new@example.com"},
          {"role", "customer"},
          {"createdAt", "2026-05-01T00:00:00Z"},
          {"expiresAt", "2026-05-08T00:00:00Z"},
          {"version", 0},
          {"deliveryState", "sent"},
          {"sentAt", nullptr}};
}

Json membersJson() {
  return {{"schema", 1},
          {"workspaceId", kMembersWorkspace},
          {"workspaceName", "우리 팀"},
          {"userId", kMembersViewer},
          {"observedAt", "2026-05-02T00:00:00+09:00"},
          {"members", Json::array({memberJson(kMembersViewer, "admin"), memberJson(memberUser(1))})},
          {"invitations", Json::array({invitationJson(1)})}};
}

Json inboxJson() {
  Json invitation = invitationJson(1);
  invitation["workspaceName"] = "우리 팀";
  return {{"schema", 1}, {"userId", kMembersViewer}, {"observedAt", "2026-05-02T00:00:00Z"},
          {"invitations", Json::array({invitation})}};
}

template <typename Record>
std::string membersError(const Json& json) {
  try {
    Record::fromJson(json);
    return "accepted";
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const CustomerTypeError&) {
    return "type";
  }
}

TEST(CustomerIdeMembers, RefusesEachBrokenRuleWithItsMessage) {
  using Change = std::function<void(Json&)>;
  const std::vector<std::tuple<const char*, Change, const char*>> cases{
      {"as given", [](Json&) {}, "accepted"},
      {"schema 2 before the rest", [](Json& s) { s = {{"schema", 2}}; }, "Unknown member schema"},
      {"schema missing", [](Json& s) { s.erase("schema"); }, "Unknown member schema"},
      {"member role owner", [](Json& s) { s["members"][1]["role"] = "owner"; }, "Unknown member role"},
      {"invitation role owner", [](Json& s) { s["invitations"][0]["role"] = "owner"; }, "Unknown member role"},
      {"viewer disabled", [](Json& s) { s["members"][0]["enabled"] = false; }, "Invalid member snapshot"},
      {"viewer blocked", [](Json& s) { s["members"][0]["blocked"] = true; }, "Invalid member snapshot"},
      {"viewer without members right", [](Json& s) { s["members"][0]["permissions"]["members"] = false; }, "Invalid member snapshot"},
      {"viewer a customer", [](Json& s) { s["members"][0]["role"] = "customer"; }, "Invalid member snapshot"},
      {"viewer missing", [](Json& s) { s["members"].erase(0); }, "Invalid member snapshot"},
      {"member twice", [](Json& s) { s["members"][1]["userId"] = kMembersViewer; }, "Invalid member snapshot"},
      {"blank workspace name", [](Json& s) { s["workspaceName"] = "  "; }, "Invalid member snapshot"},
      {"invitation of another workspace", [](Json& s) { s["invitations"][0]["workspaceId"] = std::string(48, 'b'); }, "Invalid member snapshot"},
      {"invitation twice", [](Json& s) { s["invitations"].push_back(invitationJson(1)); }, "Invalid member snapshot"},
      {"permission missing", [](Json& s) { s["members"][1]["permissions"].erase("deploy"); }, "Invalid member record"},
      {"sixth permission", [](Json& s) { s["members"][1]["permissions"]["billing"] = true; }, "Invalid member record"},
      {"permission not a flag", [](Json& s) { s["members"][1]["permissions"]["code"] = 1; }, "type"},
      {"negative version", [](Json& s) { s["members"][1]["version"] = -1; }, "Invalid member record"},
      {"project id of 100", [](Json& s) { s["members"][1]["projects"].push_back({{"id", std::string(100, 'p')}, {"name", ""}, {"createdAt", "2026-01-01T00:00:00Z"}}); }, "accepted"},
      {"project id of 101", [](Json& s) { s["members"][1]["projects"].push_back({{"id", std::string(101, 'p')}, {"name", ""}, {"createdAt", "2026-01-01T00:00:00Z"}}); }, "Invalid project id"},
      {"empty project id", [](Json& s) { s["members"][1]["projects"].push_back({{"id", ""}, {"name", ""}, {"createdAt", "2026-01-01T00:00:00Z"}}); }, "Invalid project id"},
      {"expiry at creation", [](Json& s) { s["invitations"][0]["expiresAt"] = "2026-05-01T00:00:00Z"; }, "Invalid invitation"},
      {"other delivery state", [](Json& s) { s["invitations"][0]["deliveryState"] = "bounced"; }, "Invalid invitation"},
      {"invitation id upper case", [](Json& s) { s["invitations"][0]["id"] = std::string(48, 'A'); }, "Invalid invitation"},
  };
  for (const auto& [name, change, want] : cases) {
    Json json = membersJson();
    change(json);
    EXPECT_EQ(membersError<CustomerIdeMembers>(json), want) << name;
  }
}

TEST(CustomerIdeMembers, ListLimits) {
  for (const auto& [members, invitations, want] : std::vector<std::tuple<int, int, const char*>>{
           {1000, 200, "accepted"}, {1001, 0, "Invalid member snapshot"}, {1, 201, "Invalid member snapshot"}}) {
    Json json = membersJson();
    json["members"] = Json::array({memberJson(kMembersViewer, "admin")});
    for (int i = 1; i < members; ++i) json["members"].push_back(memberJson(memberUser(i)));
    json["invitations"] = Json::array();
    for (int i = 0; i < invitations; ++i) json["invitations"].push_back(invitationJson(i));
    EXPECT_EQ(membersError<CustomerIdeMembers>(json), want) << members << "/" << invitations;
  }
  Json inbox = inboxJson();
  const Json one = inbox["invitations"][0];
  inbox["invitations"] = Json::array();
  for (int i = 0; i < 201; ++i) {
    inbox["invitations"].push_back(one);
    inbox["invitations"].back()["id"] = invitationKey(i);
  }
  EXPECT_EQ(membersError<CustomerIdeInvitations>(inbox), "Invalid invitation inbox");
  inbox["invitations"].erase(200);
  EXPECT_EQ(membersError<CustomerIdeInvitations>(inbox), "accepted");
}

TEST(CustomerIdeInvitations, InboxNeedsWorkspaceNames) {
  EXPECT_EQ(membersError<CustomerIdeInvitations>(inboxJson()), "accepted");
  Json json = inboxJson();
  json["schema"] = 2;
  EXPECT_EQ(membersError<CustomerIdeInvitations>(json), "Unknown invitation schema");
  json = inboxJson();
  json["invitations"][0].erase("workspaceName");
  EXPECT_EQ(membersError<CustomerIdeInvitations>(json), "Invalid invitation inbox");
  json["invitations"][0]["workspaceName"] = " \t ";
  EXPECT_EQ(membersError<CustomerIdeInvitations>(json), "Invalid invitation inbox");
}

TEST(CustomerIdeInvitation, DaysLeftRoundsUpAndEndsAtExpiry) {
  const auto invitation = CustomerIdeInvitation::fromJson(invitationJson(1));
  using std::chrono::microseconds;
  using namespace std::chrono_literals;
  for (const auto& [left, want] : std::vector<std::pair<microseconds, std::int64_t>>{
           {7 * 24h, 7}, {6 * 24h + 1s, 7}, {6 * 24h, 6}, {microseconds(1), 1}, {0us, 0}, {-1s, 0}}) {
    const auto now = invitation.expiresAt - left;
    EXPECT_EQ(invitation.daysLeft(now), want) << left.count();
    EXPECT_EQ(invitation.expired(now), left <= 0us);
  }
}

TEST(CustomerIdeMember, LabelsAndCounts) {
  const auto snapshot = CustomerIdeMembers::fromJson(membersJson());
  EXPECT_EQ(snapshot.find(memberUser(1))->roleLabel(), "고객");
  EXPECT_EQ(snapshot.find(kMembersViewer)->roleLabel(), "Admin");
  EXPECT_EQ(snapshot.find(kMembersViewer)->enabledPermissions(), 3);
  EXPECT_EQ(snapshot.find("nobody"), nullptr);
  EXPECT_EQ(formatUtc(snapshot.observedAt), "2026-05-01T15:00:00.000Z");
}

}  // namespace
}  // namespace tarvik
