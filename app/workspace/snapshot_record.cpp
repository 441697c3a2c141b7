#include "app/workspace/snapshot_record.hpp"

#include "app/workspace/content_hash_forms.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

[[noreturn]] void fail(const std::optional<std::string>& where, const std::string& message) {
  throw platform::FormatError(locatedMessage(where, message));
}

std::optional<platform::ContentHash> recordHashField(const Json& json, const char* key, const std::optional<std::string>& where) {
  const auto& value = jsonField(json, key, {JsonKind::text, true}, where);
  if (value.is_null()) return std::nullopt;
  const auto text = value.get<std::string>();
  auto hash = tryParseContentHash(text);
  if (!hash) fail(where, "필드 `" + std::string(key) + "` 의 해시 형식이 다르다: " + text);
  return hash;
}

}  // namespace

Json SnapshotRecord::toJson() const {
  Json json = Json::object();
  json["snapshot_id"] = snapshotId;
  json["task_id"] = taskId;
  json["seq"] = seq;
  json["attempt"] = attempt;
  json["path"] = path;
  json["base"] = base ? Json(base->recordForm()) : Json(nullptr);
  json["result"] = result ? Json(result->recordForm()) : Json(nullptr);
  if (prev) json["prev"] = *prev;
  json["ts"] = formatIsoDateTime(ts);
  return json;
}

SnapshotRecord SnapshotRecord::fromJson(const Json& json, const std::optional<std::string>& where) {
  SnapshotRecord r;
  const auto tsText = jsonField(json, "ts", {JsonKind::text}, where).get<std::string>();
  try {
    r.ts = parseIsoDateTime(tsText);
  } catch (const platform::FormatError&) {
    fail(where, "필드 `ts` 가 시각이 아니다");
  }
  r.snapshotId = jsonField(json, "snapshot_id", {JsonKind::text}, where).get<std::string>();
  r.taskId = jsonField(json, "task_id", {JsonKind::text}, where).get<std::string>();
  r.seq = jsonField(json, "seq", {JsonKind::integer}, where).get<std::int64_t>();
  r.attempt = jsonField(json, "attempt", {JsonKind::integer}, where).get<std::int64_t>();
  r.path = jsonField(json, "path", {JsonKind::text}, where).get<std::string>();
  r.base = recordHashField(json, "base", where);
  r.result = recordHashField(json, "result", where);
  const auto& prev = jsonField(json, "prev", {JsonKind::text, true}, where);
  if (!prev.is_null()) r.prev = prev.get<std::string>();

  if (r.snapshotId.empty()) fail(where, "snapshot_id 가 비어 있다");
  if (r.path.empty()) fail(where, "path 가 비어 있다");
  if (r.seq < 0) fail(where, "seq 가 음수다: " + std::to_string(r.seq));
  if (r.attempt < 0) fail(where, "attempt 가 음수다: " + std::to_string(r.attempt));
  if (!r.base && !r.result) fail(where, "부재→부재 스냅샷은 존재하지 않는다");
  if (r.prev) {
    if (r.prev->empty()) fail(where, "prev 가 비어 있다");
    if (*r.prev == r.path) fail(where, "prev 가 path 와 같다");
    if (r.base != r.result) fail(where, "이름변경의 base 와 result 가 다르다");
  }
  return r;
}

std::string SnapshotRecord::toString() const {
  std::string out = "SnapshotRecord(" + snapshotId + ", " + path + ", seq=" + std::to_string(seq) +
                    ", attempt=" + std::to_string(attempt);
  if (prev) out += ", prev=" + *prev;
  return out + ")";
}

}  // namespace tarvik
