#include "app/projects/github_deployment_api.hpp"

#include "app/projects/deployment_models.hpp"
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

#include <set>

namespace tarvik {
namespace asio = boost::asio;
namespace {

using Json = nlohmann::ordered_json;

std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

/// The first "HTTP " and three digits in `text`.
std::optional<std::string> httpStatusIn(std::string_view text) {
  for (std::size_t at = text.find("HTTP "); at != std::string_view::npos; at = text.find("HTTP ", at + 1)) {
    if (at + 8 > text.size()) return std::nullopt;
    auto digits = text.substr(at + 5, 3);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::string(digits);
    }
  }
  return std::nullopt;
}

/// Bytes of one stream up to a limit; the rest is read and dropped so the child never
/// blocks on a full pipe.
struct BoundedBytes {
  std::size_t limit = 0;
  std::string bytes;
  bool truncated = false;
  void append(const std::string& chunk) {
    const auto room = limit - bytes.size();
    if (chunk.size() > room) truncated = true;
    bytes.append(chunk, 0, std::min(room, chunk.size()));
  }
};

awaitable<void> drainInto(LaunchedProcess& process, bool standardError, BoundedBytes& out) {
  for (;;) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await process.readStderr();
    } else {
      chunk = co_await process.readStdout();
    }
    if (!chunk) co_return;
    out.append(*chunk);
  }
}

/// A process start that may outlive the wait for it: a start that completes after the
/// caller gave up kills its child.
struct PendingStart {
  std::unique_ptr<LaunchedProcess> process;
  std::exception_ptr error;
  bool done = false;
  bool abandoned = false;
  platform::WaitList ready;
  /// The start. It holds this slot and reaches its end however early the call gives up, so
  /// that an abandoned process is killed.
  std::optional<platform::TaskSet> start;
};

awaitable<void> runStart(std::shared_ptr<PendingStart> slot, ProcessLauncher& launcher, ProcessLaunchRequest request) {
  try {
    auto process = co_await launcher.start(std::move(request));
    if (slot->abandoned) {
      process->kill();
    } else {
      slot->process = std::move(process);
    }
  } catch (...) {
    if (!slot->abandoned) slot->error = std::current_exception();
  }
  slot->done = true;
  slot->ready.notifyAll();
}

awaitable<void> untilStarted(std::shared_ptr<PendingStart> slot) {
  while (!slot->done) co_await slot->ready.wait();
}

/// False when the access check throws.
awaitable<bool> granted(const GitHubDeploymentApi::Access& access) {
  bool refused = false;
  try {
    co_await access();
  } catch (...) {
    refused = true;
  }
  co_return !refused;
}

ProcessLaunchRequest ghApiLaunch(const std::vector<std::string>& path, const GitHubDeploymentApi::Query& query,
                                 bool post) {
  ProcessLaunchRequest launch{
      .executable = "gh",
      .profile = SandboxProfile::humanTerminal,
      .arguments = {"api", GitHubDeploymentApi::address(path, query), "--hostname", std::string(kGitHubHost),
                    "--method", post ? "POST" : "GET", "--header", "Accept: application/vnd.github+json",
                    "--header", "X-GitHub-Api-Version: " + std::string(kGitHubApiVersion)},
      .workingDirectory = std::nullopt,
      .terminal = false,
      .environment = {},
  };
  if (post) {
    launch.arguments.push_back("--input");
    launch.arguments.push_back("-");
  }
  return launch;
}

/// Starts the child, or throws `unavailable` when the start fails or takes longer than
/// `limit`.
awaitable<std::unique_ptr<LaunchedProcess>> startWithin(ProcessLauncher& launcher, ProcessLaunchRequest launch,
                                                        std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto slot = std::make_shared<PendingStart>();
  // The start outlives this call when the limit passes first: its slot holds all it needs.
  slot->start.emplace(executor, "tarvik.projects.github");
  slot->start->spawn(runStart(slot, launcher, std::move(launch)));
  asio::steady_timer startLimit(executor, limit);
  bool startTimedOut = false;
  try {
    auto first = co_await (untilStarted(slot) || startLimit.async_wait(asio::use_awaitable));
    startTimedOut = first.index() == 1;
  } catch (...) {
    startTimedOut = true;
  }
  if (startTimedOut || slot->error || !slot->process) {
    slot->abandoned = true;
    throw DeploymentFailure(DeploymentFailureKind::unavailable);
  }
  co_return std::move(slot->process);
}

/// One run of the started child: its output, its exit and how its input went.
struct GhExchange {
  LaunchedProcess& process;
  const GitHubDeploymentApi::Access& access;
  const bool& closed;  ///< the API's own flag, read as it changes
  const std::optional<Json>& body;
  BoundedBytes out;
  BoundedBytes err;
  std::optional<int> exitCode{};
  /// Set by the writer, which reports its refusal instead of throwing.
  std::optional<DeploymentFailure> refusal{};
  bool bodySent = false;
};

/// Once the body may have reached the child, a failure leaves the request's outcome unknown.
DeploymentFailure failureAfter(const GhExchange& exchange, bool unavailableOtherwise) {
  using Kind = DeploymentFailureKind;
  return DeploymentFailure(exchange.bodySent ? Kind::uncertain
                                             : (unavailableOtherwise ? Kind::unavailable : Kind::closed));
}

/// A refusal kills the child, which ends the streams and the exit wait beside the writer.
void refuse(GhExchange& exchange, DeploymentFailureKind kind) {
  exchange.refusal = DeploymentFailure(kind);
  exchange.process.kill();
}

