#include "platform/process/child_process.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvik-process-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  /// A shell script that prints `marker`.
  std::string script(const std::string& folder, const std::string& name, const std::string& marker) {
    fs::create_directories(dir / folder);
    const auto path = dir / folder / name;
    std::ofstream(path) << "#!/bin/sh\necho " << marker << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  ProcessOutput run(SpawnOptions options, std::optional<Duration> timeout = std::nullopt) {
    auto child = ChildProcess::spawn(loop.executor(), options);
    return loop.runUntilComplete(collectOutput(*child, timeout));
  }

  EventLoop loop;
  fs::path dir;
};

TEST_F(ChildProcessTest, ChildGetsExactlyTheGivenEnvironment) {
  ::setenv("TARVIK_PARENT_ONLY", "leak", 1);
  const auto out = run({"/usr/bin/env", {}, {}, {{"A", "1"}, {"B", "two words"}}});
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.standardOutput, "A=1\nB=two words\n");
}

TEST_F(ChildProcessTest, BareNamesAreSearchedOnTheChildsPathOnly) {
  script("parent-bin", "tarvik-probe", "parent");
  const auto childTool = script("child-bin", "tarvik-probe", "child");
  const std::string parentPath = std::getenv("PATH");
  ::setenv("PATH", ((dir / "parent-bin").string() + ":" + parentPath).c_str(), 1);

  const auto childPath = "::" + (dir / "nowhere").string() + ":" + (dir / "child-bin").string() + "/";
  EXPECT_EQ(findExecutable("tarvik-probe", {{"PATH", childPath}}), childTool);
  EXPECT_EQ(run({"tarvik-probe", {}, {}, {{"PATH", childPath}}}).standardOutput, "child\n");

  // Without a PATH of its own the child finds nothing, whatever ours holds.
  try {
    ChildProcess::spawn(loop.executor(), {"tarvik-probe", {}, {}, {}});
    FAIL() << "found a program on the parent's PATH";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
  ::setenv("PATH", parentPath.c_str(), 1);
}

TEST_F(ChildProcessTest, ChildInheritsOnlyTheThreeStreams) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaky, 3);
  const auto out = run({"/bin/sh", {"-c", "ls /proc/$$/fd"}, {}, {}});
  ::close(leaky);
  EXPECT_EQ(out.standardOutput, "0\n1\n2\n");
}

TEST_F(ChildProcessTest, HandedDescriptorsArriveAsThreeAndFourInOrder) {
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  const int leaky = ::open("/dev/null", O_RDONLY);
  SpawnOptions options{"/bin/sh", {"-c", "ls /proc/$$/fd; read line <&3; echo \"got $line\" >&4"}, {}, {}};
  options.inheritedDescriptors = {toChild[0], fromChild[1]};
  auto child = ChildProcess::spawn(loop.executor(), options);
  ::close(leaky);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ASSERT_EQ(::write(toChild[1], "ping\n", 5), 5);
  ::close(toChild[1]);
  const auto out = loop.runUntilComplete(collectOutput(*child));
  EXPECT_EQ(out.standardOutput, "0\n1\n2\n3\n4\n");
  char buffer[32] = {};
  EXPECT_EQ(::read(fromChild[0], buffer, sizeof buffer - 1), 9);
  EXPECT_STREQ(buffer, "got ping\n");
  ::close(fromChild[0]);
}

TEST_F(ChildProcessTest, StreamsExitCodesAndWorkingDirectory) {
  auto cat = ChildProcess::spawn(loop.executor(), {"/bin/cat", {}, {}, {}});
  loop.runUntilComplete(cat->writeStdin("hello ✓"));
  cat->closeStdin();
  EXPECT_THROW(loop.runUntilComplete(cat->writeStdin("more")), StateError);
  EXPECT_EQ(loop.runUntilComplete(collectOutput(*cat)), (ProcessOutput{0, "hello ✓", ""}));

  EXPECT_EQ(run({"/bin/sh", {"-c", "echo err >&2; exit 3"}, {}, {}}), (ProcessOutput{3, "", "err\n"}));
  EXPECT_EQ(run({"/bin/sh", {"-c", "kill -9 $$"}, {}, {}}).exitCode, -SIGKILL);
  EXPECT_EQ(run({"/bin/pwd", {}, dir.string(), {}}).standardOutput, fs::canonical(dir).string() + "\n");

  try {
    ChildProcess::spawn(loop.executor(), {"/bin/pwd", {}, (dir / "missing").string(), {}});
    FAIL() << "started in a missing directory";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

TEST_F(ChildProcessTest, TimeOutKillsTheWholeProcessGroup) {
  const auto pidFile = (dir / "grandchild").string();
  auto child = ChildProcess::spawn(loop.executor(),
                                   {"/bin/sh", {"-c", "sleep 30 & echo $! > " + pidFile + "; wait"}, {}, {}});
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(loop.runUntilComplete(collectOutput(*child, 300ms)), ProcessTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(child->exitCode(), -SIGKILL);
  EXPECT_FALSE(child->signalGroup(SIGTERM));

  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // The grandchild got the kill too; give the kernel a moment to reap it (it was
  // re-parented, so only its state can be checked).
  for (int i = 0; i < 100 && ::kill(grandchild, 0) == 0; ++i) {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    if (state == "Z" || state.empty()) break;
    ::usleep(10'000);
  }
  std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
  std::string pid, name, state;
  stat >> pid >> name >> state;
  EXPECT_TRUE(state.empty() || state == "Z") << "grandchild still " << state;
}

}  // namespace
}  // namespace tarvik::platform
