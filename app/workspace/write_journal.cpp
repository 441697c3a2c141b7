#include "app/workspace/write_journal.hpp"

#include "app/workspace/journal_folder.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {
namespace {

using platform::BeneathEntryType;
using platform::FormatError;

void replaceJournalFile(const platform::BeneathDirectory& root, const std::string& relative, const std::string& bytes,
                        const CommitProbe& probe) {
  platform::BeneathReplaceOptions options;
  if (probe) {
    options.onStage = [probe](std::string_view stage) { probe(std::string("journal.") + std::string(stage)); };
  }
  root.replaceFile(relative, bytes, options);
}

}  // namespace

std::string commitTemporaryName(const std::string& leaf, const std::string& opId, std::size_t index) {
  return platform::temporaryFileName(leaf, opId + "-" + std::to_string(index));
}

std::string commitStageName(const std::string& opId, std::size_t index) {
  return opId + "-" + std::to_string(index) + ".stage";
}

std::vector<std::string> WriteJournal::paths() const {
  std::vector<std::string> out;
  auto add = [&](const std::string& p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  for (const auto& r : records) {
    add(r.path);
    if (r.prev) add(*r.prev);
  }
  return out;
}

Json WriteJournal::toJson() const {
  Json json = Json::object();
  json["v"] = 1;
  json["op_id"] = opId;
  json["task_id"] = taskId;
  json["attempt"] = attempt;
  json["created_at"] = formatIsoDateTime(createdAt.toUtc());
  Json list = Json::array();
  for (const auto& r : records) list.push_back(r.toJson());
  json["records"] = std::move(list);
  return json;
}

WriteJournal WriteJournal::fromJson(const Json& json) {
  const auto v = json.is_object() && json.contains("v") ? json.at("v") : Json(nullptr);
  if (!(v.is_number_integer() && v.get<std::int64_t>() == 1)) {
    throw FormatError("쓰기 저널 스키마 버전이 다르다: " + v.dump());
  }
  WriteJournal journal;
  journal.opId = jsonField(json, "op_id", {JsonKind::text}).get<std::string>();
  if (auto reason = unsafeSegmentReasonOf(journal.opId)) throw FormatError("op_id — " + *reason);
  const auto& records = jsonField(json, "records", {JsonKind::list});
  for (const auto& element : records) {
    if (!element.is_object()) throw FormatError("저널 항목이 객체가 아니다: " + element.dump());
    journal.records.push_back(SnapshotRecord::fromJson(element));
  }
  if (journal.records.empty()) throw FormatError("저널에 항목이 없다");
  journal.taskId = jsonField(json, "task_id", {JsonKind::text}).get<std::string>();
  journal.attempt = jsonField(json, "attempt", {JsonKind::integer}).get<std::int64_t>();
  journal.createdAt = parseIsoDateTime(jsonField(json, "created_at", {JsonKind::text}).get<std::string>());
  return journal;
}

std::string WriteJournal::toString() const {
  return "WriteJournal(" + opId + ", task=" + taskId + ", attempt=" + std::to_string(attempt) + ", " +
         std::to_string(records.size()) + "항목)";
}

WriteJournalStore::WriteJournalStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory,
                                     ReplaceRetryPolicy policy)
    : layout_(std::move(layout)), directory_(std::move(directory)), policy_(policy) {}

awaitable<void> WriteJournalStore::write(WriteJournal journal) {
  const auto relative = TarvikLayout::writeJournalFileRelative(journal.opId);
  auto bytes = std::make_shared<const std::string>(compactJson(journal.toJson()));
  auto work = [directory = directory_, relative, bytes, probe = probe_] {
    replaceJournalFile(*directory->handle(), relative, *bytes, probe);
  };
  co_await platform::runOffLoop(std::move(work));
}

WriteJournalStore::Pending WriteJournalStore::stageNow(const WriteJournal& journal) const {
  const auto relative = TarvikLayout::writeJournalFileRelative(journal.opId);
  const auto root = directory_->handle();
  const auto name = std::string(platform::splitParent(relative).second);
  const auto temporary = platform::temporaryFileName(name);
  auto folder = openOrCreateDirectory(*root, TarvikLayout::writeJournalDirRelative());
  StagedFile file(std::move(folder), temporary, compactJson(journal.toJson()), root->absolute(relative).parent_path() / temporary);
  return Pending(std::move(file), name, probe_);
}

void WriteJournalStore::Pending::flush() const {
  file_.flush();
  if (probe_) probe_("journal.written");
}

void WriteJournalStore::Pending::rename() {
  file_.rename(name_);
  if (probe_) probe_("journal.renamed");
}

awaitable<void> WriteJournalStore::remove(std::string opId) {
  const auto relative = TarvikLayout::writeJournalFileRelative(opId);
  auto root = co_await handleOf(directory_);
  co_await removeWithRetry(root, relative, policy_);
}

awaitable<WriteJournalScan> WriteJournalStore::pending() {
  return scanJournalFolder<WriteJournal, WriteJournalScan>(directory_, TarvikLayout::writeJournalDirRelative(), policy_);
}

