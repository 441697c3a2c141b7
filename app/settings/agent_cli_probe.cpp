#include "app/settings/agent_cli_probe.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <filesystem>
#include <optional>

namespace tarvik {

namespace {

namespace asio = boost::asio;

/// The output both streams share: chunks append in arrival order until the limit.
struct ProbeOutput {
  std::string text;
  std::size_t units = 0;

  void append(std::string_view bytes) {
    if (units >= AgentCliProbe::kOutputLimit) return;
    auto decoded = platform::decodeUtf8Tolerant(bytes);
    const auto room = AgentCliProbe::kOutputLimit - units;
    const auto length = platform::utf16Length(decoded);
    if (length > room) {
      decoded.resize(platform::byteOffsetOfUtf16(decoded, room));
      units = AgentCliProbe::kOutputLimit;
    } else {
      units += length;
    }
    text += decoded;
  }
};

awaitable<void> probeDrain(LaunchedProcess& process, bool standardError, ProbeOutput& output) {
  for (;;) {
    std::optional<std::string> chunk;
    try {
      if (standardError) {
        chunk = co_await process.readStderr();
      } else {
        chunk = co_await process.readStdout();
      }
    } catch (const boost::system::system_error& error) {
      if (error.code() == asio::error::operation_aborted) throw;
      co_return;  // a broken stream ends its reading; the exit code decides
    }
    if (!chunk) co_return;
    output.append(*chunk);
  }
}

}  // namespace

AgentCliProbeTimeout::AgentCliProbeTimeout() : std::runtime_error("CLI 응답이 없습니다. 실행 경로를 확인해 주세요.") {}

awaitable<std::string> AgentCliProbe::check(AgentLaunchProfile profile) const {
  using namespace asio::experimental::awaitable_operators;
  ProcessLaunchRequest request{.executable = profile.command(),
                               .profile = SandboxProfile::humanTerminal,
                               .arguments = {"--version"},
                               .workingDirectory = std::filesystem::temp_directory_path().string(),
                               .terminal = false,
                               .environment = {}};
  auto process = co_await launcher_->start(std::move(request));
  process->closeStdin();

  ProbeOutput output;
  std::optional<int> exitCode;
  auto awaitExit = [&]() -> awaitable<void> { exitCode = co_await process->exitCode(); };
  asio::steady_timer limit(co_await asio::this_coro::executor, timeLimit_);
  // Both streams are read to their end and the exit awaited, all within the limit; the
  // operator cancels whatever still runs when the limit comes first and waits for it.
  try {
    co_await ((probeDrain(*process, false, output) && probeDrain(*process, true, output) && awaitExit()) ||
              limit.async_wait(asio::use_awaitable));
  } catch (...) {
    process->kill();
    throw;
  }
  if (!exitCode) {
    process->kill();
    throw AgentCliProbeTimeout();
  }
  // A child that exited in time while something it started still holds the output open
  // counts by its exit: the streams were read until the limit.
  if (*exitCode != 0) throw platform::StateError("CLI 확인 실패 (종료 코드 " + std::to_string(*exitCode) + ")");
  auto text = trimmedSetting(output.text);
  co_return text.empty() ? std::string("CLI 실행 확인됨") : text;
}

}  // namespace tarvik
