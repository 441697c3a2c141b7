#include "app/customer/records/customer_ide_members.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <set>

namespace tarvik {

using namespace customer_fields;

namespace {

std::string memberRole(const Json& json) {
  std::string role = text(json, "role");
  if (role != "admin" && role != "customer") throw platform::FormatError("Unknown member role");
  return role;
}

void checkSchema(const Json& json, const char* message) {
  const auto schema = json.find("schema");
  if (schema == json.end() || !schema->is_number() || *schema != 1) throw platform::FormatError(message);
}

template <typename Record, typename Key>
bool uniqueBy(const std::vector<Record>& records, Key key) {
  std::set<std::string> seen;
  for (const auto& record : records) seen.insert(key(record));
  return seen.size() == records.size();
}

std::vector<CustomerIdeInvitation> invitationList(const Json& json) {
  std::vector<CustomerIdeInvitation> invitations;
  for (const Json& entry : objects(json, "invitations")) invitations.push_back(CustomerIdeInvitation::fromJson(entry));
  return invitations;
}

bool uniqueInvitations(const std::vector<CustomerIdeInvitation>& invitations) {
  return invitations.size() <= 200 && uniqueBy(invitations, [](const auto& i) { return i.id; });
}

}  // namespace

CustomerIdeMemberProject CustomerIdeMemberProject::fromJson(const Json& json) {
  object(json, "project");
  CustomerIdeMemberProject project{text(json, "id"), text(json, "name")};
  time(json, "createdAt");
  if (project.id.empty() || platform::utf16Length(project.id) > 100) throw platform::FormatError("Invalid project id");
  return project;
}

CustomerIdeMember CustomerIdeMember::fromJson(const Json& json) {
  object(json, "member");
  CustomerIdeMember member;
  member.userId = text(json, "userId");
  member.role = memberRole(json);
  member.name = text(json, "name");
  member.email = text(json, "email");
  member.businessName = text(json, "businessName");
  member.enabled = boolean(json, "enabled");
  member.blocked = boolean(json, "blocked");
  member.version = integer(json, "version");
  member.lastSeenAt = optionalTime(json, "lastSeenAt");
  const Json& permissions = customer_fields::member(json, "permissions");
  if (!permissions.is_object()) throw CustomerTypeError("permissions", "an object");
  for (const auto& [key, value] : permissions.items()) {
    if (!value.is_boolean()) throw CustomerTypeError(key, "a boolean");
    member.permissions.emplace(key, value.get<bool>());
  }
  for (const Json& project : objects(json, "projects")) {
    member.projects.push_back(CustomerIdeMemberProject::fromJson(project));
  }
  bool valid = isCustomerUserId(member.userId) && member.version >= 0 &&
               member.permissions.size() == kIdeMemberPermissions.size() && member.projects.size() <= 1000 &&
               uniqueBy(member.projects, [](const auto& p) { return p.id; });
  for (const auto& [key, label] : kIdeMemberPermissions) {
    valid = valid && member.permissions.contains(std::string(key));
  }
  if (!valid) throw platform::FormatError("Invalid member record");
  return member;
}

std::string CustomerIdeMember::roleLabel() const { return role == "admin" ? "Admin" : "고객"; }

int CustomerIdeMember::enabledPermissions() const {
  int count = 0;
  for (const auto& [key, on] : permissions) count += on ? 1 : 0;
  return count;
}

CustomerIdeInvitation CustomerIdeInvitation::fromJson(const Json& json) {
  object(json, "invitation");
  CustomerIdeInvitation invitation;
  invitation.id = text(json, "id");
  invitation.workspaceId = text(json, "workspaceId");
  invitation.email = text(json, "email");
  invitation.role = memberRole(json);
  invitation.createdAt = time(json, "createdAt");
  invitation.expiresAt = time(json, "expiresAt");
  invitation.deliveryState = text(json, "deliveryState");
  invitation.version = integer(json, "version");
  optionalTime(json, "sentAt");
  invitation.workspaceName = optionalText(json, "workspaceName");
  const auto& state = invitation.deliveryState;
  const bool valid = isIdeWorkspaceKey(invitation.id) && isIdeWorkspaceKey(invitation.workspaceId) &&
                     invitation.version >= 0 && invitation.expiresAt > invitation.createdAt &&
                     (state == "pending" || state == "sent" || state == "failed");
  if (!valid) throw platform::FormatError("Invalid invitation");
  return invitation;
}

std::int64_t CustomerIdeInvitation::daysLeft(Microseconds now) const {
  if (expired(now)) return 0;
  constexpr std::int64_t kDay = 86'400'000'000;
  const std::int64_t left = (expiresAt - now).count();
  return (left + kDay - 1) / kDay;
}

const CustomerIdeMember* CustomerIdeMembers::find(std::string_view userId) const {
  for (const auto& member : members) {
    if (member.userId == userId) return &member;
  }
  return nullptr;
}

CustomerIdeMembers CustomerIdeMembers::fromJson(const Json& json) {
  object(json, "members");
  checkSchema(json, "Unknown member schema");
  CustomerIdeMembers snapshot;
  snapshot.workspaceId = text(json, "workspaceId");
  snapshot.workspaceName = text(json, "workspaceName");
  snapshot.userId = text(json, "userId");
  snapshot.observedAt = time(json, "observedAt");
  for (const Json& entry : objects(json, "members")) snapshot.members.push_back(CustomerIdeMember::fromJson(entry));
  snapshot.invitations = invitationList(json);
  bool valid = isIdeWorkspaceKey(snapshot.workspaceId) && isCustomerUserId(snapshot.userId) &&
               !isBlankText(snapshot.workspaceName) && snapshot.members.size() <= 1000 &&
               uniqueBy(snapshot.members, [](const auto& m) { return m.userId; }) &&
               uniqueInvitations(snapshot.invitations);
  for (const auto& invitation : snapshot.invitations) valid = valid && invitation.workspaceId == snapshot.workspaceId;
  const CustomerIdeMember* viewer = snapshot.find(snapshot.userId);
  valid = valid && viewer != nullptr && viewer->enabled && !viewer->blocked && viewer->role == "admin" &&
          viewer->permissions.at("members");
  if (!valid) throw platform::FormatError("Invalid member snapshot");
  return snapshot;
}

CustomerIdeInvitations CustomerIdeInvitations::fromJson(const Json& json) {
  object(json, "inbox");
  checkSchema(json, "Unknown invitation schema");
  CustomerIdeInvitations inbox;
  inbox.userId = text(json, "userId");
  inbox.observedAt = time(json, "observedAt");
  inbox.invitations = invitationList(json);
  bool valid = isCustomerUserId(inbox.userId) && uniqueInvitations(inbox.invitations);
  for (const auto& invitation : inbox.invitations) {
    valid = valid && invitation.workspaceName && !isBlankText(*invitation.workspaceName);
  }
  if (!valid) throw platform::FormatError("Invalid invitation inbox");
  return inbox;
}

}  // namespace tarvik
