#include "app/projects/cloud_watch_log_reader.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <set>

namespace tarvik {
namespace asio = boost::asio;
namespace {

using Json = nlohmann::ordered_json;
using LogKind = OperationalLogFailureKind;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::array<std::string_view, 7> kLogFailureNames{"unavailable", "authentication", "denied", "invalid",
                                                           "cancelled",   "changed",        "storage"};
constexpr std::array<std::string_view, 5> kLevelNames{"error", "warning", "info", "debug", "unknown"};
constexpr std::array<std::string_view, 5> kLevelLabels{"오류", "경고", "정보", "디버그", "분류 없음"};
constexpr std::chrono::seconds kReadBudget{30};
constexpr int kLogPageLimit = 10;
constexpr std::size_t kLogPageSize = 200;
constexpr std::size_t kLogEventLimit = 2000;
constexpr std::size_t kLogStdoutCap = 2097152;
constexpr std::size_t kLogStderrCap = 65536;

[[noreturn]] void logFailure(LogKind kind) { throw OperationalLogFailure(kind); }

bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1F || byte == 0x7F;
  });
}

std::size_t charCount(std::string_view text) {
  return platform::isValidUtf8(text) ? platform::utf16Length(text) : text.size();
}

bool isStreamName(std::string_view text) {
  return !text.empty() && charCount(text) <= 512 && !hasControl(text) && text.find(':') == std::string_view::npos &&
         text.find('*') == std::string_view::npos;
}

std::int64_t millisOf(const DateTime& time) {
  return std::chrono::floor<std::chrono::milliseconds>(time.instant).time_since_epoch().count();
}

DateTime fromMillis(std::int64_t millis) {
  return DateTime{Microseconds{std::chrono::milliseconds(millis)}, true};
}

struct LogStartSlot {
  std::unique_ptr<LaunchedProcess> process;
  bool failed = false;
  bool done = false;
  bool abandoned = false;
  platform::WaitList ready;
  /// The start. It holds this slot and reaches its end however early the read gives up, so
  /// that an abandoned process is killed.
  std::optional<platform::TaskSet> start;
};

awaitable<void> runLogStart(std::shared_ptr<LogStartSlot> slot, ProcessLauncher& launcher,
                            ProcessLaunchRequest request) {
  try {
    auto process = co_await launcher.start(std::move(request));
    if (slot->abandoned) {
      process->kill();
    } else {
      slot->process = std::move(process);
    }
  } catch (...) {
    slot->failed = true;
  }
  slot->done = true;
  slot->ready.notifyAll();
}

awaitable<void> untilLogStarted(std::shared_ptr<LogStartSlot> slot) {
  while (!slot->done) co_await slot->ready.wait();
}

/// Reads a stream to its end; more than `cap` bytes kills the child and marks the drain.
awaitable<void> drainCapped(LaunchedProcess& process, bool standardError, std::size_t cap, std::string& out,
                            bool& overflow) {
  for (;;) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await process.readStderr();
    } else {
      chunk = co_await process.readStdout();
    }
    if (!chunk) co_return;
    if (overflow) continue;
    if (out.size() + chunk->size() > cap) {
      overflow = true;
      process.kill();
      continue;
    }
    out += *chunk;
  }
}

/// The events of a read so far: in page order, each id once.
struct LogPageMerge {
  std::vector<OperationalLogEvent> events;
  std::map<std::string, std::size_t> positions;
  bool truncated = false;
};

}  // namespace

std::string_view nameOf(OperationalLogFailureKind kind) { return kLogFailureNames[static_cast<std::size_t>(kind)]; }

OperationalLogFailure::OperationalLogFailure(OperationalLogFailureKind kind)
    : std::runtime_error("OperationalLogFailure(" + std::string(nameOf(kind)) + ")"), kind_(kind) {}

