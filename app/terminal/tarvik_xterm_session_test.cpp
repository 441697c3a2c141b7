#include "app/terminal/tarvik_xterm_session.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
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
  explicit FakeBackend(int pid = 7) : pid_(pid) {}
  platform::Stream<std::string> output() override { return out; }
  void write(const std::string& text) override { written += text; }
  bool resize(int columns, int rows) override {
    resizes.emplace_back(columns, rows);
    return true;
  }
  awaitable<int> exitCode() override { return waitFor(exit); }
  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }
  int pid() const override { return pid_; }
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

 private:
  int pid_;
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

std::vector<TerminalLine> bufferOf(const TerminalEmulator& t) {
  std::vector<TerminalLine> lines;
  for (int i = 0; i < t.scrollbackSize() + t.rows(); ++i) lines.push_back(t.line(i));
  return lines;
}

/// A shell typed into beside a terminal whose program prints without pause, as in a bottom
/// pane where the second is not shown.
class TypingBesideAFloodTest : public ::testing::Test {
 protected:
  TypingBesideAFloodTest() {
    auto s = std::make_unique<FakeBackend>(11);
    auto f = std::make_unique<FakeBackend>(12);
    shell = s.get();
    flood = f.get();
    typed = std::make_unique<TarvikXtermSession>(std::move(s), loop.executor(), clock);
    other = std::make_unique<TarvikXtermSession>(std::move(f), loop.executor(), clock, 100);
  }
  ~TypingBesideAFloodTest() override {
    typed.reset();
    other.reset();
    clock.flush();
  }
  /// Prints `lines` numbered lines from `from` in the other terminal and keeps them.
  void print(int from, int lines) {
    std::string text;
    for (int i = from; i < from + lines; ++i) {
      // Mostly plain lines, which scroll in bulk, and now and then a coloured one.
      text += i % 50 == 0 ? "\x1b[35mline " + std::to_string(i) + "\x1b[0m\r\n" : "line " + std::to_string(i) + "\r\n";
    }
    printed += text;
    flood->out.add(text);
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  FakeBackend* shell = nullptr;
  FakeBackend* flood = nullptr;
  std::unique_ptr<TarvikXtermSession> typed;
  std::unique_ptr<TarvikXtermSession> other;
  std::string printed;
};

// Output the other terminal read waits while a typed key's echo is due, and goes in once
// the echo did: in order, nothing lost, its screen and scrollback as if it never waited.
TEST_F(TypingBesideAFloodTest, AKeysEchoGoesFirstAndTheOtherTerminalLosesNothing) {
  // The shell's answer to a cursor query is no typing: nothing waits for it.
  shell->out.add("$ \x1b[6n");
  print(0, 30);
  clock.flush();
  EXPECT_EQ(shell->written, "\x1b[1;3R");
  EXPECT_NE(other->terminal().screenText().find("line 29"), std::string::npos);

  typed->terminal().sendText("x");
  EXPECT_EQ(shell->written, "\x1b[1;3Rx");
  const auto version = other->terminal().version();
  print(30, 200);
  print(230, 5);
  clock.flush();
  EXPECT_EQ(other->terminal().version(), version) << "taken before the echo";

  shell->out.add("x");
  clock.flush();
  EXPECT_EQ(typed->terminal().screenText().substr(0, 3), "$ x");
  EXPECT_NE(other->terminal().version(), version);
  print(235, 3);
  clock.flush();

  TerminalEmulator reference(24, 80, 100);
  for (const char c : printed) reference.write(std::string_view(&c, 1));
  EXPECT_EQ(other->terminal().droppedLines(), reference.droppedLines());
  EXPECT_EQ(bufferOf(other->terminal()), bufferOf(reference));
  EXPECT_EQ(other->terminal().cursor(), reference.cursor());
  EXPECT_EQ(other->terminal().screenText(), reference.screenText());
}

// A key whose program never answers (a password prompt, a child that stopped) holds the
// others back for a moment only; the next key may hold them again.
TEST_F(TypingBesideAFloodTest, AnUnansweredKeyHoldsTheOthersBackForFiftyMillisecondsAtMost) {
  for (int round = 0; round < 2; ++round) {
    typed->terminal().sendKey(TerminalKey::enter);
    const auto version = other->terminal().version();
    print(round * 10, 10);
    clock.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(other->terminal().version(), version) << round;
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_NE(other->terminal().version(), version) << round;
    EXPECT_NE(other->terminal().screenText().find("line " + std::to_string(round * 10 + 9)), std::string::npos);
  }
  // With no key due, output goes in at once.
  const auto version = other->terminal().version();
  print(20, 1);
  clock.flush();
  EXPECT_NE(other->terminal().version(), version);
}

}  // namespace
}  // namespace tarvik
