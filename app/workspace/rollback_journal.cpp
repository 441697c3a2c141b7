#include "app/workspace/rollback_journal.hpp"

#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/journal_folder.hpp"
#include "app/workspace/path_key.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {
namespace {

using platform::BeneathEntryType;
using platform::FormatError;

std::optional<platform::ContentHash> hashField(const Json& json, const char* key) {
  const auto& value = jsonField(json, key, {JsonKind::text, true});
  if (value.is_null()) return std::nullopt;
  const auto text = value.get<std::string>();
  auto hash = tryParseContentHash(text);
  if (!hash) throw FormatError("저널 필드 `" + std::string(key) + "` 의 해시 형식이 다르다: " + text);
  return hash;
}

void checkItemPath(const RollbackJournalItem& item, const std::string& path) {
  std::string slashed = toRelativePathKey(path);
  // Any normalizer gives the same reasons; folding does not change them.
  if (auto reason = PathKeyNormalizer(false).invalidReasonOf(slashed)) {
    throw FormatError(item.toString() + " — " + *reason);
  }
  const auto nfc = nfcOf(slashed);
  if (nfc.substr(0, nfc.find('/')) == ".tarvik") {
    throw FormatError(item.toString() + " — <workspace>/" + ".tarvik" + "/** 는 저널 항목이 될 수 없다");
  }
}

}  // namespace

Json RollbackJournalItem::toJson() const {
  Json json = Json::object();
  json["path"] = path;
  json["expected"] = expected ? Json(expected->recordForm()) : Json(nullptr);
  json["target"] = target ? Json(target->recordForm()) : Json(nullptr);
  json["staging"] = staging ? Json(*staging) : Json(nullptr);
  return json;
}

std::string RollbackJournalItem::toString() const {
  return "RollbackJournalItem(" + path + ": " + (expected ? expected->recordForm() : std::string("부재")) + " → " +
         (target ? target->recordForm() : std::string("부재")) + ")";
}

std::vector<std::string> RollbackJournal::paths() const {
  std::vector<std::string> out;
  auto add = [&](const std::string& p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  for (const auto& item : items) {
    add(item.path);
    if (item.staging) add(*item.staging);
  }
  return out;
}

Json RollbackJournal::toJson() const {
  Json json = Json::object();
  json["v"] = 1;
  json["op_id"] = opId;
  json["task_id"] = taskId;
  json["query"] = query;
  json["created_at"] = formatIsoDateTime(createdAt);
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item.toJson());
  json["items"] = std::move(list);
  return json;
}

RollbackJournal RollbackJournal::fromJson(const Json& json) {
  const auto v = json.is_object() && json.contains("v") ? json.at("v") : Json(nullptr);
  if (!(v.is_number_integer() && v.get<std::int64_t>() == 1)) {
    throw FormatError("롤백 저널 스키마 버전이 다르다: " + v.dump());
  }
  const auto& items = jsonField(json, "items", {JsonKind::list});
  RollbackJournal journal;
  journal.opId = jsonField(json, "op_id", {JsonKind::text}).get<std::string>();
  if (auto reason = unsafeSegmentReasonOf(journal.opId)) throw FormatError("op_id — " + *reason);
  journal.taskId = jsonField(json, "task_id", {JsonKind::text}).get<std::string>();
  journal.query = jsonField(json, "query", {JsonKind::text}).get<std::string>();
  journal.createdAt = parseIsoDateTime(jsonField(json, "created_at", {JsonKind::text}).get<std::string>());
  for (const auto& element : items) {
    if (!element.is_object()) throw FormatError("저널 항목이 객체가 아니다: " + element.dump());
    RollbackJournalItem item;
    item.path = jsonField(element, "path", {JsonKind::text}).get<std::string>();
    item.expected = hashField(element, "expected");
    item.target = hashField(element, "target");
    const auto& staging = jsonField(element, "staging", {JsonKind::text, true});
    if (!staging.is_null()) item.staging = staging.get<std::string>();
    if (item.target.has_value() != item.staging.has_value()) {
      throw FormatError("target 과 staging 은 함께 있거나 함께 없다");
    }
    checkItemPath(item, item.path);
    if (item.staging) checkItemPath(item, *item.staging);
    journal.items.push_back(std::move(item));
  }
  return journal;
}

std::string RollbackJournal::toString() const {
  return "RollbackJournal(" + opId + ", task=" + taskId + ", " + std::to_string(items.size()) + "항목)";
}

RollbackJournalStore::RollbackJournalStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory,
                                           ReplaceRetryPolicy policy)
    : layout_(std::move(layout)), directory_(std::move(directory)), policy_(policy) {}

awaitable<RollbackJournalScan> RollbackJournalStore::pending() {
  return scanJournalFolder<RollbackJournal, RollbackJournalScan>(directory_, TarvikLayout::journalDirRelative(), policy_);
}

std::optional<std::string> RollbackExclusionRegistry::tryBegin(const std::string& opId, const std::vector<std::string>& paths) {
  const std::set<std::string> unique(paths.begin(), paths.end());
  for (const auto& path : unique) {
    const auto it = byPath_.find(path);
    if (it != byPath_.end() && it->second != opId) return it->second;
  }
  auto& held = byOp_[opId];
  for (const auto& path : unique) {
    held.insert(path);
    byPath_[path] = opId;
  }
  return std::nullopt;
}

std::optional<std::string> RollbackExclusionRegistry::excludingOp(const std::string& path) const {
  const auto it = byPath_.find(path);
  if (it == byPath_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tarvik