awaitable<void> writeInput(GhExchange& exchange) {
  using Kind = DeploymentFailureKind;
  if (exchange.body) {
    const bool denied = !co_await granted(exchange.access);
    if (denied || exchange.closed) {
      refuse(exchange, denied ? Kind::denied : Kind::closed);
      co_return;
    }
    exchange.bodySent = true;
    bool broken = false;
    try {
      co_await exchange.process.writeStdin(exchange.body->dump());
    } catch (...) {
      broken = true;
    }
    if (broken) {
      refuse(exchange, Kind::uncertain);
      co_return;
    }
  } else if (exchange.closed) {
    refuse(exchange, Kind::closed);
    co_return;
  }
  exchange.process.closeStdin();
}

awaitable<void> awaitExit(GhExchange& exchange) { exchange.exitCode = co_await exchange.process.exitCode(); }

/// Drains both streams, writes the input and waits for the exit, all within `limit`; a
/// failure or the limit kills the child and throws.
awaitable<void> runExchange(GhExchange& exchange, std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  auto& process = exchange.process;
  asio::steady_timer exchangeLimit(co_await asio::this_coro::executor, limit);
  std::exception_ptr failure;
  bool timedOut = false;
  try {
    auto finished = co_await ((drainInto(process, false, exchange.out) && drainInto(process, true, exchange.err) &&
                               writeInput(exchange) && awaitExit(exchange)) ||
                              exchangeLimit.async_wait(asio::use_awaitable));
    timedOut = finished.index() == 1;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && !timedOut) co_return;
  process.kill();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const DeploymentFailure&) {
      if (!exchange.closed) throw;
    } catch (...) {
      throw failureAfter(exchange, !exchange.closed);
    }
  }
  if (exchange.closed) throw failureAfter(exchange, false);
  throw failureAfter(exchange, true);
}

/// Throws the writer's refusal, a close, or the failure that a non-zero exit names.
void throwIfUnsuccessful(const GhExchange& exchange) {
  using Kind = DeploymentFailureKind;
  if (exchange.refusal && !exchange.closed) throw *exchange.refusal;
  if (exchange.closed) throw failureAfter(exchange, false);
  if (*exchange.exitCode != 0) {
    const auto status = httpStatusIn(platform::decodeUtf8Tolerant(exchange.err.bytes));
    if (status == "401") throw DeploymentFailure(Kind::authentication);
    if (status == "403") throw DeploymentFailure(Kind::denied);
    if (status == "404") throw DeploymentFailure(Kind::notFound);
    if (status == "400" || status == "422") throw DeploymentFailure(Kind::invalid);
    throw failureAfter(exchange, true);
  }
}

/// The child's output as JSON; nothing when it wrote nothing. Bad output leaves a POST's
/// outcome unknown.
std::optional<Json> parsedOutput(const BoundedBytes& out, bool post) {
  const auto badOutput = post ? DeploymentFailureKind::uncertain : DeploymentFailureKind::invalid;
  if (out.truncated) throw DeploymentFailure(badOutput);
  if (out.bytes.empty()) return std::nullopt;
  if (!platform::isValidUtf8(out.bytes)) throw DeploymentFailure(badOutput);
  try {
    return Json::parse(out.bytes);
  } catch (const Json::exception&) {
    throw DeploymentFailure(badOutput);
  }
}

}  // namespace

struct GitHubDeploymentApi::State {
  bool closed = false;
  std::set<LaunchedProcess*> running;
};

GitHubDeploymentApi::GitHubDeploymentApi(ProcessLauncher& launcher, Access access, Limits limits)
    : launcher_(launcher), access_(std::move(access)), limits_(limits), state_(std::make_shared<State>()) {}

GitHubDeploymentApi::~GitHubDeploymentApi() { close(); }

bool GitHubDeploymentApi::isClosed() const { return state_->closed; }

void GitHubDeploymentApi::close() {
  state_->closed = true;
  const auto snapshot = state_->running;
  for (auto* process : snapshot) process->kill();
}

std::string GitHubDeploymentApi::address(const std::vector<std::string>& path, const Query& query) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += '/';
    out += percentEncoded(path[i]);
  }
  for (std::size_t i = 0; i < query.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += percentEncoded(query[i].first) + "=" + percentEncoded(query[i].second);
  }
  return out;
}

awaitable<std::optional<Json>> GitHubDeploymentApi::get(std::vector<std::string> path, Query query) {
  return request(std::move(path), std::move(query), std::nullopt);
}

awaitable<std::optional<Json>> GitHubDeploymentApi::request(std::vector<std::string> path, Query query,
                                                            std::optional<Json> body) {
  using Kind = DeploymentFailureKind;
  auto state = state_;
  if (state->closed) throw DeploymentFailure(Kind::closed);
  if (!co_await granted(access_)) throw DeploymentFailure(Kind::denied);
  if (state->closed) throw DeploymentFailure(Kind::closed);
  if (path.empty() || std::any_of(path.begin(), path.end(), [](const std::string& s) { return s.empty(); })) {
    throw DeploymentFailure(Kind::invalid);
  }
  const bool post = body.has_value();
  std::unique_ptr<LaunchedProcess> process =
      co_await startWithin(launcher_, ghApiLaunch(path, query, post), limits_.time);
  state->running.insert(process.get());
  struct Unlist {
    std::shared_ptr<State> state;
    LaunchedProcess* process;
    ~Unlist() { state->running.erase(process); }
  } unlist{state, process.get()};

  GhExchange exchange{.process = *process,
                      .access = access_,
                      .closed = state->closed,
                      .body = body,
                      .out = {limits_.stdoutBytes, {}, false},
                      .err = {limits_.stderrBytes, {}, false}};
  co_await runExchange(exchange, limits_.time);
  throwIfUnsuccessful(exchange);
  co_return parsedOutput(exchange.out, post);
}

}  // namespace tarvik
