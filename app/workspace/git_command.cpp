#include "app/workspace/git_command.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <set>

namespace tarvik {
namespace {

using namespace boost::asio::experimental::awaitable_operators;

struct Collected {
  std::string out;
  std::string err;
  bool truncated = false;
  int exitCode = 0;
};

awaitable<void> feed(LaunchedProcess& process, std::optional<std::string> input) {
  try {
    if (input && !input->empty()) co_await process.writeStdin(std::move(*input));
  } catch (const std::exception&) {
    // git stopped reading (it failed early): its exit code says why.
  }
  process.closeStdin();
}

awaitable<void> drain(LaunchedProcess& process, bool standardError, std::size_t limit, std::string& into,
                      bool& truncated) {
  while (true) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await process.readStderr();
    } else {
      chunk = co_await process.readStdout();
    }
    if (!chunk) co_return;
    if (into.size() < limit) {
      const std::size_t room = limit - into.size();
      if (chunk->size() > room) truncated = true;
      into.append(*chunk, 0, std::min(room, chunk->size()));
    } else if (!chunk->empty()) {
      truncated = true;
    }
  }
}

awaitable<Collected> collect(LaunchedProcess& process, std::optional<std::string> input, std::size_t limit) {
  Collected collected;
  bool errTruncated = false;
  auto feeding = feed(process, std::move(input));
  auto readingOut = drain(process, false, limit, collected.out, collected.truncated);
  auto readingErr = drain(process, true, limit, collected.err, errTruncated);
  co_await (std::move(feeding) && std::move(readingOut) && std::move(readingErr));
  collected.truncated = collected.truncated || errTruncated;
  collected.exitCode = co_await process.exitCode();
  co_return collected;
}

}  // namespace

std::vector<std::string> untrustedRepositoryOverrides() {
  return {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null"};
}

awaitable<std::unique_ptr<LaunchedProcess>> startGitCommand(ProcessLauncher& launcher, std::filesystem::path root,
                                                            std::vector<std::string> arguments,
                                                            const GitCommandOptions& options) {
  ProcessLaunchRequest request;
  request.executable = "git";
  request.profile = SandboxProfile::humanTerminal;
  if (!options.trustedRepository) request.arguments = untrustedRepositoryOverrides();
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.workingDirectory = root.string();
  request.terminal = false;
  co_return co_await launcher.start(std::move(request));
}

awaitable<GitCommandResult> runGitCommand(ProcessLauncher& launcher, platform::Clock& clock,
                                          std::filesystem::path root, std::vector<std::string> arguments,
                                          GitCommandOptions options) {
  auto process = co_await startGitCommand(launcher, std::move(root), std::move(arguments), options);

  auto collecting = collect(*process, std::move(options.standardInput), options.outputLimit);
  auto deadline = clock.sleepFor(options.timeLimit);
  auto outcome = co_await (std::move(collecting) || std::move(deadline));
  if (outcome.index() == 1) {
    // Kill the whole group so that repeated refreshes of a slow repository cannot pile up
    // processes; give it a moment to go before the handle (which kills again) is dropped.
    process->kill();
    auto exited = process->exitCode();
    auto grace = clock.sleepFor(std::chrono::seconds(2));
    co_await (std::move(exited) || std::move(grace));
    throw GitCommandTimeout();
  }
  auto& collected = std::get<0>(outcome);
  GitCommandResult result;
  result.exitCode = collected.exitCode;
  result.standardOutput = std::move(collected.out);
  result.standardError = platform::decodeUtf8Tolerant(collected.err);
  result.outputTruncated = collected.truncated;
  co_return result;
}

awaitable<std::vector<std::string>> filterDriverOverrides(ProcessLauncher& launcher, platform::Clock& clock,
                                                          std::filesystem::path root, platform::Duration timeLimit) {
  GitCommandOptions options;
  options.timeLimit = timeLimit;
  options.outputLimit = 1u << 20;
  std::vector<std::string> arguments{"config", "--null", "--name-only", "--get-regexp", "^filter\\."};
  GitCommandResult listed;
  try {
    listed = co_await runGitCommand(launcher, clock, std::move(root), std::move(arguments), std::move(options));
  } catch (const std::exception&) {
    co_return std::vector<std::string>{};
  }
  co_return filterDriverOverridesOf(listed.standardOutput);
}

std::vector<std::string> filterDriverOverridesOf(std::string_view out) {
  // Names look like "filter.<driver>.<key>"; the driver may itself contain dots.
  std::set<std::string> drivers;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    const std::string name(out.substr(start, end - start));
    const auto lastDot = name.rfind('.');
    if (name.rfind("filter.", 0) == 0 && lastDot != std::string::npos && lastDot > 7) {
      drivers.insert(name.substr(7, lastDot - 7));
    }
    start = end + 1;
  }
  std::vector<std::string> overrides;
  for (const auto& driver : drivers) {
    for (const char* key : {"clean", "smudge", "process"}) {
      overrides.push_back("-c");
      overrides.push_back("filter." + driver + "." + key + "=");
    }
    overrides.push_back("-c");
    overrides.push_back("filter." + driver + ".required=false");
  }
  return overrides;
}

}  // namespace tarvik