OperationalLogConnection::OperationalLogConnection(std::string logGroupArn, std::string profile, std::string region,
                                                   std::optional<std::string> streamPrefix) {
  if (logGroupArn.ends_with(":*")) logGroupArn.resize(logGroupArn.size() - 2);
  static const std::regex kArn(
      R"(^arn:(aws|aws-cn|aws-us-gov):logs:([a-z0-9-]{5,40}):([0-9]{12}):log-group:([.\-_/#A-Za-z0-9]{1,512})$)");
  static const std::regex kProfile(R"(^[A-Za-z0-9][A-Za-z0-9 _.,@-]{0,127}$)");
  static const std::regex kRegion(R"(^[a-z]{2}(?:-[a-z]+){1,3}-[0-9]+$)");
  std::smatch match;
  if (!std::regex_match(logGroupArn, match, kArn)) logFailure(LogKind::invalid);
  partition_ = match[1];
  const std::string arnRegion = match[2];
  accountId_ = match[3];
  if (!std::regex_match(profile, kProfile)) logFailure(LogKind::invalid);
  if (region != arnRegion || !std::regex_match(region, kRegion)) logFailure(LogKind::invalid);
  if (streamPrefix && !isStreamName(*streamPrefix)) logFailure(LogKind::invalid);
  if ((partition_ == "aws-cn") != region.starts_with("cn-") ||
      (partition_ == "aws-us-gov") != region.starts_with("us-gov-")) {
    logFailure(LogKind::invalid);
  }
  profile_ = std::move(profile);
  region_ = std::move(region);
  logGroupArn_ = std::move(logGroupArn);
  streamPrefix_ = std::move(streamPrefix);
}

Json OperationalLogConnection::toJson() const {
  Json out = Json::object();
  out["profile"] = profile_;
  out["region"] = region_;
  out["logGroupArn"] = logGroupArn_;
  if (streamPrefix_) out["streamPrefix"] = *streamPrefix_;
  return out;
}

OperationalLogConnection OperationalLogConnection::fromJson(const Json& json) {
  if (!json.is_object()) logFailure(LogKind::invalid);
  auto text = [&](const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) logFailure(LogKind::invalid);
    return it->get<std::string>();
  };
  std::optional<std::string> prefix;
  if (auto it = json.find("streamPrefix"); it != json.end()) {
    if (!it->is_string()) logFailure(LogKind::invalid);
    prefix = it->get<std::string>();
  }
  return OperationalLogConnection(text("logGroupArn"), text("profile"), text("region"), std::move(prefix));
}

std::string OperationalLogConnection::endpoint(std::string_view service) const {
  if (service != "logs" && service != "sts") logFailure(LogKind::invalid);
  const auto suffix = partition_ == "aws-cn" ? kAwsChinaDnsSuffix : kAwsDnsSuffix;
  return "https://" + std::string(service) + "." + region_ + "." + std::string(suffix);
}

OperationalLogQuery::OperationalLogQuery(DateTime from, DateTime until) : from_(from.toUtc()), until_(until.toUtc()) {
  const auto floor = parseIsoDateTime("2024-01-01T00:00:00Z").instant;
  if (from_.instant < floor || until_.instant <= from_.instant ||
      until_.instant - from_.instant > std::chrono::seconds(604800)) {
    logFailure(LogKind::invalid);
  }
}

Json OperationalLogQuery::toJson() const {
  return Json{{"fromUtc", formatIsoDateTime(from_)}, {"untilUtc", formatIsoDateTime(until_)}};
}

std::string_view nameOf(OperationalLogLevel level) { return kLevelNames[static_cast<std::size_t>(level)]; }
std::string_view labelOf(OperationalLogLevel level) { return kLevelLabels[static_cast<std::size_t>(level)]; }

OperationalLogLevel parseOperationalLogLevel(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "error" || lower == "fatal" || lower == "critical") return OperationalLogLevel::error;
  if (lower == "warn" || lower == "warning") return OperationalLogLevel::warning;
  if (lower == "info" || lower == "information") return OperationalLogLevel::info;
  if (lower == "debug" || lower == "trace") return OperationalLogLevel::debug;
  return OperationalLogLevel::unknown;
}

