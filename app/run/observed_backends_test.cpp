#include "app/run/preview_observed_backend.hpp"
#include "app/run/serverpod_observed_backend.hpp"
#include "app/run/testing/run_test_support.hpp"
#include "app/terminal/run_output_lines.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gmock/gmock.h>

namespace tarvik {
namespace {

using ::testing::ElementsAre;
using testing::FakeRunBackend;
using namespace std::chrono_literals;

class ObservedBackendTest : public ::testing::Test {
 protected:
  ~ObservedBackendTest() override { loop.poll(); }

  /// Feeds `chunks` to the inner backend and returns what the terminal gets.
  std::string pass(TarvikTerminalBackend& observed, const std::vector<std::string>& chunks, bool close = true) {
    auto output = observed.output();
    for (const auto& chunk : chunks) fake->out.add(chunk);
    if (close) fake->out.close();
    loop.poll();
    std::string seen;
    while (output.pending() > 0) seen += *loop.runUntilComplete(output.next());
    return seen;
  }

  /// How `ready` ended: "open", "ready" or the failure's message.
  std::string readiness(const ServerpodObservedBackend& server) {
    loop.poll();
    const auto ready = server.ready();
    if (!ready.isReady()) return "open";
    try {
      loop.runUntilComplete(ready.get());
      return "ready";
    } catch (const platform::StateError& e) {
      return e.message();
    }
  }

  std::unique_ptr<ServerpodObservedBackend> server() {
    auto inner = std::make_unique<FakeRunBackend>();
    fake = inner.get();
    return std::make_unique<ServerpodObservedBackend>(loop.executor(), std::move(inner));
  }

