#include "app/cloud/customer_workspace_records.hpp"

#include "app/cloud/customer_json_fields.hpp"
#include "platform/base/errors.hpp"

#include <charconv>

namespace tarvik {

using namespace json_field;
using platform::FormatError;

namespace {

std::optional<long long> optionalInteger(const Json& object, const char* key) {
  if (absentOrNull(object, key)) return std::nullopt;
  return requiredInteger(object, key);
}

const Json& requiredObjects(const Json& object, const char* key) {
  const auto& list = requiredList(object, key);
  for (const auto& element : list) {
    if (!element.is_object()) throw FormatError(std::string("\"") + key + "\" holds a non-object");
  }
  return list;
}

void requireSchema(const Json& object, const char* message) {
  auto it = object.is_object() ? object.find("schema") : Json::const_iterator();
  if (!object.is_object() || it == object.end() || !it->is_number_integer() || it->get<long long>() != 1) {
    throw FormatError(message);
  }
}

// Amounts of money travel as decimal texts.
long long decimalText(const Json& object, const char* key) {
  const auto text = requiredText(object, key);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw FormatError(std::string("\"") + key + "\" is not an integer");
  }
  return value;
}

}  // namespace

CustomerConversation CustomerConversation::fromJson(const Json& object) {
  CustomerConversation conversation;
  conversation.id = requiredText(object, "id");
  conversation.title = requiredText(object, "title");
  requiredTime(object, "createdAt");
  conversation.updatedAt = requiredTime(object, "updatedAt");
  conversation.pinned = requiredBool(object, "pinned");
  conversation.active = requiredBool(object, "active");
  conversation.messages = requiredObjects(object, "messages");
  return conversation;
}

CustomerRemoteSession CustomerRemoteSession::fromJson(const Json& object) {
  CustomerRemoteSession session;
  session.id = requiredText(object, "id");
  session.projectId = requiredText(object, "projectId");
  session.state = requiredText(object, "state");
  session.waitCode = optionalText(object, "waitCode");
  session.queuePosition = optionalInteger(object, "queuePosition");
  session.previewUrl = optionalText(object, "previewUrl");
  session.errorCode = optionalText(object, "errorCode");
  return session;
}

CustomerRemoteTurn CustomerRemoteTurn::fromJson(const Json& object) {
  CustomerRemoteTurn turn;
  turn.id = requiredText(object, "id");
  turn.projectId = requiredText(object, "projectId");
  turn.conversationId = optionalText(object, "conversationId");
  turn.kind = requiredText(object, "kind");
  turn.state = requiredText(object, "state");
  turn.instruction = requiredText(object, "instruction");
  turn.cancelRequested = !absentOrNull(object, "cancelRequested") && requiredBool(object, "cancelRequested");
  turn.errorCode = optionalText(object, "errorCode");
  turn.resultCommit = optionalText(object, "resultCommit");
  turn.resultText = optionalText(object, "resultText");
  turn.lastSeq = optionalInteger(object, "lastSeq").value_or(0);
  if (!absentOrNull(object, "events")) turn.events = requiredObjects(object, "events");
  turn.createdAt = requiredTime(object, "createdAt");
  return turn;
}

CustomerRemoteSnapshot CustomerRemoteSnapshot::fromJson(const Json& object) {
  CustomerRemoteSnapshot snapshot;
  snapshot.projects = requiredObjects(object, "projects");
  if (!absentOrNull(object, "activeTurn")) snapshot.activeTurn = CustomerRemoteTurn::fromJson(object.at("activeTurn"));
  snapshot.dailyTurnLimit = requiredInteger(object, "dailyTurnLimit");
  snapshot.dailyTurnsUsed = requiredInteger(object, "dailyTurnsUsed");
  requiredInteger(object, "projectLimit");
  requiredBool(object, "hostAvailable");
  snapshot.unavailableCode = optionalText(object, "unavailableCode");
  return snapshot;
}

CustomerRemoteHistory CustomerRemoteHistory::fromJson(const Json& object) {
  CustomerRemoteHistory history;
  history.conversations = requiredObjects(object, "conversations");
  for (const auto& turn : requiredObjects(object, "turns")) history.turns.push_back(CustomerRemoteTurn::fromJson(turn));
  return history;
}

