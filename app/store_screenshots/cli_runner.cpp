#include "app/store_screenshots/cli_runner.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarvik {

namespace {

namespace asio = boost::asio;

std::string_view cliTrimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

/// Decodes a byte stream chunk by chunk, holding back a sequence cut at a chunk's end so
/// that a character split across two reads is not turned into replacement characters.
class Utf8ChunkDecoder {
 public:
  std::string decode(std::string_view chunk) {
    pending_.append(chunk);
    const auto keep = incompleteTail(pending_);
    std::string_view whole(pending_.data(), pending_.size() - keep);
    auto text = platform::decodeUtf8Tolerant(whole);
    pending_.erase(0, whole.size());
    return text;
  }
  std::string finish() {
    auto text = platform::decodeUtf8Tolerant(pending_);
    pending_.clear();
    return text;
  }

 private:
  /// Bytes at the end that begin a sequence still missing continuation bytes.
  static std::size_t incompleteTail(std::string_view bytes) {
    const auto n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      const auto c = static_cast<unsigned char>(bytes[n - back]);
      if ((c & 0xC0) == 0x80) continue;  // continuation: look further back
      std::size_t need = 0;
      if ((c & 0xE0) == 0xC0) need = 2;
      else if ((c & 0xF0) == 0xE0) need = 3;
      else if ((c & 0xF8) == 0xF0) need = 4;
      return need > back ? back : 0;
    }
    return 0;
  }

  std::string pending_;
};

/// One text stream, kept up to the cap.
struct CliTextBuffer {
  std::string text;
  std::size_t units = 0;

  void append(std::string_view chunk) {
    if (units >= CliRunner::kTextLimit) return;
    const auto room = CliRunner::kTextLimit - units;
    const auto length = platform::utf16Length(chunk);
    if (length > room) {
      text.append(chunk.substr(0, platform::byteOffsetOfUtf16(chunk, room)));
      units = CliRunner::kTextLimit;
    } else {
      text.append(chunk);
      units += length;
    }
  }
};

awaitable<std::optional<std::string>> cliRead(LaunchedProcess& process, bool standardError) {
  if (standardError) co_return co_await process.readStderr();
  co_return co_await process.readStdout();
}

/// Reads one stream to its end; a broken stream ends the reading with what came so far.
awaitable<void> cliCollectText(LaunchedProcess& process, bool standardError, CliTextBuffer& buffer,
                               const std::function<void(std::string_view)>& onOutput) {
  Utf8ChunkDecoder decoder;
  const auto deliver = [&](const std::string& text) {
    if (text.empty()) return;
    if (onOutput) onOutput(text);
    buffer.append(text);
  };
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = co_await cliRead(process, standardError);
    } catch (const boost::system::system_error&) {
      // Broken, or cancelled because the exit wait failed: that failure is the one reported.
      break;
    }
    if (!chunk) break;
    deliver(decoder.decode(*chunk));
  }
  deliver(decoder.finish());
}

struct CliByteBuffer {
  std::vector<std::string> chunks;
  std::size_t total = 0;
  bool tooLarge = false;
};

awaitable<void> cliCollectBytes(LaunchedProcess& process, CliByteBuffer& buffer) {
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = co_await process.readStdout();
    } catch (const boost::system::system_error&) {
      co_return;
    }
    if (!chunk) co_return;
    if (buffer.total + chunk->size() > CliRunner::kByteLimit) {
      buffer.tooLarge = true;
      continue;
    }
    buffer.total += chunk->size();
    buffer.chunks.push_back(std::move(*chunk));
  }
}

/// Ends input and waits for the exit code within `limit`; past it the child is killed.
awaitable<int> cliExit(LaunchedProcess& process, platform::Clock& clock, std::string executable,
                       platform::Duration limit) {
  using namespace asio::experimental::awaitable_operators;
  try {
    process.closeStdin();
  } catch (...) {
    platform::ignoreFailure("tarvik.store_screenshots", "input already closed: the wait for the exit goes on");
  }
  auto outcome = co_await (process.exitCode() || clock.sleepFor(limit));
  if (outcome.index() == 1) {
    process.kill();
    throw CliTimeoutException(executable, limit);
  }
  co_return std::get<0>(outcome);
}

std::string cliDefaultSearchPath(ProcessLauncher& launcher) {
  if (auto* application = dynamic_cast<ToolchainProcessLauncher*>(&launcher)) {
    const auto environment = application->resolveEnvironment(ProcessLaunchRequest{});
    for (const auto& [name, value] : environment) {
      if (name == "PATH") return value;
    }
    return {};
  }
  const char* own = std::getenv("PATH");
  return own ? own : "";
}

bool cliIsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

CliTimeoutException::CliTimeoutException(const std::string& executable, platform::Duration limit)
    : std::runtime_error(executable + " 이 " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                         "초 동안 끝나지 않아 멈췄습니다."),
      duration_(limit) {}

