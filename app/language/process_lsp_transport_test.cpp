#include "app/language/process_lsp_transport.hpp"

#include "app/toolchain/launched_process.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

/// A child whose standard input may be missing and whose writes can be held.
class FakeProcess final : public LaunchedProcess {
 public:
  bool stdinConnected = true;
  std::optional<platform::SharedResult<void>> holdWrites;
  std::vector<std::string> writes;
  int kills = 0;

  awaitable<void> writeStdin(std::string bytes) override {
    if (!stdinConnected) throw platform::StateError("stdio is not connected");
    writes.push_back(std::move(bytes));
    if (holdWrites) {
      auto gate = *holdWrites;
      co_await gate.get();
    }
  }
  void closeStdin() override {
    if (!stdinConnected) throw platform::StateError("stdio is not connected");
  }
  awaitable<std::optional<std::string>> readStdout() override { co_return std::nullopt; }
  awaitable<std::optional<std::string>> readStderr() override { co_return std::nullopt; }
  awaitable<int> exitCode() override { co_return 0; }
  int pid() const override { return 4242; }
  bool kill() override {
    ++kills;
    return true;
  }
};

TEST(ProcessLspTransport, WithoutStandardInputSendIsSilentAndCloseStillKills) {
  platform::EventLoop loop;
  auto process = std::make_shared<FakeProcess>();
  process->stdinConnected = false;
  ProcessLspTransport transport(loop.executor(), process);
  transport.send("Content-Length: 2\r\n\r\n{}");
  loop.poll();
  transport.send("Content-Length: 2\r\n\r\n{}");
  loop.poll();
  loop.runUntilComplete(transport.close());
  EXPECT_EQ(process->kills, 1);
}

TEST(ProcessLspTransport, FramesQueuedDuringAWriteGoOutTogetherInOrder) {
  platform::EventLoop loop;
  auto process = std::make_shared<FakeProcess>();
  process->holdWrites = platform::SharedResult<void>();
  ProcessLspTransport transport(loop.executor(), process);
  transport.send("a");
  loop.poll();
  transport.send("b");
  transport.send("c");
  loop.poll();
  EXPECT_EQ(process->writes, std::vector<std::string>{"a"});
  process->holdWrites->set();
  loop.poll();
  EXPECT_EQ(process->writes, (std::vector<std::string>{"a", "bc"}));

  // After close nothing more is written.
  loop.runUntilComplete(transport.close());
  transport.send("d");
  loop.poll();
  EXPECT_EQ(process->writes.size(), 2u);
  EXPECT_EQ(process->kills, 1);
}

}  // namespace
}  // namespace tarvik
