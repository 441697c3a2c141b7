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
  using namespace asio::experimental::awaitable_operators;
  using Kind = DeploymentFailureKind;
  auto state = state_;
  if (state->closed) throw DeploymentFailure(Kind::closed);
  bool refused = false;
  try {
    co_await access_();
  } catch (...) {
    refused = true;
  }
  if (refused) throw DeploymentFailure(Kind::denied);
  if (state->closed) throw DeploymentFailure(Kind::closed);
  if (path.empty() || std::any_of(path.begin(), path.end(), [](const std::string& s) { return s.empty(); })) {
    throw DeploymentFailure(Kind::invalid);
  }
  const bool post = body.has_value();
  ProcessLaunchRequest launch{
      .executable = "gh",
      .profile = SandboxProfile::humanTerminal,
      .arguments = {"api", address(path, query), "--hostname", std::string(kGitHubHost), "--method",
                    post ? "POST" : "GET", "--header", "Accept: application/vnd.github+json", "--header",
                    "X-GitHub-Api-Version: " + std::string(kGitHubApiVersion)},
      .workingDirectory = std::nullopt,
      .terminal = false,
      .environment = {},
  };
  if (post) {
    launch.arguments.push_back("--input");
    launch.arguments.push_back("-");
  }

  auto executor = co_await asio::this_coro::executor;
  bool bodySent = false;
  auto failureAfter = [&](bool unavailableOtherwise) {
    return DeploymentFailure(bodySent ? Kind::uncertain : (unavailableOtherwise ? Kind::unavailable : Kind::closed));
  };

  auto slot = std::make_shared<PendingStart>();
  // The start outlives this call when the limit passes first: its slot holds all it needs.
  slot->start.emplace(executor, "tarvik.projects.github");
  slot->start->spawn(runStart(slot, launcher_, std::move(launch)));
  asio::steady_timer startLimit(executor, limits_.time);
  bool startTimedOut = false;
  try {
    auto first = co_await (untilStarted(slot) || startLimit.async_wait(asio::use_awaitable));
    startTimedOut = first.index() == 1;
  } catch (...) {
    startTimedOut = true;
  }
  if (startTimedOut || slot->error || !slot->process) {
    slot->abandoned = true;
    throw DeploymentFailure(Kind::unavailable);
  }
  std::unique_ptr<LaunchedProcess> process = std::move(slot->process);
  state->running.insert(process.get());
  struct Unlist {
    std::shared_ptr<State> state;
    LaunchedProcess* process;
    ~Unlist() { state->running.erase(process); }
  } unlist{state, process.get()};

  BoundedBytes out{limits_.stdoutBytes, {}, false};
  BoundedBytes err{limits_.stderrBytes, {}, false};
  std::optional<int> exitCode;
  auto awaitExit = [&]() -> awaitable<void> { exitCode = co_await process->exitCode(); };
  // The writer reports its refusal instead of throwing: it kills the child, which ends
  // the streams and the exit wait beside it.
  std::optional<DeploymentFailure> refusal;
  auto writeInput = [&]() -> awaitable<void> {
    if (post) {
      bool denied = false;
      try {
        co_await access_();
      } catch (...) {
        denied = true;
      }
      if (denied || state->closed) {
        refusal = DeploymentFailure(denied ? Kind::denied : Kind::closed);
        process->kill();
        co_return;
      }
      bodySent = true;
      bool broken = false;
      try {
        co_await process->writeStdin(body->dump());
      } catch (...) {
        broken = true;
      }
      if (broken) {
        refusal = DeploymentFailure(Kind::uncertain);
        process->kill();
        co_return;
      }
    } else if (state->closed) {
      refusal = DeploymentFailure(Kind::closed);
      process->kill();
      co_return;
    }
    process->closeStdin();
  };
  asio::steady_timer exchangeLimit(executor, limits_.time);
  std::exception_ptr failure;
  bool timedOut = false;
  try {
    auto finished = co_await ((drainInto(*process, false, out) && drainInto(*process, true, err) && writeInput() &&
                               awaitExit()) ||
                              exchangeLimit.async_wait(asio::use_awaitable));
    timedOut = finished.index() == 1;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || timedOut) {
    process->kill();
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const DeploymentFailure&) {
        if (!state->closed) throw;
      } catch (...) {
      }
    }
    if (state->closed) throw failureAfter(false);
    throw failureAfter(true);
  }
  if (refusal && !state->closed) throw *refusal;
  if (state->closed) throw failureAfter(false);
  if (*exitCode != 0) {
    const auto status = httpStatusIn(platform::decodeUtf8Tolerant(err.bytes));
    if (status == "401") throw DeploymentFailure(Kind::authentication);
    if (status == "403") throw DeploymentFailure(Kind::denied);
    if (status == "404") throw DeploymentFailure(Kind::notFound);
    if (status == "400" || status == "422") throw DeploymentFailure(Kind::invalid);
    throw failureAfter(true);
  }
  const Kind badOutput = post ? Kind::uncertain : Kind::invalid;
  if (out.truncated) throw DeploymentFailure(badOutput);
  if (out.bytes.empty()) co_return std::nullopt;
  if (!platform::isValidUtf8(out.bytes)) throw DeploymentFailure(badOutput);
  try {
    co_return Json::parse(out.bytes);
  } catch (const Json::exception&) {
  }
  throw DeploymentFailure(badOutput);
}

}  // namespace tarvik
