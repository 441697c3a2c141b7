#pragma once

// Shared pieces of the language tests that start real processes: a scratch folder, the
// scripted fake server behind a launcher, and a wait that polls on real time.

#include "app/language/lsp_message.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-language-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& content) const {
    const auto target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    return target.string();
  }

 private:
  std::filesystem::path path_;
};

/// The messages the fake server logged, in order.
inline std::vector<Json> readServerLog(const std::string& path) {
  std::vector<Json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

/// Starts the fake server (with `arguments`) in place of whatever is asked for, and
/// records the requests. A launch can be held until `release`, or fail with `failure`.
class FakeServerLauncher final : public ProcessLauncher {
 public:
  FakeServerLauncher(boost::asio::any_io_executor executor, std::vector<std::string> arguments)
      : real_(executor, {}), arguments_(std::move(arguments)) {}

  std::vector<ProcessLaunchRequest> requests;
  std::exception_ptr failure;
  std::vector<std::string> arguments() const { return arguments_; }
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

  /// Holds every later launch until `release`.
  void hold() { gate_ = platform::SharedResult<void>(); }
  void release() {
    if (gate_ && !gate_->isReady()) gate_->set();
  }
  /// The launched processes, in order.
  std::vector<int> pids;

  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override { return real_.run(std::move(request)); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return real_.startPty(std::move(request));
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    requests.push_back(request);
    if (gate_) {
      auto gate = *gate_;
      co_await gate.get();
    }
    if (failure) std::rethrow_exception(failure);
    request.executable = TARVIK_FAKE_LSP_SERVER;
    request.arguments = arguments_;
    auto process = co_await real_.start(std::move(request));
    pids.push_back(process->pid());
    co_return process;
  }

 private:
  ToolchainProcessLauncher real_;
  std::vector<std::string> arguments_;
  std::optional<platform::SharedResult<void>> gate_;
};

/// Waits on real time until `done` holds (checked every 5 ms), at most `limit`.
inline awaitable<bool> eventually(platform::Clock& clock, std::function<bool()> done,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = clock.now() + limit;
  while (!done()) {
    if (clock.now() >= deadline) co_return false;
    co_await clock.sleepFor(std::chrono::milliseconds(5));
  }
  co_return true;
}

inline bool processAlive(int pid) { return ::kill(pid, 0) == 0; }

}  // namespace tarvik::testing
