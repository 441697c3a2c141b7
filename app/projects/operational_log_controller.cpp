#include "app/projects/operational_log_controller.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

using LogKind = OperationalLogFailureKind;

[[noreturn]] void logRefusal(LogKind kind) { throw OperationalLogFailure(kind); }

std::string logLowerAscii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string logTrimmedBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string operationalLogFailureMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const OperationalLogFailure& failure) {
    switch (failure.kind()) {
      case LogKind::denied:
        return "이 프로젝트의 로그를 읽을 권한을 확인해 주세요.";
      case LogKind::authentication:
        return "선택한 AWS 프로필로 다시 로그인해 주세요.";
      case LogKind::changed:
        return "로그 연결 파일이 바뀌었어요. 다시 확인한 뒤 시도해 주세요.";
      case LogKind::cancelled:
        return "작업 공간이나 로그 선택이 바뀌어 조회를 취소했어요.";
      case LogKind::storage:
        return "로그 연결을 저장하지 못했어요. 폴더 접근 권한을 확인해 주세요.";
      case LogKind::invalid:
        return "로그 연결이나 응답 형식을 확인해 주세요.";
      case LogKind::unavailable:
        break;
    }
  } catch (...) {
  }
  return "로그를 불러오지 못했어요. AWS CLI와 프로필, 연결 상태를 확인해 주세요.";
}

OperationalLogController::OperationalLogController(OperationalLogControllerInputs inputs)
    : inputs_(std::move(inputs)) {
  if (!inputs_.now) inputs_.now = DateTime::nowUtc;
}

OperationalLogController::~OperationalLogController() {
  closed_ = true;
  closeReader();
}

std::optional<OperationalLogConnection> OperationalLogController::connection() const {
  if (!configuration_) return std::nullopt;
  return configuration_->connectionFor(environment_);
}

std::optional<ProjectEntry> OperationalLogController::selectedProject() const {
  if (!selectedPath_) return std::nullopt;
  for (auto& entry : inputs_.projects()) {
    if (entry.path == *selectedPath_ && !entry.missing) return entry;
  }
  return std::nullopt;
}

std::vector<OperationalLogEvent> OperationalLogController::visibleEvents() const {
  std::vector<OperationalLogEvent> out;
  if (!batch_) return out;
  const auto query = logLowerAscii(logTrimmedBlanks(search_));
  for (const auto& event : batch_->events) {
    if (std::find(levels_.begin(), levels_.end(), event.level) == levels_.end()) continue;
    if (!query.empty() &&
        logLowerAscii(event.source + "\n" + event.message + "\n" + event.stream).find(query) == std::string::npos) {
      continue;
    }
    out.push_back(event);
  }
  return out;
}

void OperationalLogController::closeReader() {
  if (!reader_) return;
  reader_->close();
  retired_.push_back(std::move(reader_));
}

std::uint64_t OperationalLogController::invalidate() {
  closeReader();
  ++viewGeneration_;
  return ++generation_;
}

void OperationalLogController::notify() {
  if (!closed_ && !disposed()) notifyListeners();
}

void OperationalLogController::selectionCheck(std::uint64_t generation, const std::string& path) const {
  if (!current(generation) || selectedPath_ != path) logRefusal(LogKind::cancelled);
  for (const auto& entry : inputs_.projects()) {
    if (entry.path == path && !entry.missing) return;
  }
  logRefusal(LogKind::cancelled);
}

awaitable<void> OperationalLogController::accessCheck(std::uint64_t generation, std::string path,
                                                      std::optional<std::string> revision) {
  selectionCheck(generation, path);
  if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
  co_await inputs_.trusted(path);
  selectionCheck(generation, path);
  if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
  if (revision && OperationalLogConfigurationStore(path).revision() != revision) logRefusal(LogKind::changed);
}

awaitable<void> OperationalLogController::verifyStep(std::uint64_t generation, std::string path,
                                                     std::optional<std::string> expected) {
  co_await accessCheck(generation, path, std::nullopt);
  if (OperationalLogConfigurationStore(path).revision() != expected) logRefusal(LogKind::changed);
}

CloudWatchLogReader& OperationalLogController::newReader(OperationalLogConnection connection,
                                                         CloudWatchLogReader::Gate gate) {
  closeReader();
  reader_ = std::make_unique<CloudWatchLogReader>(std::move(connection), *inputs_.launcher, std::move(gate));
  return *reader_;
}