OperationalLogEvent OperationalLogEvent::fromCloudWatch(const Json& entry, const OperationalLogQuery& query,
                                                        const OperationalLogConnection& connection) {
  if (!entry.is_object()) logFailure(LogKind::invalid);
  auto text = [&](const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) logFailure(LogKind::invalid);
    return it->get<std::string>();
  };
  auto integer = [&](const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) logFailure(LogKind::invalid);
    return it->get<std::int64_t>();
  };
  OperationalLogEvent event;
  event.eventId = text("eventId");
  event.stream = text("logStreamName");
  event.originalMessage = text("message");
  const auto timestamp = integer("timestamp");
  const auto ingestion = integer("ingestionTime");
  if (event.eventId.empty() || charCount(event.eventId) > 1024 || hasControl(event.eventId)) {
    logFailure(LogKind::invalid);
  }
  if (!isStreamName(event.stream)) logFailure(LogKind::invalid);
  if (connection.streamPrefix() && !event.stream.starts_with(*connection.streamPrefix())) logFailure(LogKind::invalid);
  if (event.originalMessage.empty() || event.originalMessage.size() > 1048576) logFailure(LogKind::invalid);
  event.timestamp = fromMillis(timestamp);
  if (event.timestamp.instant < query.fromUtc().instant || event.timestamp.instant > query.untilUtc().instant) {
    logFailure(LogKind::invalid);
  }
  if (ingestion < 0) logFailure(LogKind::invalid);
  event.ingestionTime = fromMillis(ingestion);
  event.message = event.originalMessage;
  event.source = event.stream;
  const Json structured = Json::parse(event.originalMessage, nullptr, false);
  if (structured.is_object()) {
    auto level = structured.find("level");
    auto message = structured.find("message");
    if (level != structured.end() && level->is_string() && message != structured.end() && message->is_string()) {
      event.level = parseOperationalLogLevel(level->get_ref<const std::string&>());
      event.message = message->get<std::string>();
      auto source = structured.find("source");
      if (source != structured.end() && source->is_string()) {
        const auto& name = source->get_ref<const std::string&>();
        if (!name.empty() && charCount(name) <= 80 && !hasControl(name)) event.source = name;
      }
    }
  }
  return event;
}

Json OperationalLogEvent::toJson() const {
  Json out = Json::object();
  out["eventId"] = eventId;
  out["timestamp"] = formatIsoDateTime(timestamp);
  out["ingestionTime"] = formatIsoDateTime(ingestionTime);
  out["stream"] = stream;
  out["level"] = nameOf(level);
  out["source"] = source;
  out["message"] = message;
  out["originalMessage"] = originalMessage;
  return out;
}

namespace {

/// Adds one page's entries to `merged` (a repeated id replaces its earlier entry, which
/// must have said the same) until the event cap. Pure: runs off the loop.
void mergeLogPage(const Json& page, const OperationalLogQuery& query, const OperationalLogConnection& connection,
                  LogPageMerge& merged) {
  auto& events = merged.events;
  auto list = page.find("events");
  if (list == page.end() || !list->is_array() || list->size() > kLogPageSize) logFailure(LogKind::invalid);
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto event = OperationalLogEvent::fromCloudWatch((*list)[i], query, connection);
    if (auto known = merged.positions.find(event.eventId); known != merged.positions.end()) {
      if (events[known->second].toJson().dump() != event.toJson().dump()) logFailure(LogKind::invalid);
      events[known->second] = std::move(event);
    } else {
      merged.positions.emplace(event.eventId, events.size());
      events.push_back(std::move(event));
    }
    if (events.size() >= kLogEventLimit) {
      if (i + 1 < list->size()) merged.truncated = true;
      break;
    }
  }
}