awaitable<void> WriteJournalStore::removeStaleTemporaries() {
  auto work = [directory = directory_] {
    const auto root = directory->handle();
    const auto folder = TarvikLayout::writeJournalDirRelative();
    if (root->typeOf(folder) != BeneathEntryType::directory) return;
    for (const auto& entry : root->list(folder)) {
      if (entry.type == BeneathEntryType::regular && (platform::isTemporaryStandIn(entry.name) || entry.name.ends_with(".stage"))) {
        root->removeFile(folder + "/" + entry.name, false);
      }
    }
  };
  co_await platform::runOffLoop(std::move(work));
}

bool WriteRecoveryReport::resolved() const {
  return !corrupt && std::none_of(verdicts.begin(), verdicts.end(),
                                  [](const auto& v) { return v.second == WriteRecoveryVerdict::unresolved; });
}

bool WriteRecoveryReport::appendedAny() const {
  return std::any_of(verdicts.begin(), verdicts.end(), [](const auto& v) { return v.second == WriteRecoveryVerdict::completed; });
}

std::string WriteRecoveryReport::toString() const {
  std::string out = "WriteRecoveryReport(" + opId + ": ";
  if (corrupt) return out + "corrupt)";
  out += "{";
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    if (i) out += ", ";
    out += verdicts[i].first + ": " + platform::enumToString(verdicts[i].second);
  }
  return out + "})";
}

WriteJournalRecovery::WriteJournalRecovery(SnapshotChainStore& chains, ReplaceRetryPolicy policy)
    : chains_(chains), policy_(policy), journals_(chains.layout(), chains.directory(), policy) {}

awaitable<WriteRecoveryVerdict> WriteJournalRecovery::judge(const SnapshotRecord& record) {
  const bool recorded = co_await chains_.isFullyRecorded(record);
  if (recorded) co_return WriteRecoveryVerdict::alreadyRecorded;
  const auto& normalizer = chains_.normalizer();
  const bool caseOnly = record.prev && normalizer.keyOf(*record.prev) == normalizer.keyOf(record.path);
  const bool exact = caseOnly && normalizer.foldsCase();
  auto root = co_await handleOf(chains_.directory());
  const auto atPath = co_await probePathState(root, record.path, exact);
  std::optional<PathState> atPrev;
  if (record.prev) atPrev = co_await probePathState(root, *record.prev, exact);
  if (atPath.notRegular || (atPrev && atPrev->notRegular)) co_return WriteRecoveryVerdict::unresolved;
  if (!record.prev) {
    if (atPath.hash == record.result) {
      co_await chains_.appendMissing(record);
      co_return WriteRecoveryVerdict::completed;
    }
    if (atPath.hash == record.base) co_return WriteRecoveryVerdict::discarded;
    co_return WriteRecoveryVerdict::unresolved;
  }
  if (atPath.hash == record.result && atPrev->isAbsent()) {
    co_await chains_.appendMissing(record);
    co_return WriteRecoveryVerdict::completed;
  }
  if (atPath.isAbsent() && atPrev->hash == record.base) co_return WriteRecoveryVerdict::discarded;
  co_return WriteRecoveryVerdict::unresolved;
}

awaitable<std::vector<WriteRecoveryReport>> WriteJournalRecovery::replay() {
  co_await journals_.removeStaleTemporaries();
  const auto scan = co_await journals_.pending();
  std::vector<WriteRecoveryReport> reports;
  for (const auto& journal : scan.journals) {
    // The commit's temporary files beside its targets are never part of either state.
    auto clean = [directory = chains_.directory(), journal] {
      const auto root = directory->handle();
      for (std::size_t i = 0; i < journal.records.size(); ++i) {
        const auto& path = journal.records[i].path;
        const auto [parent, leaf] = platform::splitParent(path);
        try {
          root->removeFile(platform::joinRelative(parent, commitTemporaryName(std::string(leaf), journal.opId, i)));
        } catch (const std::filesystem::filesystem_error& error) {
          const int code = error.code().value();
          if (code != ENOENT && code != ENOTDIR && code != ELOOP && code != EXDEV) throw;
        }
      }
    };
    co_await platform::runOffLoop(std::move(clean));

    WriteRecoveryReport report;
    report.opId = journal.opId;
    report.taskId = journal.taskId;
    report.paths = journal.paths();
    bool discarding = false;
    for (const auto& record : journal.records) {
      WriteRecoveryVerdict verdict = WriteRecoveryVerdict::discarded;
      if (!discarding) verdict = co_await judge(record);
      if (verdict == WriteRecoveryVerdict::discarded && !discarding) {
        discarding = true;
        // A step cut short while its lines were appended may have reached some of its
        // chains; it did not happen, so no chain may show it. Steps are appended in
        // order and the first one short stops the rest, so only this one can be partial.
        co_await chains_.dropStep(record);
      }
      report.verdicts.emplace_back(record.snapshotId, verdict);
    }
    if (report.resolved()) co_await journals_.remove(journal.opId);
    reports.push_back(std::move(report));
  }
  for (const auto& name : scan.unreadable) {
    WriteRecoveryReport report;
    report.opId = name;
    report.corrupt = true;
    reports.push_back(std::move(report));
  }
  co_return reports;
}

}  // namespace tarvik
