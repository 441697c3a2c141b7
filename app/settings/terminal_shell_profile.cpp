#include "app/settings/terminal_shell_profile.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>

namespace tarvik {

namespace {

/// The probe's command line for each kind of shell.
std::vector<std::string> terminalShellProbeArguments(const LoginShell& shell) {
  return std::visit(
      [](const auto& s) -> std::vector<std::string> {
        using Shell = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Shell, PowerShellLoginShell>) {
          return {"-NoLogo", "-Command",
                  "Write-Output ('__TARVIK_TERMINAL_PATH_BEGIN__' + $env:Path "
                  "+ '__TARVIK_TERMINAL_PATH_END__')"};
        } else if constexpr (std::is_same_v<Shell, CommandPromptShell>) {
          return {"/c",
                  "echo "
                  "__TARVIK_TERMINAL_PATH_BEGIN__%PATH%__TARVIK_TERMINAL_"
                  "PATH_END__"};
        } else {
          const auto slash = s.executable.rfind('/');
          const auto name = slash == std::string::npos ? s.executable : s.executable.substr(slash + 1);
          // fish keeps PATH as a list: join it as every other shell writes it.
          std::string command = name == "fish" ? "printf '%s%s%s\\n' __TARVIK_TERMINAL_PATH_BEGIN__ (string "
                                                 "join : $PATH) "
                                                 "__TARVIK_TERMINAL_PATH_END__"
                                               : "printf '%s%s%s\\n' __TARVIK_TERMINAL_PATH_BEGIN__ "
                                                 "\"$PATH\" "
                                                 "__TARVIK_TERMINAL_PATH_END__";
          std::vector<std::string> arguments;
          if (takesLoginFlag(s.executable)) arguments.push_back("-l");
          arguments.push_back("-c");
          arguments.push_back(std::move(command));
          return arguments;
        }
      },
      shell);
}

/// Bytes at the end of `bytes` that start a UTF-8 sequence the next chunk completes.
std::size_t terminalShellIncompleteTail(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

/// Standard output decoded as UTF-8 (malformed bytes replaced), kept while the count of received
/// characters stays within the limit.
struct TerminalShellProbeOutput {
  std::string text;
  std::string carry;
  std::size_t received = 0;

  void add(std::string_view bytes, bool last) {
    std::string pending = carry + std::string(bytes);
    const auto keep = last ? 0 : terminalShellIncompleteTail(pending);
    carry = pending.substr(pending.size() - keep);
    pending.resize(pending.size() - keep);
    const auto decoded = platform::decodeUtf8Tolerant(pending);
    received += platform::utf16Length(decoded);
    if (received <= TerminalShellProfile::kMaxProbeOutput) text += decoded;
  }
};

awaitable<void> terminalShellReadOut(LaunchedProcess& process, TerminalShellProbeOutput& output) {
  while (true) {
    auto chunk = co_await process.readStdout();
    if (!chunk) {
      output.add({}, true);
      co_return;
    }
    output.add(*chunk, false);
  }
}

awaitable<void> terminalShellDrainErr(LaunchedProcess& process) {
  while (true) {
    auto chunk = co_await process.readStderr();
    if (!chunk) co_return;
  }
}

awaitable<void> terminalShellAwaitExit(LaunchedProcess& process, std::optional<int>& exitCode) {
  exitCode = co_await process.exitCode();
}

std::optional<std::string> terminalShellPathBetweenMarkers(std::string_view text) {
  const auto begin = text.find(TerminalShellProfile::kPathBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto start = begin + TerminalShellProfile::kPathBegin.size();
  const auto end = text.find(TerminalShellProfile::kPathEnd, start);
  if (end == std::string_view::npos) return std::nullopt;
  auto path = std::string(text.substr(start, end - start));
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

awaitable<std::optional<std::string>> probeTerminalShellPath(ProcessLauncher& launcher, LoginShell shell,
                                                             platform::Clock& clock, platform::Duration timeout) {
  using namespace boost::asio::experimental::awaitable_operators;
  ProcessLaunchRequest request{.executable = executableOf(shell),
                               .profile = SandboxProfile::humanTerminal,
                               .arguments = terminalShellProbeArguments(shell)};
  std::unique_ptr<LaunchedProcess> process;
  try {
    process = co_await launcher.start(std::move(request));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  process->closeStdin();
  TerminalShellProbeOutput output;
  std::optional<int> exitCode;
  bool finished = false;
  try {
    auto all = terminalShellReadOut(*process, output) && terminalShellDrainErr(*process) &&
               terminalShellAwaitExit(*process, exitCode);
    auto deadline = clock.sleepFor(timeout);
    auto raced = co_await (std::move(all) || std::move(deadline));
    finished = raced.index() == 0;
  } catch (const std::exception&) {
    finished = false;  // a stream failed
  }
  // Whatever ended the wait, the shell must not outlive the probe.
  if (!exitCode) process->kill();
  if (!finished || exitCode != 0) co_return std::nullopt;
  co_return terminalShellPathBetweenMarkers(output.text);
}

awaitable<TerminalShellProfile> TerminalShellProfile::load(const TerminalSettingsStore& settings,
                                                           const TerminalShellCatalog& catalog,
                                                           ProcessLauncher& launcher, platform::Clock& clock) {
  const auto id = settings.shellId();
  const auto options = catalog.options();
  const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == id; });
  const LoginShell shell = option != options.end() ? option->shell : options.front().shell;
  if (id == "system") co_return TerminalShellProfile{id, shell, {}, std::nullopt};
  const auto failed = TerminalShellProfile{id, shell, {}, std::string(kError)};
  if (option == options.end() || !option->available) co_return failed;
  const auto path = co_await probeTerminalShellPath(launcher, shell, clock);
  if (!path) co_return failed;
  co_return TerminalShellProfile{id, shell, {{"PATH", *path}}, std::nullopt};
}

}  // namespace tarvik