/// The page's next token, when it names one.
std::optional<std::string> logPageToken(const Json& page) {
  if (auto next = page.find("nextToken"); next != page.end() && !next->is_null()) {
    if (!next->is_string() || next->get_ref<const std::string&>().empty() ||
        charCount(next->get_ref<const std::string&>()) > 16384) {
      logFailure(LogKind::invalid);
    }
    return next->get<std::string>();
  }
  return std::nullopt;
}

/// Awaits `step`, keeping its value or its failure, so that two steps run side by side
/// both end before either failure is looked at.
template <class T>
awaitable<void> settleLogStep(awaitable<T> step, std::optional<T>& value, std::exception_ptr& error) {
  try {
    value.emplace(co_await std::move(step));
  } catch (...) {
    error = std::current_exception();
  }
}

}  // namespace

struct CloudWatchLogReader::State {
  bool closed = false;
  bool reading = false;
  std::set<LaunchedProcess*> running;
};

CloudWatchLogReader::CloudWatchLogReader(OperationalLogConnection connection, ProcessLauncher& launcher, Gate gate)
    : connection_(std::move(connection)), launcher_(launcher), gate_(std::move(gate)),
      state_(std::make_shared<State>()) {}

CloudWatchLogReader::~CloudWatchLogReader() { close(); }

void CloudWatchLogReader::close() {
  state_->closed = true;
  const auto snapshot = state_->running;
  for (auto* process : snapshot) process->kill();
}

awaitable<void> CloudWatchLogReader::passGate(SteadyTime deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto state = state_;
  if (state->closed) logFailure(LogKind::cancelled);
  if (std::chrono::steady_clock::now() >= deadline) logFailure(LogKind::unavailable);
  std::optional<OperationalLogFailure> refused;
  bool otherError = false;
  bool timedOut = false;
  asio::steady_timer limit(co_await asio::this_coro::executor, deadline);
  try {
    auto first = co_await (gate_() || limit.async_wait(asio::use_awaitable));
    timedOut = first.index() == 1;
  } catch (const OperationalLogFailure& failure) {
    refused = failure;
  } catch (...) {
    otherError = true;
  }
  if (refused) throw *refused;
  if (otherError) logFailure(LogKind::denied);
  if (timedOut) logFailure(LogKind::unavailable);
  if (state->closed) logFailure(LogKind::cancelled);
}

