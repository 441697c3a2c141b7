#include "app/terminal/tarvik_xterm_session.hpp"

#include "app/design/core/core_theme_presets.hpp"
#include "app/terminal/tarvik_terminal_palette.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

class FakeBackend final : public TarvikTerminalBackend {
 public:
  platform::Stream<std::string> output() override { return out; }
  void write(const std::string& text) override { written += text; }
  bool resize(int columns, int rows) override {
    resizes.emplace_back(columns, rows);
    return true;
  }
  awaitable<int> exitCode() override { return waitFor(exit); }
  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }
  int pid() const override { return 7; }
  awaitable<void> terminate(platform::Duration grace) override {
    graces.push_back(grace);
    co_return;
  }
  awaitable<void> dispose() override {
    ++disposals;
    co_return;
  }

  platform::Stream<std::string> out;
  platform::SharedResult<int> exit;
  std::string written;
  std::vector<std::pair<int, int>> resizes;
  std::vector<platform::Duration> graces;
  int disposals = 0;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    auto fake = std::make_unique<FakeBackend>();
    backend = fake.get();
    session = std::make_unique<TarvikXtermSession>(std::move(fake), loop.executor(), clock);
  }
  ~SessionTest() override {
    session.reset();
    clock.flush();
  }
  void settle() { clock.flush(); }
  /// Feeds `bytes` as the child's output and returns what the terminal answered.
  std::string answer(const std::string& bytes) {
    backend->written.clear();
    backend->out.add(bytes);
    settle();
    return backend->written;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  FakeBackend* backend = nullptr;
  std::unique_ptr<TarvikXtermSession> session;
};

TEST_F(SessionTest, OutputReachesTheScreenAndKeysReachTheChild) {
  backend->out.add("echo \xed\x95\x9c");
  backend->out.add("\xea\xb8\x80 hi\r\n");
  settle();
  EXPECT_EQ(session->terminal().screenText().substr(0, 14), "echo 한글 hi");
  session->terminal().sendText("ls");
  session->terminal().sendKey(TerminalKey::enter);
  EXPECT_EQ(backend->written, "ls\r");
  session->terminal().resize(120, 30);
  EXPECT_EQ(backend->resizes, (std::vector<std::pair<int, int>>{{120, 30}}));
}

TEST_F(SessionTest, ExitWritesADimLineAndSetsTheCode) {
  backend->out.add("$ ");
  settle();
  backend->exit.set(1);
  settle();
  EXPECT_EQ(session->exitCode().value(), 1);
  EXPECT_FALSE(session->isRunning());
  EXPECT_NE(session->terminal().screenText().find("$\n[프로세스 종료 · 코드 1]"), std::string::npos)
      << session->terminal().screenText();
}

TEST_F(SessionTest, AnExitErrorCountsAsMinusOne) {
  backend->exit.fail(std::make_exception_ptr(std::runtime_error("lost")));
  settle();
  EXPECT_EQ(session->exitCode().value(), -1);
}

TEST_F(SessionTest, ColourQueriesAnswerFromTheThemeInEffect) {
  struct Case {
    const char* query;
    const char* reply;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\x1b]4;232;?\x07", "\x1b]4;232;rgb:0808/0808/0808\x1b\\"},
           {"\x1b]4;255;?\x07", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\"},
           {"\x1b]4;16;?\x07", "\x1b]4;16;rgb:0000/0000/0000\x1b\\"},
           {"\x1b]4;231;?\x1b\\", "\x1b]4;231;rgb:ffff/ffff/ffff\x1b\\"},
           {"\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/3131/3131\x1b\\"},
           {"\x1b]11;?\x07", "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\"},
           {"\x1b]10;?;?\x07", "\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\"},
           {"\x1b]17;?\x07", "\x1b]17;rgb:aeae/afaf/adad\x1b\\"},
           {"\x1b]4;256;?\x07", ""},
           {"\x1b]20;?\x07", ""},
           {"\x1b[?996n", "\x1b[?997;1n"},
       }) {
    EXPECT_EQ(answer(c.query), c.reply) << c.query + 1;
  }
  const TarvikTerminalPalette light(CoreThemePresets::lightColorScheme());
  session->updateTheme(tarvikXtermTheme(light));
  const std::uint32_t surface = light.background() & 0xFFFFFF;
  char expected[64];
  std::snprintf(expected, sizeof expected, "\x1b]11;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", surface >> 16,
                surface >> 16, surface >> 8 & 0xFF, surface >> 8 & 0xFF, surface & 0xFF, surface & 0xFF);
  EXPECT_EQ(answer("\x1b]11;?\x07"), expected);
  EXPECT_EQ(answer("\x1b]4;232;?\x07"), "\x1b]4;232;rgb:0808/0808/0808\x1b\\");
  EXPECT_EQ(answer("\x1b[?99"), "");
  EXPECT_EQ(answer("6n"), "\x1b[?997;2n");
}

TEST_F(SessionTest, TheSchemeIsLightFromLuminanceOneHalf) {
  TarvikXtermTheme theme = TarvikXtermTheme::defaultDark();
  // sRGB 188 is the grey whose relative luminance is nearest to, and not below, 0.5.
  theme.background = 0xFFBCBCBC;
  session->updateTheme(theme);
  EXPECT_TRUE(session->queryColorSchemeIsLight());
  theme.background = 0xFFBBBBBB;
  session->updateTheme(theme);
  EXPECT_FALSE(session->queryColorSchemeIsLight());
}

TEST_F(SessionTest, ProgramChosenTextIsNeverAnsweredBack) {
  // A title report, a status-string request and an unknown OSC: none is answered, while
  // the cursor report is.
  EXPECT_EQ(answer("\x1b]2;rm -rf ~\x07\x1b[21t\x1bP$qm\x1b\\\x1b]52;c;?\x07"), "");
  EXPECT_EQ(session->title().value(), "rm -rf ~");
  EXPECT_EQ(answer("\x1b[6n"), "\x1b[1;1R");
}

TEST_F(SessionTest, TerminateAfterExitReturnsAtOnceAndDisposeRunsOnce) {
  backend->exit.set(0);
  settle();
  loop.runUntilComplete(session->terminate(5s));
  EXPECT_TRUE(backend->graces.empty());
  loop.runUntilComplete(session->dispose());
  loop.runUntilComplete(session->dispose());
  EXPECT_EQ(backend->disposals, 1);
  const std::string before = session->terminal().screenText();
  session->writeNotice("late");
  EXPECT_EQ(session->terminal().screenText(), before);
}

TEST_F(SessionTest, TerminateWaitsForTheBackendWithTheGrace) {
  bool done = false;
  loop.spawn([](TarvikXtermSession& s, bool& d) -> awaitable<void> {
    co_await s.terminate(5s);
    d = true;
  }(*session, done));
  settle();
  EXPECT_EQ(backend->graces, (std::vector<platform::Duration>{5s}));
  EXPECT_FALSE(done);
  backend->exit.set(129);
  settle();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tarvik
