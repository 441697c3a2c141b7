#include "app/projects/operational_log_controller.hpp"
#include "platform/base/ignore_failure.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace tarvik {
namespace {

using LogKind = OperationalLogFailureKind;

[[noreturn]] void logRefusal(LogKind kind) { throw OperationalLogFailure(kind); }

/// After every wait: the controller may have been destroyed meanwhile.
void requireLogControllerAlive(const platform::WeakPtr<OperationalLogController>& weak) {
  if (!weak) logRefusal(LogKind::cancelled);
}

char logLowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string logLowerAscii(std::string text) {
  for (auto& c : text) c = logLowerAsciiChar(c);
  return text;
}

/// Whether `text`, with ASCII letters lowered, contains `lowered`.
bool logContainsLowered(std::string_view text, std::string_view lowered) {
  if (lowered.empty()) return true;
  if (lowered.size() > text.size()) return false;
  const char first = lowered.front();
  const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const std::size_t last = text.size() - lowered.size();
  // The first character is found by the library's vectorised search, in either case; each
  // case's next place is looked for again only once it was used.
  std::size_t nextLower = text.find(first);
  std::size_t nextUpper = upper != first ? text.find(upper) : std::string_view::npos;
  for (;;) {
    const std::size_t next = std::min(nextLower, nextUpper);
    if (next == std::string_view::npos || next > last) return false;
    if (std::equal(lowered.begin() + 1, lowered.end(), text.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                   [](char q, char c) { return q == logLowerAsciiChar(c); })) {
      return true;
    }
    if (next == nextLower) nextLower = text.find(first, next + 1);
    if (next == nextUpper) nextUpper = text.find(upper, next + 1);
  }
}

awaitable<std::optional<std::string>> noExport() { co_return std::nullopt; }

constexpr const char* kLogReadFailedMessage = "로그를 불러오지 못했어요. AWS CLI와 프로필, 연결 상태를 확인해 주세요.";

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
    return kLogReadFailedMessage;
  }
  return kLogReadFailedMessage;
}

OperationalLogController::OperationalLogController(OperationalLogControllerInputs inputs)
    : inputs_(std::move(inputs)) {
  if (!inputs_.now) inputs_.now = DateTime::nowUtc;
}

OperationalLogController::~OperationalLogController() {
  closed_ = true;
  weak_.invalidate();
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
  const auto shown = sharedVisibleEvents();
  return std::vector<OperationalLogEvent>(shown->begin(), shown->end());
}

std::shared_ptr<const OperationalLogShownEvents> OperationalLogController::sharedVisibleEvents() const {
  const std::pair<std::uint64_t, std::uint64_t> now{viewGeneration_, batchesTaken_};
  if (shown_ && shownFor_ == now) return shown_;
  shownFor_ = now;
  if (!batch_) {
    recentFilters_.clear();
    shown_ = std::make_shared<const OperationalLogShownEvents>(batch_, std::vector<std::uint32_t>{});
    return shown_;
  }
  const auto query = logLowerAscii(logTrimmedBlanks(search_));
  unsigned levels = 0;
  for (auto level : levels_) levels |= 1u << static_cast<unsigned>(level);
  // Filters of other events are of no use.
  std::erase_if(recentFilters_, [&](const RecentFilter& f) { return f.shown->batch() != batch_; });
  // A query that contains an earlier one matches only events that one matched (a field
  // holding the longer text holds the shorter; a query without a line break never spans
  // two fields): the narrowest such filter is the place to start from.
  const RecentFilter* from = nullptr;
  for (const auto& f : recentFilters_) {
    if (f.levels != levels || query.find(f.query) == std::string::npos) continue;
    if (f.query.size() == query.size()) {
      shown_ = f.shown;
      return shown_;
    }
    if (!from || f.query.size() > from->query.size()) from = &f;
  }
  // The search runs over source, message and stream joined by line breaks; a query
  // without a line break cannot match across two of them, so each is searched in place.
  const bool acrossFields = query.find('\n') != std::string::npos;
  const auto matches = [&](const OperationalLogEvent& event) {
    if (query.empty()) return true;
    if (acrossFields) return logLowerAscii(event.source + "\n" + event.message + "\n" + event.stream).find(query) != std::string::npos;
    return logContainsLowered(event.source, query) || logContainsLowered(event.message, query) ||
           logContainsLowered(event.stream, query);
  };
  const auto& events = batch_->events;
  std::vector<std::uint32_t> places;
  if (from) {
    places.reserve(from->shown->size());
    for (const auto i : from->shown->places()) {
      if (matches(events[i])) places.push_back(i);
    }
  } else {
    places.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (std::find(levels_.begin(), levels_.end(), events[i].level) == levels_.end()) continue;
      if (matches(events[i])) places.push_back(static_cast<std::uint32_t>(i));
    }
  }
  // A longer query that drops none of the events it narrows shows those very events: the
  // page then keeps its rows as they are.
  if (from && places.size() == from->shown->size()) {
    shown_ = from->shown;
  } else {
    shown_ = std::make_shared<const OperationalLogShownEvents>(batch_, std::move(places));
  }
  constexpr std::size_t kRecentFilters = 8;
  if (recentFilters_.size() >= kRecentFilters) recentFilters_.erase(recentFilters_.begin());
  recentFilters_.push_back({query, levels, shown_});
  return shown_;
}

void OperationalLogController::closeReader() {
  if (!reader_) return;
  reader_->close();
  reader_.reset();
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
  auto weak = weak_.weak();
  selectionCheck(generation, path);
  if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
  co_await inputs_.trusted(path);
  requireLogControllerAlive(weak);
  selectionCheck(generation, path);
  if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
  if (revision && OperationalLogConfigurationStore(path).revision() != revision) logRefusal(LogKind::changed);
}