awaitable<Json> CloudWatchLogReader::request(std::string service, std::string operation, Json input,
                                             SteadyTime deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto state = state_;
  co_await passGate(deadline);
  ProcessLaunchRequest launch{
      .executable = "aws",
      .profile = SandboxProfile::humanTerminal,
      .arguments = {service, operation, "--profile", connection_.profile(), "--region", connection_.region(),
                    "--endpoint-url", connection_.endpoint(service), "--output", "json", "--color", "off",
                    "--no-paginate", "--no-cli-pager", "--no-cli-auto-prompt", "--cli-connect-timeout", "3",
                    "--cli-read-timeout", "8"},
      .workingDirectory = std::nullopt,
      .terminal = false,
      .environment = {},
  };
  if (!input.empty()) {
    launch.arguments.push_back("--cli-input-json");
    launch.arguments.push_back(input.dump());
  }
  if (std::chrono::steady_clock::now() >= deadline) logFailure(LogKind::unavailable);
  auto executor = co_await asio::this_coro::executor;
  auto slot = std::make_shared<LogStartSlot>();
  // The start outlives this read when the limit passes first: its slot holds all it needs.
  slot->start.emplace(executor, "tarvik.projects.logs");
  slot->start->spawn(runLogStart(slot, launcher_, std::move(launch)));
  asio::steady_timer startLimit(executor, deadline);
  bool startTimedOut = false;
  try {
    auto first = co_await (untilLogStarted(slot) || startLimit.async_wait(asio::use_awaitable));
    startTimedOut = first.index() == 1;
  } catch (...) {
    startTimedOut = true;
  }
  if (startTimedOut || slot->failed || !slot->process) {
    slot->abandoned = true;
    logFailure(state->closed ? LogKind::cancelled : LogKind::unavailable);
  }
  std::unique_ptr<LaunchedProcess> process = std::move(slot->process);
  state->running.insert(process.get());
  struct Unlist {
    std::shared_ptr<State> state;
    LaunchedProcess* process;
    ~Unlist() { state->running.erase(process); }
  } unlist{state, process.get()};
  if (state->closed) {
    process->kill();
    logFailure(LogKind::cancelled);
  }
  process->closeStdin();

  std::string out;
  std::string err;
  bool overflow = false;
  std::optional<int> exitCode;
  bool timedOut = false;
  auto awaitExit = [&]() -> awaitable<void> { exitCode = co_await process->exitCode(); };
  // The limit kills the child itself, so the streams and the exit wait end with it.
  asio::steady_timer exchangeLimit(executor, deadline);
  auto limit = [&]() -> awaitable<void> {
    co_await exchangeLimit.async_wait(asio::use_awaitable);
    timedOut = true;
    process->kill();
  };
  bool broken = false;
  try {
    co_await ((drainCapped(*process, false, kLogStdoutCap, out, overflow) &&
               drainCapped(*process, true, kLogStderrCap, err, overflow) && awaitExit()) ||
              limit());
  } catch (...) {
    broken = true;
  }
  if (broken || timedOut || !exitCode) {
    process->kill();
    logFailure(state->closed ? LogKind::cancelled : LogKind::unavailable);
  }
  if (overflow) logFailure(LogKind::invalid);
  co_await passGate(deadline);
  if (*exitCode != 0) {
    const auto text = platform::decodeUtf8Tolerant(err);
    for (auto [word, kind] : {std::pair{"AccessDenied", LogKind::denied},
                              {"Unauthorized", LogKind::denied},
                              {"ExpiredToken", LogKind::authentication},
                              {"SSO", LogKind::authentication},
                              {"credentials", LogKind::authentication}}) {
      if (text.find(word) != std::string::npos) logFailure(kind);
    }
    logFailure(LogKind::unavailable);
  }
  // A page is up to 2 MiB of JSON: checked and parsed off the loop.
  auto decode = [out = std::move(out)]() -> std::optional<Json> {
    if (!platform::isValidUtf8(out)) return std::nullopt;
    Json parsed = Json::parse(out, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
  };
  std::optional<Json> result = co_await platform::runOffLoop(std::move(decode));
  if (!result) logFailure(state->closed ? LogKind::cancelled : LogKind::unavailable);
  co_return std::move(*result);
}

awaitable<std::string> CloudWatchLogReader::checkedCaller(std::chrono::steady_clock::time_point deadline) {
  std::string sts = "sts";
  std::string identityOperation = "get-caller-identity";
  Json noInput = Json::object();
  auto identity = co_await request(std::move(sts), std::move(identityOperation), std::move(noInput), deadline);
  const auto account = identity.find("Account");
  const auto arn = identity.find("Arn");
  if (account == identity.end() || *account != Json(connection_.accountId()) || arn == identity.end() ||
      !arn->is_string() || charCount(arn->get_ref<const std::string&>()) > 2048) {
    logFailure(LogKind::denied);
  }
  const std::regex callerShape("^arn:" + connection_.partition() + ":(?:iam|sts)::" + connection_.accountId() +
                               ":[A-Za-z0-9_+=,.@/:-]+$");
  const std::string callerArn = arn->get<std::string>();
  if (!std::regex_match(callerArn, callerShape)) logFailure(LogKind::denied);
  co_return callerArn;
}

Json CloudWatchLogReader::logPageInput(const OperationalLogQuery& query, const std::optional<std::string>& token) const {
  Json input = Json::object();
  input["logGroupIdentifier"] = connection_.logGroupArn();
  input["startTime"] = millisOf(query.fromUtc());
  input["endTime"] = millisOf(query.untilUtc());
  input["startFromHead"] = false;
  input["limit"] = kLogPageSize;
  if (connection_.streamPrefix()) input["logStreamNamePrefix"] = *connection_.streamPrefix();
  if (token) input["nextToken"] = *token;
  return input;
}

awaitable<OperationalLogBatch> CloudWatchLogReader::read(OperationalLogQuery query) {
  using namespace asio::experimental::awaitable_operators;
  auto state = state_;
  if (state->closed || state->reading) logFailure(LogKind::cancelled);
  state->reading = true;
  struct Idle {
    std::shared_ptr<State> state;
    ~Idle() { state->reading = false; }
  } idle{state};
  const auto deadline = std::chrono::steady_clock::now() + kReadBudget;
  try {
    const std::string callerArn = co_await checkedCaller(deadline);

    LogPageMerge merged;
    std::set<std::string> seenTokens;
    std::optional<std::string> token;
    int pages = 0;
    auto pageInput = [&] { return logPageInput(query, token); };
    if (std::chrono::steady_clock::now() >= deadline) logFailure(LogKind::unavailable);
    std::string firstService = "logs";
    std::string firstOperation = "filter-log-events";
    Json page = co_await request(std::move(firstService), std::move(firstOperation), pageInput(), deadline);
    for (;;) {
      token = logPageToken(page);
      ++pages;
      const bool more = token && !seenTokens.contains(*token) && pages < kLogPageLimit;
      // Up to 200 entries of up to 1 MiB each are checked and converted off the loop; the
      // events read so far travel there and back by move. While a page cannot reach the
      // event cap, the next page is fetched meanwhile.
      const auto listed = page.find("events");
      const std::size_t entries = listed != page.end() && listed->is_array() ? listed->size() : 0;
      const bool overlap = more && merged.events.size() + entries < kLogEventLimit;
      auto merge = [page = std::move(page), query, connection = connection_, merged = std::move(merged)]() mutable {
        mergeLogPage(page, query, connection, merged);
        return std::move(merged);
      };
      if (!overlap) {
        merged = co_await platform::runOffLoop(std::move(merge));
        if (!more || merged.events.size() >= kLogEventLimit) break;
        seenTokens.insert(*token);
        if (std::chrono::steady_clock::now() >= deadline) logFailure(LogKind::unavailable);
        std::string service = "logs";
        std::string operation = "filter-log-events";
        page = co_await request(std::move(service), std::move(operation), pageInput(), deadline);
        continue;
      }
      seenTokens.insert(*token);
      if (std::chrono::steady_clock::now() >= deadline) logFailure(LogKind::unavailable);
      std::string service = "logs";
      std::string operation = "filter-log-events";
      std::optional<LogPageMerge> mergedNow;
      std::optional<Json> nextPage;
      std::exception_ptr mergeError;
      std::exception_ptr fetchError;
      auto merging = settleLogStep(platform::runOffLoop(std::move(merge)), mergedNow, mergeError);
      auto fetching = settleLogStep(request(std::move(service), std::move(operation), pageInput(), deadline), nextPage,
                                    fetchError);
      co_await (std::move(merging) && std::move(fetching));
      // A bad page fails the read before anything the next fetch met.
      if (mergeError) std::rethrow_exception(mergeError);
      if (fetchError) std::rethrow_exception(fetchError);
      merged = std::move(*mergedNow);
      page = std::move(*nextPage);
    }
    co_await passGate(deadline);
    auto& events = merged.events;
    std::stable_sort(events.begin(), events.end(), [](const OperationalLogEvent& a, const OperationalLogEvent& b) {
      if (a.timestamp.instant != b.timestamp.instant) return a.timestamp.instant > b.timestamp.instant;
      return a.ingestionTime.instant > b.ingestionTime.instant;
    });
    co_return OperationalLogBatch{connection_, query, callerArn, std::move(events),
                                  merged.truncated || token.has_value(), pages};
  } catch (const OperationalLogFailure&) {
    throw;
  } catch (...) {
    // An entry that is not an object, or anything else unforeseen inside the read.
    logFailure(LogKind::invalid);
  }
}

}  // namespace tarvik
