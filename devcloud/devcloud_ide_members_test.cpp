#include "devcloud/devcloud_ide_members.hpp"

#include "devcloud/devcloud_ide_workspaces.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tarvik::devcloud {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

/// The member endpoint over an in-memory store, a hand-moved clock and a mailer that
/// records what it sends and refuses the addresses in `undeliverable`.
class IdeMembersEndpoint : public ::testing::Test {
 protected:
  std::pair<int, Json> call(const Account& account, const std::string& method, const Json& body) {
    auto reply = members.handle(method, account, body);
    if (!reply) return {0, Json()};
    const auto text = reply->body.view();
    return {reply->status, Json::parse(text.begin(), text.end())};
  }

  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 9h;
  WallClock clock = [this] { return now; };
  DevCloudStore store{":memory:", clock, 600s, 3600s};
  DevCloudIdeWorkspaces workspaces{store.database(), clock};
  std::vector<std::string> mailed;
  std::vector<std::string> undeliverable;
  DevCloudIdeMembers members{store.database(), clock,
                             [this](const std::string& to, const std::string&, const std::string&) {
                               if (std::find(undeliverable.begin(), undeliverable.end(), to) != undeliverable.end()) {
                                 throw std::runtime_error("mailbox full");
                               }
                               mailed.push_back(to);
                             }};
  Account owner = store.findOrCreateAccount("owner@example.com");
  Account customer = store.findOrCreateAccount("customer@example.com");
  Account blocked = store.findOrCreateAccount("blocked@example.com");
  std::string team = workspaces.seedWorkspace("팀", owner.id);
};

TEST_F(IdeMembersEndpoint, RefusesMalformedForeignAndStaleRequests) {
  workspaces.seedMembership(team, customer.id, "customer");
  workspaces.seedMembership(team, blocked.id, "admin");
  members.setBlocked(team, blocked.id, true);
  const auto stranger = store.findOrCreateAccount("stranger@example.com");
  const auto foreign = workspaces.seedWorkspace("남의 팀", stranger.id);
  std::vector<std::string> twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne.push_back("u" + std::to_string(i) + "@x.io");
  const auto inviteOf = [&](Json emails, Json role = "customer") {
    return Json{{"workspaceKey", team}, {"emails", std::move(emails)}, {"role", std::move(role)}, {"requestKey", "k"}};
  };
  const auto setOf = [&](const std::string& user, Json version, Json role, Json enabled) {
    Json body{{"workspaceKey", team}, {"userId", user}, {"expectedVersion", std::move(version)}, {"role", role}};
    if (!enabled.is_null()) body["enabled"] = std::move(enabled);
    return body;
  };
  const std::string unknownKey(48, 'a');
  const struct {
    const Account* account;
    const char* method;
    Json body;
    int status;
    const char* code;
  } refusals[] = {
      {&owner, "members", {{"workspaceKey", "x' OR 1=1 --"}}, 400, "invalid_request"},
      {&owner, "members", Json::object(), 400, "invalid_request"},
      {&owner, "members", {{"workspaceKey", foreign}}, 403, "workspace_forbidden"},
      {&customer, "members", {{"workspaceKey", team}}, 403, "workspace_forbidden"},
      {&blocked, "members", {{"workspaceKey", team}}, 403, "workspace_forbidden"},
      {&owner, "invite", inviteOf({"a@x.io"}, "owner"), 400, "invalid_role"},
      {&owner, "invite", inviteOf(twentyOne), 400, "invalid_email"},
      {&owner, "invite", inviteOf(Json::array()), 400, "invalid_email"},
      {&owner, "invite", inviteOf({"a@xio"}), 400, "invalid_email"},
      {&owner, "invite", inviteOf({"a@x.io\r\nBcc: b@y.io"}), 400, "invalid_email"},
      {&owner, "invite", inviteOf({42}), 400, "invalid_email"},
      {&owner, "invite", {{"workspaceKey", team}, {"emails", {"a@x.io"}}, {"role", "customer"}}, 400, "invalid_request"},
      {&owner, "invite", inviteOf({"Customer@Example.com"}), 409, "already_member"},
      {&owner, "resend", {{"workspaceKey", team}, {"invitationKey", unknownKey}, {"expectedVersion", -1}}, 400,
       "invalid_request"},
      {&owner, "resend",
       {{"workspaceKey", team}, {"invitationKey", unknownKey}, {"expectedVersion", std::numeric_limits<std::uint64_t>::max()}},
       400, "invalid_request"},
      {&owner, "cancelInvitation", {{"workspaceKey", team}, {"invitationKey", unknownKey}, {"expectedVersion", 0}}, 404,
       "invitation_not_found"},
      {&owner, "setMember", setOf("not-a-user", 0, "customer", true), 400, "invalid_request"},
      {&owner, "setMember", setOf(customer.id, 0, "customer", nullptr), 400, "invalid_request"},
      {&owner, "setMember", setOf(stranger.id, 0, "customer", true), 404, "member_not_found"},
      {&owner, "setMember", setOf(owner.id, 0, "customer", true), 409, "last_admin"},
      {&owner, "setMember", setOf(owner.id, 0, "admin", false), 409, "last_admin"},
      {&owner, "setMember", setOf(blocked.id, 0, "admin", false), 409, "member_blocked"},
      {&owner, "setMember", setOf(customer.id, 3, "admin", true), 409, "version_conflict"},
      {&owner, "acceptInvitation", {{"invitationKey", "x"}}, 400, "invalid_request"},
      {&owner, "acceptInvitation", {{"invitationKey", unknownKey}}, 404, "invitation_not_found"},
  };
  for (const auto& refusal : refusals) {
    auto [status, error] = call(*refusal.account, refusal.method, refusal.body);
    EXPECT_EQ(status, refusal.status) << refusal.method << " " << refusal.body.dump();
    EXPECT_EQ(error["data"]["code"], refusal.code) << refusal.method << " " << refusal.body.dump();
  }
  EXPECT_EQ(call(owner, "nothing", Json::object()).first, 0);
  EXPECT_TRUE(mailed.empty());

  // None of it changed anything.
  auto [status, snapshot] = call(owner, "members", {{"workspaceKey", team}});
  ASSERT_EQ(status, 200);
  EXPECT_TRUE(snapshot["invitations"].empty());
  for (const auto& member : snapshot["members"]) EXPECT_EQ(member["version"], 0) << member.dump();
}

