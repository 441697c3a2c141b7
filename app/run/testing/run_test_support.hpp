#pragma once

#include "app/terminal/tarvik_terminal_backend.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tarvik::testing {

/// A backend whose output and exit the test feeds; records what reaches it.
class FakeRunBackend final : public TarvikTerminalBackend {
 public:
  /// Like a pseudo-terminal that closes, so that whoever reads the output can finish.
  ~FakeRunBackend() override { out.close(); }
  platform::Stream<std::string> output() override { return out; }
  void write(const std::string& text) override { written.push_back(text); }
  bool resize(int columns, int rows) override {
    resizes.emplace_back(columns, rows);
    return true;
  }
  awaitable<int> exitCode() override { return waitFor(exit); }
  int pid() const override { return 4242; }
  awaitable<void> terminate(platform::Duration) override {
    calls.push_back("terminate");
    co_return;
  }
  awaitable<void> dispose() override {
    calls.push_back("dispose");
    co_return;
  }

  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }

  platform::Stream<std::string> out;
  platform::SharedResult<int> exit;
  std::vector<std::string> written;
  std::vector<std::pair<int, int>> resizes;
  std::vector<std::string> calls;
};

}  // namespace tarvik::testing