CustomerKnowledge CustomerKnowledge::fromJson(const Json& object) {
  try {
    CustomerKnowledge knowledge;
    knowledge.projectId = requiredText(object, "projectId");
    knowledge.version = requiredInteger(object, "version");
    knowledge.canWrite = requiredBool(object, "canWrite");
    knowledge.sourceRevisionId = optionalText(object, "sourceRevisionId");
    knowledge.publicUrl = optionalText(object, "publicUrl");
    knowledge.documents = requiredObjects(object, "documents");
    if (knowledge.publicUrl && knowledge.publicUrl->rfind("https://", 0) != 0 &&
        knowledge.publicUrl->rfind("http://", 0) != 0) {
      throw FormatError("bad address");
    }
    return knowledge;
  } catch (const FormatError&) {
    throw FormatError("Invalid knowledge response");
  }
}

CustomerCompanyUsage CustomerCompanyUsage::fromJson(const Json& object) {
  CustomerCompanyUsage usage;
  usage.limitMicroKrw = decimalText(object, "limitMicroKrw");
  usage.spentMicroKrw = decimalText(object, "spentMicroKrw");
  usage.reservedMicroKrw = decimalText(object, "reservedMicroKrw");
  usage.periodEnd = requiredTime(object, "periodEnd");
  usage.pricingCurrent = jsonText(object, "pricingCurrent") == "true";
  if (usage.limitMicroKrw <= 0 || usage.spentMicroKrw < 0 || usage.reservedMicroKrw < 0) {
    throw FormatError("INVALID_COMPANY_USAGE");
  }
  return usage;
}

CustomerCompanyUsageReport CustomerCompanyUsageReport::fromJson(const Json& object) {
  using namespace std::chrono_literals;
  CustomerCompanyUsageReport report;
  report.periodStart = requiredTime(object, "periodStart");
  report.periodEnd = requiredTime(object, "periodEnd");
  report.asOf = requiredTime(object, "asOf");
  const bool period = report.periodEnd > report.periodStart && report.periodEnd - report.periodStart <= 31 * 24h &&
                      report.asOf >= report.periodStart && report.asOf < report.periodEnd &&
                      jsonText(object, "scope") == "company" && jsonText(object, "coverage") == "customer_workspace";
  if (!period) throw FormatError("INVALID_USAGE_PERIOD");
  auto requests = object.find("requests");
  if (requests == object.end() || !requests->is_number_integer() || requests->get<long long>() < 0 ||
      requests->get<long long>() > 1'000'000'000'000LL) {
    throw FormatError("INVALID_USAGE_COUNT");
  }
  report.requests = requests->get<long long>();
  report.report = object;
  return report;
}

CustomerIdeWorkspaces CustomerIdeWorkspaces::fromJson(const Json& object) {
  requireSchema(object, "Unknown IDE workspace schema");
  CustomerIdeWorkspaces catalogue;
  catalogue.userId = requiredText(object, "userId");
  catalogue.revision = requiredInteger(object, "revision");
  catalogue.selectedWorkspaceId = optionalText(object, "selectedWorkspaceId");
  catalogue.createdWorkspaceId = optionalText(object, "createdWorkspaceId");
  catalogue.workspaces = requiredObjects(object, "workspaces");
  return catalogue;
}

CustomerIdeMembers CustomerIdeMembers::fromJson(const Json& object) {
  requireSchema(object, "Unknown member schema");
  CustomerIdeMembers members;
  members.workspaceId = requiredText(object, "workspaceId");
  members.workspaceName = requiredText(object, "workspaceName");
  members.userId = requiredText(object, "userId");
  members.observedAt = requiredText(object, "observedAt");
  members.members = requiredObjects(object, "members");
  members.invitations = requiredObjects(object, "invitations");
  return members;
}

CustomerIdeInvitations CustomerIdeInvitations::fromJson(const Json& object) {
  requireSchema(object, "Unknown invitation schema");
  CustomerIdeInvitations inbox;
  inbox.userId = requiredText(object, "userId");
  inbox.observedAt = requiredText(object, "observedAt");
  inbox.invitations = requiredObjects(object, "invitations");
  return inbox;
}

}  // namespace tarvik
