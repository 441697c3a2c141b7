#include "platform/pty/pty_process.hpp"

#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

std::string readAll(EventLoop& loop, PtyProcess& process) {
  std::string all;
  for (;;) {
    auto chunk = loop.runUntilComplete(process.read());
    if (!chunk) return all;
    all += *chunk;
  }
}

TEST(PtyProcess, ChildGetsOnlyTheTerminalItsEnvironmentAndDirectory) {
  EventLoop loop;
  const int leaky = ::open("/dev/null", O_RDONLY);
  // ls runs on its own, not in a pipe: the shell keeps a pipe's read end open until it has
  // started the pipe's second command, and a quick ls would list it.
  auto process = PtyProcess::spawn(
      loop.executor(), {"sh", {"-c", "ls -m /proc/$$/fd; echo \"$ONLY\"; pwd; tty"}, "/tmp",
                        {{"PATH", "/usr/bin:/bin"}, {"ONLY", "this"}}, 24, 80});
  ::close(leaky);
  const auto out = readAll(loop, *process);
  EXPECT_EQ(loop.runUntilComplete(process->wait()), 0);
  EXPECT_EQ(out.rfind("0, 1, 2\r\n", 0), 0u) << out;
  EXPECT_NE(out.find("this\r\n/tmp\r\n/dev/pts/"), std::string::npos) << out;
  EXPECT_FALSE(process->signalGroup(SIGTERM));
}

TEST(PtyProcess, FloodArrivesWholeAndInOrder) {
  EventLoop loop;
  auto process = PtyProcess::spawn(loop.executor(), {"seq", {"1", "200000"}, "/tmp", {{"PATH", "/usr/bin:/bin"}}, 24, 80});
  const auto out = readAll(loop, *process);
  EXPECT_EQ(loop.runUntilComplete(process->wait()), 0);
  std::string want;
  for (int i = 1; i <= 200000; ++i) want += std::to_string(i) + "\r\n";
  EXPECT_TRUE(out == want) << out.size() << " bytes, want " << want.size();
}

// More input than the terminal takes at once: the first write goes out directly, the rest
// waits its turn, and what follows it is never sent ahead of it.
TEST(PtyProcess, InputLargerThanTheTerminalTakesArrivesWholeAndInOrder) {
  EventLoop loop;
  auto process = PtyProcess::spawn(
      loop.executor(), {"sh", {"-c", "stty raw -echo; echo ready; head -c 100010 | tr -s a; echo"}, "/tmp",
                        {{"PATH", "/usr/bin:/bin"}}, 24, 80});
  std::string out;
  while (out.find("ready") == std::string::npos) {
    auto chunk = loop.runUntilComplete(process->read());
    ASSERT_TRUE(chunk) << out;
    out += *chunk;
  }
  process->write(std::string(100000, 'a'));
  process->write("0123456789");
  out += readAll(loop, *process);
  EXPECT_EQ(loop.runUntilComplete(process->wait()), 0);
  EXPECT_NE(out.find("a0123456789"), std::string::npos) << out;
}

TEST(PtyProcess, StartFailuresAreThrown) {
  EventLoop loop;
  const EnvironmentEntries env{{"PATH", "/usr/bin:/bin"}};
  for (const auto& options : {PtySpawnOptions{"sh", {}, "/no/such/dir", env, 24, 80},
                              PtySpawnOptions{"/etc/hostname", {}, std::nullopt, env, 24, 80},
                              PtySpawnOptions{"tarvik-missing", {}, std::nullopt, env, 24, 80}}) {
    EXPECT_THROW(PtyProcess::spawn(loop.executor(), options), std::system_error) << options.program;
  }
}

}  // namespace
}  // namespace tarvik::platform
