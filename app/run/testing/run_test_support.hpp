#pragma once

#include "app/run/preview_output_parsers.hpp"
#include "app/run/run_output_lines.hpp"
#include "app/terminal/tarvik_terminal_backend.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>
#include <regex>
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

/// Stand-ins for the terminal's run-output parsers: complete lines, control sequences
/// removed, group 1 of the pattern; reload events are the lines that mention a reload.
inline PreviewOutputParsers lineParsers(bool jaspr, std::vector<std::string>& reloads) {
  struct Finder {
    std::regex pattern;
    std::string pending;
    std::optional<std::string> add(const std::string& chunk) {
      std::optional<std::string> found;
      for (const auto& line : takeCompleteLines(pending, chunk)) {
        std::smatch match;
        const auto clean = withoutControlSequences(line);
        if (std::regex_search(clean, match, pattern)) found = match[1].str();
      }
      return found;
    }
  };
  auto address = std::make_shared<Finder>(Finder{std::regex(std::string(previewAddressPattern(jaspr))), {}});
  auto debug = std::make_shared<Finder>(Finder{std::regex(std::string(kDebugServicePattern)), {}});
  auto reload = std::make_shared<std::string>();
  return PreviewOutputParsers{
      .servedAddress = [address](const std::string& chunk) { return address->add(chunk); },
      .debugService = [debug](const std::string& chunk) { return debug->add(chunk); },
      .reload =
          [reload, &reloads](const std::string& chunk) {
            for (const auto& line : takeCompleteLines(*reload, chunk)) {
              if (line.find("Reloaded") != std::string::npos) reloads.push_back(line);
            }
          },
      .mask =
          [](const std::string& address) {
            const auto path = address.find('/', address.find("://") + 3);
            return address.substr(0, path) + (address.ends_with("/ws") ? "/***/ws" : "/***");
          },
  };
}

}  // namespace tarvik::testing