awaitable<void> OperationalLogController::verifyStep(std::uint64_t generation, std::string path,
                                                     std::optional<std::string> expected) {
  auto weak = weak_.weak();
  co_await accessCheck(generation, path, std::nullopt);
  requireLogControllerAlive(weak);
  if (OperationalLogConfigurationStore(path).revision() != expected) logRefusal(LogKind::changed);
}

std::shared_ptr<CloudWatchLogReader> OperationalLogController::newReader(OperationalLogConnection connection,
                                                                         CloudWatchLogReader::Gate gate) {
  closeReader();
  reader_ = std::make_shared<CloudWatchLogReader>(std::move(connection), *inputs_.launcher, std::move(gate));
  return reader_;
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
  auto weak = weak_.weak();
  try {
    selectionCheck(g, path);
    OperationalLogConfigurationStore store(path);
    revision_ = store.revision();
    const auto seen = revision_;
    auto loaded = co_await store.load();
    requireLogControllerAlive(weak);
    selectionCheck(g, path);
    if (store.revision() != seen) logRefusal(LogKind::changed);
    configuration_ = std::move(loaded);
  } catch (...) {
    if (weak && current(g)) failureMessage_ = operationalLogFailureMessage(std::current_exception());
  }
  if (!weak || !current(g)) co_return;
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
  auto weak = weak_.weak();
  try {
    co_await accessCheck(g, path, std::nullopt);
    requireLogControllerAlive(weak);
    OperationalLogConfigurationStore store(path);
    const auto r = store.revision();
    auto loaded = co_await store.load();
    requireLogControllerAlive(weak);
    selectionCheck(g, path);
    if (store.revision() != r) logRefusal(LogKind::changed);
    configuration_ = std::move(loaded);
    revision_ = r;
    if (auto target = connection()) {
      const auto now = inputs_.now();
      OperationalLogQuery query(DateTime{now.instant - range_, true}, now);
      auto reader = newReader(*target, [weak, g, path, r]() -> awaitable<void> {
        requireLogControllerAlive(weak);
        return weak->accessCheck(g, path, r);
      });
      std::exception_ptr readError;
      std::optional<OperationalLogBatch> fetched;
      try {
        fetched = co_await reader->read(query);
        requireLogControllerAlive(weak);
        co_await accessCheck(g, path, r);
      } catch (...) {
        readError = std::current_exception();
      }
      reader->close();
      if (readError) std::rethrow_exception(readError);
      requireLogControllerAlive(weak);
      batch_ = std::make_shared<const OperationalLogBatch>(std::move(*fetched));
      ++batchesTaken_;
    }
  } catch (...) {
    if (weak && current(g)) failureMessage_ = operationalLogFailureMessage(std::current_exception());
  }
  if (weak && current(g)) {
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
  auto weak = weak_.weak();
  std::exception_ptr error;
  try {
    selectionCheck(g, path);
    if (!inputs_.remoteAllowed()) logRefusal(LogKind::denied);
    co_await inputs_.confirmAccess(path);
    requireLogControllerAlive(weak);
    co_await accessCheck(g, path, std::nullopt);
    requireLogControllerAlive(weak);
    OperationalLogConfigurationStore store(path);
    if (store.revision() != expectedRevision) logRefusal(LogKind::changed);
    auto existing = co_await store.load();
    requireLogControllerAlive(weak);
    co_await accessCheck(g, path, std::nullopt);
    requireLogControllerAlive(weak);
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
    // The reader and the store may call their gates after the controller is gone.
    auto gate = [weak, g, path, expectedRevision]() -> awaitable<void> {
      requireLogControllerAlive(weak);
      return weak->verifyStep(g, path, expectedRevision);
    };
    auto reader = newReader(connection, gate);
    std::exception_ptr readError;
    std::optional<OperationalLogBatch> fetched;
    try {
      fetched = co_await reader->read(query);
    } catch (...) {
      readError = std::current_exception();
    }
    reader->close();
    if (readError) std::rethrow_exception(readError);
    requireLogControllerAlive(weak);
    OperationalLogConfigurationStore::Verify verify = gate;
    co_await store.save(updated, std::move(verify), expectedRevision);
    requireLogControllerAlive(weak);
    selectionCheck(g, path);
    configuration_ = std::move(updated);
    revision_ = store.revision();
    batch_ = std::make_shared<const OperationalLogBatch>(std::move(*fetched));
    ++batchesTaken_;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (weak && current(g)) {
      failureMessage_ = operationalLogFailureMessage(error);
      loading_ = false;
      notify();
    }
    std::rethrow_exception(error);
  }
  if (!weak) logRefusal(LogKind::cancelled);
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

bool OperationalLogController::canExport() const {
  return !closed_ && !loading_ && batch_ && inputs_.remoteAllowed() && selectedProject();
}

std::optional<OperationalLogController::ExportProducer> OperationalLogController::prepareExport() {
  if (!canExport()) return std::nullopt;
  auto entry = selectedProject();
  ExportCapture capture{*batch_, *entry, revision_, generation_, viewGeneration_, visibleEvents(), {}, search_,
                        environment_};
  for (auto level : levels_) capture.levels.emplace_back(nameOf(level));
  return ExportProducer([weak = weak_.weak(), capture]() -> awaitable<std::optional<std::string>> {
    if (!weak) return noExport();
    return weak->produceExport(capture);
  });
}

awaitable<std::optional<std::string>> OperationalLogController::produceExport(ExportCapture capture) {
  auto weak = weak_.weak();
  try {
    co_await accessCheck(capture.generation, capture.entry.path, capture.revision);
    if (!weak) co_return std::nullopt;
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
    platform::ignoreFailure("tarvik.operational.logs", "an export that cannot be made is none");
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