awaitable<void> OperationalLogController::initialize(std::optional<std::string> preferredPath) {
  if (closed_ || initialized_) co_return;
  initialized_ = true;
  std::optional<std::string> chosen;
  for (const auto& entry : inputs_.projects()) {
    if (entry.missing) continue;
    if (!chosen) chosen = entry.path;
    if (preferredPath && entry.path == *preferredPath) {
      chosen = entry.path;
      break;
    }
  }
  if (!chosen) {
    notify();
    co_return;
  }
  co_await selectProject(*chosen);
}

awaitable<void> OperationalLogController::selectProject(std::string path) {
  if (closed_) co_return;
  const auto g = invalidate();
  selectedPath_ = path;
  configuration_.reset();
  revision_.reset();
  batch_.reset();
  failureMessage_.reset();
  loading_ = true;
  notify();
  try {
    selectionCheck(g, path);
    OperationalLogConfigurationStore store(path);
    revision_ = store.revision();
    const auto seen = revision_;
    auto loaded = co_await store.load();
    selectionCheck(g, path);
    if (store.revision() != seen) logRefusal(LogKind::changed);
    configuration_ = std::move(loaded);
  } catch (...) {
    if (current(g)) failureMessage_ = operationalLogFailureMessage(std::current_exception());
  }
  if (!current(g)) co_return;
  loading_ = false;
  notify();
  if (connection() && !failureMessage_) co_await refresh();
}

awaitable<void> OperationalLogController::selectEnvironment(DeploymentEnvironment environment) {
  if (closed_ || environment == environment_) co_return;
  invalidate();
  environment_ = environment;
  batch_.reset();
  failureMessage_.reset();
  loading_ = false;
  notify();
  if (connection()) co_await refresh();
}

awaitable<void> OperationalLogController::setRange(std::chrono::seconds range) {
  if (closed_ || range == range_) co_return;
  if (std::find(kRanges.begin(), kRanges.end(), range) == kRanges.end()) logRefusal(LogKind::invalid);
  range_ = range;
  co_await refresh();
}

void OperationalLogController::setLevels(std::vector<OperationalLogLevel> levels) {
  if (closed_) return;
  std::vector<OperationalLogLevel> unique;
  for (auto level : levels) {
    if (std::find(unique.begin(), unique.end(), level) == unique.end()) unique.push_back(level);
  }
  const bool same = unique.size() == levels_.size() && std::all_of(unique.begin(), unique.end(), [&](auto level) {
                      return std::find(levels_.begin(), levels_.end(), level) != levels_.end();
                    });
  if (same) return;
  levels_ = std::move(unique);
  ++viewGeneration_;
  notify();
}

void OperationalLogController::setSearch(std::string text) {
  if (closed_ || text == search_) return;
  search_ = std::move(text);
  ++viewGeneration_;
  notify();
}

awaitable<void> OperationalLogController::refresh() {
  if (closed_ || !selectedPath_) co_return;
  const auto g = invalidate();
  const auto path = *selectedPath_;
  batch_.reset();
  failureMessage_.reset();
  loading_ = true;
  notify();
  try {
    co_await accessCheck(g, path, std::nullopt);
    OperationalLogConfigurationStore store(path);
    const auto r = store.revision();
    auto loaded = co_await store.load();
    selectionCheck(g, path);
    if (store.revision() != r) logRefusal(LogKind::changed);
    configuration_ = std::move(loaded);
    revision_ = r;
    if (auto target = connection()) {
      const auto now = inputs_.now();
      OperationalLogQuery query(DateTime{now.instant - range_, true}, now);
      auto& reader = newReader(*target, [this, g, path, r]() { return accessCheck(g, path, r); });
      std::exception_ptr readError;
      std::optional<OperationalLogBatch> fetched;
      try {
        fetched = co_await reader.read(query);
        co_await accessCheck(g, path, r);
      } catch (...) {
        readError = std::current_exception();
      }
      reader.close();
      if (readError) std::rethrow_exception(readError);
      batch_ = std::move(fetched);
    }
  } catch (...) {
    if (current(g)) failureMessage_ = operationalLogFailureMessage(std::current_exception());
  }
  if (current(g)) {
    loading_ = false;
    notify();
  }
}

