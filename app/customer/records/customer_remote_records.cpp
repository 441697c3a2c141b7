#include "app/customer/records/customer_remote_records.hpp"

#include "app/customer/records/customer_record_fields.hpp"

#include <algorithm>
#include <unordered_set>

namespace tarvik {

using namespace customer_fields;

namespace {

template <typename Record>
std::vector<Record> remoteList(const Json& json, const char* key) {
  std::vector<Record> records;
  for (const Json& element : objects(json, key)) records.push_back(Record::fromJson(element));
  return records;
}

}  // namespace

CustomerRemoteSession CustomerRemoteSession::fromJson(const Json& json) {
  object(json, "session");
  CustomerRemoteSession session;
  session.id = text(json, "id");
  session.projectId = text(json, "projectId");
  session.state = text(json, "state");
  session.waitCode = optionalText(json, "waitCode");
  session.queuePosition = optionalInteger(json, "queuePosition");
  session.previewUrl = optionalText(json, "previewUrl");
  session.errorCode = optionalText(json, "errorCode");
  return session;
}

CustomerRemoteProject CustomerRemoteProject::fromJson(const Json& json) {
  object(json, "project");
  CustomerRemoteProject project;
  project.id = text(json, "id");
  project.name = text(json, "name");
  project.state = text(json, "state");
  project.headCommit = optionalText(json, "headCommit");
  time(json, "createdAt");
  const auto session = json.find("session");
  if (session != json.end() && !session->is_null()) project.session = CustomerRemoteSession::fromJson(*session);
  return project;
}

CustomerRemoteConversation CustomerRemoteConversation::fromJson(const Json& json) {
  object(json, "conversation");
  CustomerRemoteConversation conversation{text(json, "id"), text(json, "title")};
  time(json, "updatedAt");
  return conversation;
}

CustomerRemoteTurnEvent CustomerRemoteTurnEvent::fromJson(const Json& json) {
  object(json, "event");
  return CustomerRemoteTurnEvent{integer(json, "seq"), text(json, "kind"), text(json, "payload")};
}

CustomerRemoteTurn CustomerRemoteTurn::fromJson(const Json& json) {
  object(json, "turn");
  CustomerRemoteTurn turn;
  turn.id = text(json, "id");
  turn.projectId = text(json, "projectId");
  turn.conversationId = optionalText(json, "conversationId");
  turn.kind = text(json, "kind");
  turn.state = text(json, "state");
  turn.instruction = text(json, "instruction");
  turn.cancelRequested = optionalBoolean(json, "cancelRequested").value_or(false);
  turn.errorCode = optionalText(json, "errorCode");
  turn.resultCommit = optionalText(json, "resultCommit");
  turn.resultText = optionalText(json, "resultText");
  turn.lastSeq = optionalInteger(json, "lastSeq").value_or(0);
  const auto events = json.find("events");
  if (events != json.end() && !events->is_null()) turn.events = remoteList<CustomerRemoteTurnEvent>(json, "events");
  turn.createdAt = time(json, "createdAt");
  return turn;
}

std::vector<std::string> CustomerRemoteTurn::progress() const {
  std::vector<std::string> lines;
  for (const auto& event : events) {
    if (event.kind == "status") lines.push_back(event.payload);
  }
  return lines;
}

std::optional<std::string> CustomerRemoteTurn::answer() const {
  if (resultText) {
    auto trimmed = trimmedText(*resultText);
    if (!trimmed.empty()) return trimmed;
  }
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->kind != "text") continue;
    auto trimmed = trimmedText(event->payload);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

CustomerRemoteTurn CustomerRemoteTurn::merged(const CustomerRemoteTurn& newer) const {
  CustomerRemoteTurn result = newer;
  result.events.clear();
  result.events.reserve(events.size() + newer.events.size());
  result.events.assign(events.begin(), events.end());
  // A held turn is normally the result of earlier merges, so its events are in sequence
  // order and a poll adds a few: look those up by binary search rather than hashing every
  // held event.
  const auto bySeq = [](const CustomerRemoteTurnEvent& a, const CustomerRemoteTurnEvent& b) { return a.seq < b.seq; };
  const bool heldSorted = std::is_sorted(events.begin(), events.end(), bySeq);
  std::unordered_set<std::int64_t> seen;
  if (!heldSorted) {
    seen.reserve(events.size() + newer.events.size());
    for (const auto& event : events) seen.insert(event.seq);
  }
  bool ordered = heldSorted;
  for (const auto& event : newer.events) {
    if (heldSorted) {
      const auto held = std::lower_bound(events.begin(), events.end(), event, bySeq);
      if (held != events.end() && held->seq == event.seq) continue;
    }
    if (!seen.insert(event.seq).second) continue;
    if (!result.events.empty() && result.events.back().seq > event.seq) ordered = false;
    result.events.push_back(event);
  }
  if (!ordered) std::stable_sort(result.events.begin(), result.events.end(), bySeq);
  return result;
}

std::int64_t CustomerRemoteSnapshot::dailyTurnsLeft() const {
  if (dailyTurnLimit <= 0) return 0;
  if (dailyTurnsUsed <= 0) return dailyTurnLimit;
  return std::clamp<std::int64_t>(dailyTurnLimit - dailyTurnsUsed, 0, dailyTurnLimit);
}

CustomerRemoteSnapshot CustomerRemoteSnapshot::fromJson(const Json& json) {
  object(json, "snapshot");
  CustomerRemoteSnapshot snapshot;
  snapshot.projects = remoteList<CustomerRemoteProject>(json, "projects");
  const auto activeTurn = json.find("activeTurn");
  if (activeTurn != json.end() && !activeTurn->is_null()) snapshot.activeTurn = CustomerRemoteTurn::fromJson(*activeTurn);
  snapshot.dailyTurnLimit = integer(json, "dailyTurnLimit");
  snapshot.dailyTurnsUsed = integer(json, "dailyTurnsUsed");
  integer(json, "projectLimit");
  boolean(json, "hostAvailable");
  snapshot.unavailableCode = optionalText(json, "unavailableCode");
  return snapshot;
}

const CustomerRemoteHistory& CustomerRemoteHistory::empty() {
  static const CustomerRemoteHistory kEmpty;
  return kEmpty;
}

CustomerRemoteHistory CustomerRemoteHistory::fromJson(const Json& json) {
  object(json, "history");
  CustomerRemoteHistory history;
  history.conversations = remoteList<CustomerRemoteConversation>(json, "conversations");
  history.turns = remoteList<CustomerRemoteTurn>(json, "turns");
  return history;
}

}  // namespace tarvik