TEST_F(IdeMembersEndpoint, InvitationsAreMailedRepeatedByKeyAcceptedByTheirAddressAndExpire) {
  undeliverable = {"bounce@example.com"};
  const Json invite{{"workspaceKey", team},
                    {"emails", {" Guest@Example.com", "bounce@example.com", "guest@example.com"}},
                    {"role", "admin"},
                    {"requestKey", "key-1"}};
  auto [status, snapshot] = call(owner, "invite", invite);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(snapshot["schema"], 1);
  EXPECT_EQ(snapshot["userId"], owner.id);
  EXPECT_EQ(snapshot["observedAt"], "2026-03-01T09:00:00.000Z");
  ASSERT_EQ(snapshot["invitations"].size(), 2u);
  const auto& guest = snapshot["invitations"][0];
  EXPECT_EQ(guest["email"], "guest@example.com");
  EXPECT_EQ(guest["deliveryState"], "sent");
  EXPECT_EQ(guest["sentAt"], "2026-03-01T09:00:00Z");
  EXPECT_EQ(guest["expiresAt"], "2026-03-08T09:00:00Z");
  EXPECT_EQ(snapshot["invitations"][1]["deliveryState"], "failed");
  EXPECT_EQ(snapshot["invitations"][1]["sentAt"], nullptr);
  EXPECT_EQ(mailed, std::vector<std::string>{"guest@example.com"});

  // The same request again (its reply was lost) invites nobody again; the key cannot be
  // reused for another request.
  now += 1min;
  auto [repeated, again] = call(owner, "invite", invite);
  EXPECT_EQ(repeated, 200);
  EXPECT_EQ(again["invitations"], snapshot["invitations"]);
  EXPECT_EQ(mailed.size(), 1u);
  Json other = invite;
  other["emails"] = {"third@example.com"};
  EXPECT_EQ(call(owner, "invite", other).second["data"]["code"], "request_key_reused");

  // The invitee sees it in their inbox, with the workspace's name, and joins by accepting.
  const auto invitee = store.findOrCreateAccount("GUEST@example.com");
  auto [listed, inbox] = call(invitee, "invitationsForMe", Json::object());
  ASSERT_EQ(listed, 200);
  EXPECT_EQ(inbox["userId"], invitee.id);
  ASSERT_EQ(inbox["invitations"].size(), 1u);
  EXPECT_EQ(inbox["invitations"][0]["workspaceName"], "팀");
  EXPECT_TRUE(call(customer, "invitationsForMe", Json::object()).second["invitations"].empty());
  const auto key = guest["id"].get<std::string>();
  EXPECT_EQ(call(customer, "acceptInvitation", {{"invitationKey", key}}).first, 404);
  for (int i = 0; i < 2; ++i) {
    auto [accepted, reply] = call(invitee, "acceptInvitation", {{"invitationKey", key}});
    EXPECT_EQ(accepted, 200);
    EXPECT_EQ(reply["workspaceId"], team);
  }
  EXPECT_TRUE(call(invitee, "invitationsForMe", Json::object()).second["invitations"].empty());
  auto [read, joined] = call(invitee, "members", {{"workspaceKey", team}});
  EXPECT_EQ(read, 200);
  EXPECT_EQ(joined["members"].size(), 2u);
  EXPECT_EQ(joined["invitations"].size(), 1u);

  // Seven days on the other invitation has expired: gone from the inbox, not acceptable
  // until a resend renews it.
  const auto bounce = store.findOrCreateAccount("bounce@example.com");
  const auto bounceKey = joined["invitations"][0]["id"].get<std::string>();
  now += std::chrono::days(7);
  EXPECT_TRUE(call(bounce, "invitationsForMe", Json::object()).second["invitations"].empty());
  EXPECT_EQ(call(bounce, "acceptInvitation", {{"invitationKey", bounceKey}}).second["data"]["code"],
            "invitation_expired");
  undeliverable.clear();
  auto [resent, renewed] = call(owner, "resend",
                                {{"workspaceKey", team}, {"invitationKey", bounceKey}, {"expectedVersion", 0}});
  ASSERT_EQ(resent, 200);
  EXPECT_EQ(renewed["invitations"][0]["version"], 1);
  EXPECT_EQ(renewed["invitations"][0]["deliveryState"], "sent");
  EXPECT_EQ(call(owner, "resend", {{"workspaceKey", team}, {"invitationKey", bounceKey}, {"expectedVersion", 0}})
                .second["data"]["code"],
            "version_conflict");
  EXPECT_EQ(call(bounce, "acceptInvitation", {{"invitationKey", bounceKey}}).first, 200);
}

}  // namespace
}  // namespace tarvik::devcloud