awaitable<void> OperationalLogController::connect(std::optional<std::string> expectedRevision, std::string path,
                                                  DeploymentEnvironment environment,
                                                  OperationalLogConnection connection) {
  if (closed_ || loading_) logRefusal(LogKind::cancelled);
  const auto g = invalidate();
  selectedPath_ = path;
  environment_ = environment;
  batch_.reset();
  failureMessage_.reset();
  loading_ = true;
  notify();
  std::exception_ptr error;
  try {
    selectionCheck(g, path);
    if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
    co_await inputs_.confirmAccess(path);
    co_await accessCheck(g, path, std::nullopt);
    OperationalLogConfigurationStore store(path);
    if (store.revision() != expectedRevision) logRefusal(LogKind::changed);
    auto existing = co_await store.load();
    co_await accessCheck(g, path, std::nullopt);
    OperationalLogConfiguration::Entries entries;
    if (existing) entries = existing->entries();
    auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == environment; });
    if (at != entries.end()) {
      at->second = connection;
    } else {
      entries.emplace_back(environment, connection);
    }
    OperationalLogConfiguration updated(std::move(entries));
    const auto now = inputs_.now();
    OperationalLogQuery query(DateTime{now.instant - range_, true}, now);
    auto& reader =
        newReader(connection, [this, g, path, expectedRevision]() { return verifyStep(g, path, expectedRevision); });
    std::exception_ptr readError;
    std::optional<OperationalLogBatch> fetched;
    try {
      fetched = co_await reader.read(query);
    } catch (...) {
      readError = std::current_exception();
    }
    reader.close();
    if (readError) std::rethrow_exception(readError);
    OperationalLogConfigurationStore::Verify verify = [this, g, path, expectedRevision]() {
      return verifyStep(g, path, expectedRevision);
    };
    co_await store.save(updated, std::move(verify), expectedRevision);
    selectionCheck(g, path);
    configuration_ = std::move(updated);
    revision_ = store.revision();
    batch_ = std::move(fetched);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (current(g)) {
      failureMessage_ = operationalLogFailureMessage(error);
      loading_ = false;
      notify();
    }
    std::rethrow_exception(error);
  }
  if (current(g)) {
    loading_ = false;
    notify();
  }
}

void OperationalLogController::suspend() {
  if (closed_) return;
  invalidate();
  batch_.reset();
  loading_ = false;
  notify();
}

std::optional<OperationalLogController::ExportProducer> OperationalLogController::prepareExport() {
  if (closed_ || loading_ || !batch_ || !inputs_.remoteAllowed()) return std::nullopt;
  auto entry = selectedProject();
  if (!entry) return std::nullopt;
  ExportCapture capture{*batch_, *entry, revision_, generation_, viewGeneration_, visibleEvents(), {}, search_,
                        environment_};
  for (auto level : levels_) capture.levels.emplace_back(nameOf(level));
  return ExportProducer([this, capture]() { return produceExport(capture); });
}

awaitable<std::optional<std::string>> OperationalLogController::produceExport(ExportCapture capture) {
  try {
    co_await accessCheck(capture.generation, capture.entry.path, capture.revision);
    if (viewGeneration_ != capture.viewGeneration || loading_ || !batch_ ||
        batch_->callerArn != capture.batch.callerArn || batch_->events != capture.batch.events ||
        !(batch_->query == capture.batch.query)) {
      co_return std::nullopt;
    }
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const auto& event : capture.events) events.push_back(event.toJson());
    nlohmann::ordered_json out;
    out["schema"] = 1;
    out["project"] = {{"name", capture.entry.name}, {"path", capture.entry.path}};
    out["environment"] = std::string(nameOf(capture.environment));
    out["connection"] = capture.batch.connection.toJson();
    out["awsCallerArn"] = capture.batch.callerArn;
    out["query"] = capture.batch.query.toJson();
    out["resultScope"] = "fetched CloudWatch events";
    out["hasMore"] = capture.batch.hasMore;
    out["pagesFetched"] = capture.batch.pagesFetched;
    out["levels"] = capture.levels;
    out["search"] = capture.search;
    out["events"] = std::move(events);
    co_return out.dump(2);
  } catch (...) {
  }
  co_return std::nullopt;
}

void OperationalLogController::dispose() {
  if (closed_) return;
  closed_ = true;
  invalidate();
  ChangeNotifier::dispose();
}

}  // namespace tarvik