  platform::EventLoop loop;
  FakeRunBackend* fake = nullptr;
};

TEST_F(ObservedBackendTest, ReadyLineMustStandAloneOnItsLine) {
  struct Case {
    std::vector<std::string> chunks;
    std::string want;
  };
  const std::vector<Case> cases{
      {{"Starting\n\u2713 Server running.\n"}, "ready"},
      {{"  Server running.  \r\n"}, "ready"},
      {{"\u2713Server running.\n"}, "ready"},
      {{"\x1b[32m\u2713 Server running.\x1b[0m\n"}, "ready"},
      {{"Serv", "er runn", "ing.", "\n"}, "ready"},
      {{"Server running\n"}, "open"},
      {{"Server running. Listening on 8080\n"}, "open"},
      {{"[info] Server running.\n"}, "open"},
      {{"Server running."}, "open"},  // not finished yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunks.front());
    auto observed = server();
    pass(*observed, c.chunks, false);
    EXPECT_EQ(readiness(*observed), c.want);
    fake->exit.set(0);
    loop.poll();
  }
}

TEST_F(ObservedBackendTest, ExitBeforeReadyAndCancellationFailReadyOnce) {
  auto exited = server();
  pass(*exited, {"Booting\n"}, false);
  fake->exit.set(1);
  EXPECT_EQ(readiness(*exited), "서버가 준비되기 전에 종료되었습니다 (코드 1)");
  pass(*exited, {"Server running.\n"});  // too late: the outcome stays
  EXPECT_EQ(readiness(*exited), "서버가 준비되기 전에 종료되었습니다 (코드 1)");

  auto stopped = server();
  loop.runUntilComplete(stopped->terminate(std::chrono::seconds(2)));
  EXPECT_EQ(readiness(*stopped), "서버 시작이 취소되었습니다");
  EXPECT_THAT(fake->calls, ElementsAre("terminate"));
  fake->exit.set(-1);
  EXPECT_EQ(readiness(*stopped), "서버 시작이 취소되었습니다");

  auto disposed = server();
  pass(*disposed, {"Server running.\n"}, false);
  loop.runUntilComplete(disposed->dispose());
  EXPECT_EQ(readiness(*disposed), "ready");  // readiness that came first is kept
  EXPECT_THAT(fake->calls, ElementsAre("dispose"));
  fake->exit.set(0);
  loop.poll();
}

TEST_F(ObservedBackendTest, PendingLineKeepsOnlyItsTail) {
  RunOutputLines lines;
  std::string korean;
  for (int i = 0; i < 5000; ++i) korean += "한";
  lines.add("done\n" + korean + "끝");
  lines.trimPending(4096);
  EXPECT_EQ(lines.pending().size(), 4095 * std::string("한").size() + std::string("끝").size());
  EXPECT_TRUE(lines.pending().starts_with("한"));

  // A very long unterminated line does not hide a ready line that follows it.
  auto observed = server();
  pass(*observed, {std::string(100'000, '.'), "\nServer running.\n"}, false);
  EXPECT_EQ(readiness(*observed), "ready");
  fake->exit.set(0);
  loop.poll();
}

TEST_F(ObservedBackendTest, OutputAndInputPassUnchanged) {
  auto observed = server();
  const std::vector<std::string> chunks{"\x1b[1mbold\x1b[0m\r\n", "half a ", "line \xed\x95", "\x9c\n"};
  EXPECT_EQ(pass(*observed, chunks), chunks[0] + chunks[1] + chunks[2] + chunks[3]);
  observed->write("r");
  EXPECT_TRUE(observed->resize(120, 30));
  EXPECT_EQ(fake->written, (std::vector<std::string>{"r"}));
  EXPECT_EQ(fake->resizes, (std::vector<std::pair<int, int>>{{120, 30}}));
  EXPECT_EQ(observed->pid(), 4242);
  fake->exit.set(3);
  EXPECT_EQ(loop.runUntilComplete(observed->exitCode()), 3);
}

struct PreviewFindings {
  std::vector<std::string> urls;
  std::vector<std::string> debugServices;
  std::vector<FlutterReloadEvent> reloads;
  int stylesheets = 0;
};

class PreviewBackendTest : public ObservedBackendTest {
 protected:
  std::unique_ptr<PreviewObservedBackend> preview(bool jaspr) {
    auto inner = std::make_unique<FakeRunBackend>();
    fake = inner.get();
    return std::make_unique<PreviewObservedBackend>(
        loop.executor(), std::move(inner), [this](const std::string& url) { found.urls.push_back(url); }, jaspr,
        [this] { ++found.stylesheets; }, [this](const std::string& address) { found.debugServices.push_back(address); },
        [this](const FlutterReloadEvent& event) { found.reloads.push_back(event); });
  }
  PreviewFindings found;
};

TEST_F(PreviewBackendTest, FlutterReportsAddressDebugServiceAndReloadsButNoStylesheets) {
  auto observed = preview(false);
  const std::vector<std::string> chunks{
      "Launching lib/main.dart on Web Server in debug mode...\n",
      "Debug service listening on ws://127.0.0.1:40123/aB3xYz=/ws\n",
      "lib/main.dart is being served at http://0.0.0.0:8123\n",  // not a loopback host
      "lib/main.dart is being served at http://127.0.0.1:8123\n",
      "Generated main.css\n",
      "Performing hot reload...",
      "\nReloaded 1 of 712 libraries in 215ms.\n",
  };
  std::string all;
  for (const auto& c : chunks) all += c;
  EXPECT_EQ(pass(*observed, chunks), all);
  EXPECT_THAT(found.urls, ElementsAre("http://127.0.0.1:8123"));
  EXPECT_THAT(found.debugServices, ElementsAre("ws://127.0.0.1:40123/aB3xYz=/ws"));
  EXPECT_THAT(found.reloads, ElementsAre(FlutterReloadEvent(FlutterReloadStarted{FlutterReloadKind::reload}),
                                         FlutterReloadEvent(FlutterReloadSucceeded{FlutterReloadKind::reload, 215ms})));
  EXPECT_EQ(found.stylesheets, 0);
}

TEST_F(PreviewBackendTest, JasprCountsEachGeneratedStylesheetLineAndHasNoDebugService) {
  auto observed = preview(true);
  pass(*observed, {"[SERVER] Serving at http://localhost:8080\n",
                   "Debug service listening on ws://127.0.0.1:1/s/ws\n",
                   "\x1b[2m[BUILDER] Generated main.css\x1b[0m\r\n[BUILDER] Generated main.css\n",
                   "[BUILDER] Generated ", "main.css\n", "Generated main.css"});
  EXPECT_EQ(found.stylesheets, 3);  // the last line is not finished
  EXPECT_THAT(found.urls, ElementsAre("http://localhost:8080"));
  EXPECT_TRUE(found.debugServices.empty());
}

}  // namespace
}  // namespace tarvik
