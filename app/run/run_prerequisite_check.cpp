#include "app/run/run_prerequisite_check.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/base/overloaded.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/shell_word.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <cstdlib>

namespace tarvik {
namespace {

constexpr std::string_view kCheckLogger = "tarvik.run.prerequisites";

std::string installHintFor(std::string_view executable) {
  if (executable == "serverpod") return "`dart pub global activate serverpod_cli` 로 설치한 뒤 다시 실행하세요.";
  if (executable == "jaspr") return "`dart pub global activate jaspr_cli` 로 설치한 뒤 다시 실행하세요.";
  return "설치하거나 로그인 셸의 PATH 에 추가한 뒤 다시 실행하세요.";
}

struct CheckParts {
  ProcessLauncher* launcher;
  LoginShell loginShell;
  EnvironmentMap environment;
  platform::Clock* clock;
  DesktopPlatform platform;
};

/// The exit code of a run, or nothing when it could not run (logged).
awaitable<std::optional<int>> exitCodeOf(ProcessLauncher& launcher, ProcessLaunchRequest request) {
  const auto executable = request.executable;
  try {
    co_return (co_await launcher.run(std::move(request))).exitCode;
  } catch (const std::exception& e) {
    platform::logWarning(kCheckLogger, executable + " could not run: " + platform::errorText(e));
  }
  co_return std::nullopt;
}

/// The system's own look-up: `where` on Windows (0 found, 1 not found, anything else
/// unknown); on Linux the PATH of the check's environment, read off the loop.
awaitable<std::optional<bool>> systemLookUp(const CheckParts& parts, const std::string& executable) {
  if (parts.platform == DesktopPlatform::windows) {
    ProcessLaunchRequest request{.executable = "where",
                                 .profile = SandboxProfile::humanTerminal,
                                 .arguments = {executable},
                                 .environment = parts.environment};
    const auto code = co_await exitCodeOf(*parts.launcher, std::move(request));
    if (code == 0) co_return true;
    if (code == 1) co_return false;
    co_return std::nullopt;
  }
  const auto* own = findVariable(parts.environment, "PATH");
  std::string searchPath = own ? *own : "";
  if (!own) {
    if (const char* path = std::getenv("PATH")) searchPath = path;
  }
  auto lookUp = [executable, searchPath] { return findOnSearchPath(executable, searchPath); };
  co_return co_await platform::runOffLoop(std::move(lookUp));
}

/// "command -v" in the user's POSIX login shell, at most the probe limit: true or false
/// by its exit code; nothing when it could not run or took too long, or for any other
/// kind of shell.
awaitable<std::optional<bool>> askLoginShell(const CheckParts& parts, const std::string& executable) {
  const auto* posix = std::get_if<PosixLoginShell>(&parts.loginShell);
  if (!posix) co_return std::nullopt;
  std::vector<std::string> arguments{"-l"};
  for (auto& argument : posix->commandArguments("command -v " + platform::singleQuotedShellWord(executable))) {
    arguments.push_back(std::move(argument));
  }
  ProcessLaunchRequest request{.executable = posix->executable,
                               .profile = SandboxProfile::humanTerminal,
                               .arguments = std::move(arguments),
                               .environment = parts.environment};
  using namespace boost::asio::experimental::awaitable_operators;
  // The losing side is cancelled, which kills a shell that is still running.
  auto raced = co_await (exitCodeOf(*parts.launcher, std::move(request)) ||
                         parts.clock->sleepFor(RunPrerequisiteCheck::kLoginShellProbeLimit));
  if (raced.index() == 1) {
    platform::logWarning(kCheckLogger, "login shell did not answer for " + executable + " in time");
    co_return std::nullopt;
  }
  const auto code = std::get<0>(raced);
  if (!code) co_return std::nullopt;
  co_return *code == 0;
}

awaitable<std::optional<bool>> lookFor(CheckParts parts, std::string executable) {
  const auto found = co_await systemLookUp(parts, executable);
  if (found == true) co_return true;
  const auto answer = co_await askLoginShell(parts, executable);
  if (answer) co_return answer;
  if (std::holds_alternative<PosixLoginShell>(parts.loginShell)) co_return std::nullopt;
  co_return found;
}

awaitable<std::optional<std::string>> reasonFor(CheckParts parts, std::string executable) {
  const auto found = co_await lookFor(std::move(parts), executable);
  if (found != false) co_return std::nullopt;
  co_return "`" + executable + "` 명령을 PATH 에서 찾지 못해 실행하지 않았습니다. " + installHintFor(executable);
}

}  // namespace

std::optional<bool> findOnSearchPath(std::string_view name, std::string_view searchPath) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  // Only absolute entries: a relative one would name a different folder for every
  // working directory the tool is started in.
  std::string absoluteEntries;
  while (true) {
    const auto colon = searchPath.find(':');
    const auto entry = searchPath.substr(0, colon);
    if (entry.starts_with('/')) {
      if (!absoluteEntries.empty()) absoluteEntries += ':';
      absoluteEntries += entry;
    }
    if (colon == std::string_view::npos) break;
    searchPath.remove_prefix(colon + 1);
  }
  if (absoluteEntries.empty()) return false;
  return platform::findExecutable(name, {{"PATH", absoluteEntries}}).has_value();
}

RunPrerequisiteCheck::RunPrerequisiteCheck(ProcessLauncher& launcher, LoginShell loginShell, EnvironmentMap environment,
                                           platform::Clock& clock, DesktopPlatform platform)
    : launcher_(&launcher),
      loginShell_(std::move(loginShell)),
      environment_(std::move(environment)),
      clock_(&clock),
      platform_(platform) {}

awaitable<std::optional<std::string>> RunPrerequisiteCheck::unmetReason(const RunTarget& target) const {
  return reasonFor({launcher_, loginShell_, environment_, clock_, platform_}, target.executable());
}

awaitable<std::optional<bool>> RunPrerequisiteCheck::isOnPath(std::string executable) const {
  return lookFor({launcher_, loginShell_, environment_, clock_, platform_}, std::move(executable));
}

}  // namespace tarvik