CliProcessException::CliProcessException(std::string executable, std::vector<std::string> arguments,
                                         const std::string& message)
    : std::runtime_error(message), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

CliRunner::CliRunner(ProcessLauncher& launcher, platform::Clock& clock, DesktopPlatform platform,
                     SearchPath searchPath)
    : launcher_(launcher), clock_(clock), platform_(platform), searchPath_(std::move(searchPath)) {
  if (!searchPath_) {
    searchPath_ = [launcher = &launcher_] { return cliDefaultSearchPath(*launcher); };
  }
}

awaitable<ProcessRunResult> CliRunner::run(std::string executable, std::vector<std::string> arguments,
                                           RunOptions options) {
  using namespace asio::experimental::awaitable_operators;
  ProcessLaunchRequest request{.executable = executable,
                               .profile = SandboxProfile::humanTerminal,
                               .arguments = std::move(arguments),
                               .workingDirectory = std::move(options.workingDirectory),
                               .terminal = false,
                               .environment = {}};
  auto process = co_await launcher_.start(std::move(request));
  CliTextBuffer out;
  CliTextBuffer err;
  int exitCode = 0;
  try {
    exitCode = co_await (cliCollectText(*process, false, out, options.onOutput) &&
                         cliCollectText(*process, true, err, options.onOutput) &&
                         cliExit(*process, clock_, executable, options.timeout));
  } catch (...) {
    process->kill();
    throw;
  }
  co_return ProcessRunResult{.exitCode = exitCode, .stdout = std::move(out.text), .stderr = std::move(err.text)};
}

awaitable<std::string> CliRunner::bytes(std::string executable, std::vector<std::string> arguments) {
  using namespace asio::experimental::awaitable_operators;
  ProcessLaunchRequest request{.executable = executable,
                               .profile = SandboxProfile::humanTerminal,
                               .arguments = arguments,
                               .workingDirectory = std::nullopt,
                               .terminal = false,
                               .environment = {}};
  auto process = co_await launcher_.start(std::move(request));
  CliByteBuffer out;
  CliTextBuffer err;
  const std::function<void(std::string_view)> noOutput;
  int exitCode = 0;
  try {
    exitCode = co_await (cliCollectBytes(*process, out) && cliCollectText(*process, true, err, noOutput) &&
                         cliExit(*process, clock_, executable, kBytesTimeout));
  } catch (...) {
    process->kill();
    throw;
  }
  if (exitCode != 0) {
    const auto detail = cliTrimmed(err.text);
    throw CliProcessException(executable, std::move(arguments),
                              detail.empty() ? "종료 코드 " + std::to_string(exitCode) : std::string(detail));
  }
  if (out.tooLarge) throw CliProcessException(executable, std::move(arguments), "출력이 너무 큽니다.");
  if (out.chunks.size() == 1) co_return std::move(out.chunks.front());
  std::string whole;
  whole.reserve(out.total);
  for (const auto& chunk : out.chunks) whole.append(chunk);
  co_return whole;
}

awaitable<std::optional<std::string>> CliRunner::which(std::string name) {
  const bool windows = platform_ == DesktopPlatform::windows;
  const bool isPath =
      name.find('/') != std::string::npos || (windows && name.find('\\') != std::string::npos);
  if (isPath) {
    auto check = [path = name] { return cliIsFile(path); };
    const bool found = co_await platform::runOffLoop(std::move(check));
    if (found) co_return name;
    co_return std::nullopt;
  }
  if (!windows) {
    auto lookup = [name, path = searchPath_()] { return findOnPath(name, path); };
    auto found = co_await platform::runOffLoop(std::move(lookup));
    co_return found;
  }
  try {
    RunOptions options{.workingDirectory = std::nullopt, .timeout = kWhichTimeout, .onOutput = {}};
    std::vector<std::string> arguments{name};
    auto result = co_await run("where", std::move(arguments), std::move(options));
    if (result.exitCode != 0) co_return std::nullopt;
    co_return firstWhereLine(result.stdout);
  } catch (const boost::system::system_error& error) {
    if (error.code() == asio::error::operation_aborted) throw;
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.store_screenshots", "a lookup that cannot run finds nothing");
  }
  co_return std::nullopt;
}

std::optional<std::string> CliRunner::findOnPath(std::string_view name, std::string_view path) {
  if (name.empty()) return std::nullopt;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const auto entry = path.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry would find programs in the current folder.
    if (entry.empty() || entry.front() != '/') continue;
    auto candidate = std::string(entry);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (cliIsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> CliRunner::firstWhereLine(std::string_view output) {
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = output.size();
    const auto line = cliTrimmed(output.substr(start, end - start));
    if (!line.empty()) return std::string(line);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tarvik
