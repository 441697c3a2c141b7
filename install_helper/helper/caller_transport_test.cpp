#include "install_helper/helper/caller_transport.hpp"

#include "install_helper/helper/helper_dispatch.hpp"
#include "install_helper/recovery/persistent_recovery_request.hpp"

#include "install_helper/helper/helper_exit_codes.hpp"
#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/helper/one_shot_channel.hpp"
#include "install_helper/runtime/helper_services.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using transactions::UniqueHandle;

const std::string kNonce = std::string(40, 'N') + "a-_";

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

/// A caller process: after `delayMs` it listens on the socket (as `uid` from listen on),
/// accepts one connection and runs `body` on it, then exits.
class FakeCaller {
 public:
  FakeCaller(const fs::path& socketPath, std::function<void(int)> body, int delayMs = 0,
             std::optional<uid_t> uid = std::nullopt) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, socketPath.c_str());
      if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
      if (uid && ::setresuid(*uid, *uid, *uid) != 0) ::_exit(4);
      if (::listen(server, 1) != 0) ::_exit(5);
      const int connection = ::accept(server, nullptr, nullptr);
      if (connection < 0) ::_exit(6);
      body(connection);
      ::_exit(0);
    }
  }
  ~FakeCaller() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  /// Waits up to `ms` for the caller to end; true when it did.
  bool finish(int ms) {
    for (int waited = 0; pid_ > 0 && waited < ms; waited += 2) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pid_ <= 0;
  }

 private:
  pid_t pid_ = -1;
};

/// A private socket folder, 0700 and owned by `owner`.
class SocketFolder {
 public:
  explicit SocketFolder(uid_t owner = ::geteuid(), mode_t mode = 0700) {
    std::string pattern = (fs::temp_directory_path() / "ferrow-sock-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = fs::canonical(pattern);
    fs::permissions(path, fs::perms(mode));
    if (owner != ::geteuid() && ::chown(path.c_str(), owner, owner) != 0) throw std::runtime_error("chown");
  }
  ~SocketFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path socket() const { return path / ("ferrow-" + kNonce); }
  fs::path path;
};

int runPortable(const fs::path& socket, const CallerSessionRunner& runner, std::int64_t limitMs = 5'000) {
  return NamedPipeCallerTransport::connectAndRunPortable(socket.string(), kNonce, limitMs, runner);
}

TEST(CallerTransport, LocatorAndNonceAreCheckedBeforeConnecting) {
  SocketFolder folder;
  const auto noop = [](const CallerPeer&) {};
  const std::string socket = folder.socket().string();
  struct Case {
    std::string path;
    std::string nonce;
    std::string failure;
  };
  std::string upper = socket;
  upper[upper.size() - 5] = 'A';
  for (const Case& c : {
           Case{socket, std::string(42, 'N') + "+", "nonce must be 32-byte base64url"},
           Case{socket, std::string(42, 'N') + "/", "nonce must be 32-byte base64url"},
           Case{socket, std::string(42, 'N') + "=", "nonce must be 32-byte base64url"},
           Case{socket, std::string(42, 'N'), "nonce must be 32-byte base64url"},
           Case{upper, kNonce, "pipe locator is not nonce-derived"},
           Case{"ferrow-" + kNonce, kNonce, "pipe locator is not nonce-derived"},
           Case{folder.path.string() + "/./ferrow-" + kNonce, kNonce, "pipe locator is not nonce-derived"},
       }) {
    EXPECT_EQ(failureOf([&] { NamedPipeCallerTransport::connectAndRunPortable(c.path, c.nonce, 100, noop); }),
              c.failure)
        << c.path << " " << c.nonce;
  }
  EXPECT_EQ(failureOf([&] { NamedPipeCallerTransport::connectAndRun(socket, kNonce, 100, nullptr); }),
            "one-shot session runner is required");
  EXPECT_EQ(failureOf([&] { NamedPipeCallerTransport::connectAndRunPortable(socket, kNonce, 100, nullptr); }),
            "portable session runner is required");
}

TEST(CallerTransport, LateSocketConnectsAndMissingOneTimesOut) {
  SocketFolder folder;
  FakeCaller caller(folder.socket(), [](int connection) { writeAll(connection, header(2) + "{}"); }, 300);
  CallerPeer seen;
  std::string frame;
  EXPECT_EQ(runPortable(folder.socket(),
                        [&](const CallerPeer& peer) {
                          seen = peer;
                          WindowsOneShotPipeChannel channel(peer.socket, peer.pidfd, unixTimeMilliseconds() + 5'000);
                          frame = channel.readFrame();
                        }),
            kExitSuccess);
  EXPECT_EQ(seen.pid, caller.pid());
  EXPECT_EQ(seen.uid, ::geteuid());
  EXPECT_EQ(frame, "{}");

  SocketFolder empty;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(runPortable(empty.socket(), [](const CallerPeer&) { FAIL(); }, 200), kExitWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

TEST(CallerTransport, FolderMustBePrivate) {
  SocketFolder open(::geteuid(), 0750);
  EXPECT_EQ(failureOf([&] { runPortable(open.socket(), [](const CallerPeer&) {}, 100); }),
            "caller socket folder is not private");
  if (::geteuid() != 0) return;
  SocketFolder foreign(65534);
  EXPECT_EQ(failureOf([&] { runPortable(foreign.socket(), [](const CallerPeer&) {}, 100); }),
            "caller socket folder is not private");
}

TEST(CallerTransport, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  {
    SocketFolder folder;
    FakeCaller caller(folder.socket(), [](int) { ::pause(); }, 0, 65534);
    EXPECT_EQ(failureOf([&] { runPortable(folder.socket(), [](const CallerPeer&) { FAIL(); }); }),
              "portable caller process/token validation failed");
  }
  {
    // Protected: the peer must own the folder.
    SocketFolder folder(65533);
    FakeCaller caller(folder.socket(), [](int) { ::pause(); }, 0, 65534);
    EXPECT_EQ(failureOf([&] {
                NamedPipeCallerTransport::connectAndRun(folder.socket().string(), kNonce, 5'000,
                                                        [](const CallerPeer&) { FAIL(); });
              }),
              "caller process/token validation failed");
  }
  SocketFolder folder(65534);
  FakeCaller caller(folder.socket(), [](int connection) { writeAll(connection, header(2) + "{}"); }, 0, 65534);
  uid_t seen = 0;
  EXPECT_EQ(NamedPipeCallerTransport::connectAndRun(folder.socket().string(), kNonce, 5'000,
                                                    [&](const CallerPeer& peer) { seen = peer.uid; }),
            kExitSuccess);
  EXPECT_EQ(seen, 65534U);
}

TEST(CallerTransport, RunnerFailureLeavesUnchanged) {
  SocketFolder folder;
  FakeCaller caller(folder.socket(), [](int) { ::pause(); });
  EXPECT_EQ(failureOf([&] { runPortable(folder.socket(), [](const CallerPeer&) { throw std::runtime_error("mine"); }); }),
            "mine");
}

/// A socket pair whose far end lives in a child running `body`.
struct ChannelPeer {
  explicit ChannelPeer(std::function<void(int)> body) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      body(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    socket = UniqueHandle(ends[0]);
    int error = 0;
    pidfd = transactions::openProcessDescriptor(static_cast<std::uint32_t>(pid), error);
  }
  ~ChannelPeer() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  WindowsOneShotPipeChannel channel(std::int64_t deadlineFromNow = 5'000) const {
    return WindowsOneShotPipeChannel(socket.get(), pidfd.get(), unixTimeMilliseconds() + deadlineFromNow);
  }
  pid_t pid = -1;
  UniqueHandle socket;
  UniqueHandle pidfd;
};

TEST(OneShotChannel, FramesAreBoundedAndReassembled) {
  {
    ChannelPeer peer([](int s) {
      const std::string frame = header(5) + "hello";
      for (char c : frame) {
        writeAll(s, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::pause();
    });
    EXPECT_EQ(peer.channel().readFrame(), "hello");
  }
  {
    ChannelPeer peer([](int s) {
      writeAll(s, header(kMaxFrameBytes) + std::string(kMaxFrameBytes, 'x'));
      ::pause();
    });
    EXPECT_EQ(peer.channel().readFrame().size(), kMaxFrameBytes);
  }
  for (std::uint32_t bad : {0U, static_cast<std::uint32_t>(kMaxFrameBytes + 1)}) {
    ChannelPeer peer([bad](int s) {
      writeAll(s, header(bad));
      ::pause();
    });
    EXPECT_EQ(failureOf([&] { peer.channel().readFrame(); }), "invalid one-shot pipe frame length") << bad;
  }
  ChannelPeer echo([](int s) {
    char buffer[64];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_WAITALL);
    if (n > 0) writeAll(s, std::string(buffer, static_cast<std::size_t>(n)));
    ::pause();
  });
  auto channel = echo.channel();
  EXPECT_EQ(failureOf([&] { channel.writeFrame(""); }), "invalid one-shot pipe frame length");
  EXPECT_EQ(failureOf([&] { channel.writeFrame(std::string(kMaxFrameBytes + 1, 'x')); }),
            "invalid one-shot pipe frame length");
  channel.writeFrame(std::string(60, 'm'));
  EXPECT_EQ(channel.readFrame(), std::string(60, 'm'));
}

TEST(OneShotChannel, DeadlinesAndCallerExit) {
  {
    ChannelPeer peer([](int s) {
      writeAll(s, header(2) + "{}");
      ::pause();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto channel = peer.channel();
    // Bytes already waiting are read after the deadline; waiting for more is not.
    auto late = WindowsOneShotPipeChannel(peer.socket.get(), peer.pidfd.get(), unixTimeMilliseconds() - 1);
    EXPECT_EQ(late.readFrame(), "{}");
    EXPECT_EQ(failureOf([&] { late.readFrame(); }), "one-shot pipe deadline expired");
  }
  {
    ChannelPeer silent([](int) { ::pause(); });
    EXPECT_EQ(failureOf([&] { silent.channel(150).readFrame(); }), "one-shot pipe transfer timed out");
  }
  ChannelPeer leaving([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { leaving.channel(20'000).readFrame(); }), "caller exited during one-shot pipe transfer");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(failureOf([&] { WindowsOneShotPipeChannel(-1, 3, 0); }), "invalid one-shot pipe handles");
}

/// A signed copy of sleep running as the caller, and a same-user policy that allows it.
class MonitorSite {
 public:
  MonitorSite() : site(true) {
    const fs::path app = site.base / "app";
    fs::copy_file("/bin/sleep", app);
    fs::permissions(app, fs::perms(0755));
    appSha256 = sha256HexOf(transactions::testing::readTextFile(app));
    transactions::testing::writeTextFile(
        fs::path(app.string() + kSignatureSuffix),
        recovery::testing::signatureDocument(testing::kHelperPublisher, site.rootKey, site.signer, appSha256));
    const std::string text =
        testing::helperPolicyText(true, site.helperSha256, appSha256, site.rootKey, {});
    policy = sealHelperPolicy(text, sha256HexOf(text), "tarvik.desktop", site.helperSha256);
    caller = std::make_unique<recovery::testing::RunningCaller>(app);
    appPath = app;
    rootKeys = recovery::recoveryTrustOf(policy).rootKeys;
  }
  runtime::internal::NativeInstallCallerV1 callerBlock() const {
    return {.processId = caller->process.pid,
            .processStartIdentity = transactions::formatProcessStartIdentity(
                transactions::queryProcessStartIdentity(caller->process.pidfd)),
            .executableSha256 = appSha256,
            .packageId = "tarvik.desktop",
            .signerIdentity = testing::kHelperPublisher};
  }
  CallerPeer peer() const { return {.socket = -1, .pid = caller->process.pid, .uid = ::geteuid(), .pidfd = caller->process.pidfd}; }

  testing::HelperSite site;
  fs::path appPath;
  std::string appSha256;
  HelperPolicy policy;
  std::vector<std::string> rootKeys;
  std::unique_ptr<recovery::testing::RunningCaller> caller;
};

TEST(CallerExitMonitor, FrozenCallerMustMatchTheRequest) {
  MonitorSite site;
  WindowsCallerExitMonitorFactory factory(site.peer(), site.policy, site.rootKeys);
  EXPECT_NE(factory.createMonitor(site.callerBlock()), nullptr);

  using Caller = runtime::internal::NativeInstallCallerV1;
  const auto changed = [&](const std::function<void(Caller&)>& change) {
    Caller block = site.callerBlock();
    change(block);
    return failureOf([&] { factory.createMonitor(block); });
  };
  const std::string mismatch = "frozen caller identity does not match named-pipe peer";
  EXPECT_EQ(changed([](Caller& c) { c.processId += 1; }), "request caller PID does not match named-pipe server");
  std::string upper = site.callerBlock().processStartIdentity;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  upper.replace(0, 6, "linux:");
  if (upper != site.callerBlock().processStartIdentity) {
    EXPECT_EQ(changed([&](Caller& c) { c.processStartIdentity = upper; }), mismatch);
  }
  EXPECT_EQ(changed([](Caller& c) { c.signerIdentity = "Someone Else"; }), mismatch);
  EXPECT_EQ(changed([](Caller& c) { c.signerIdentity = "\xC3\x28"; }), "invalid caller publisher UTF-8");
  EXPECT_EQ(changed([](Caller& c) { c.packageId = "other.app"; }), mismatch);

  // A same-user policy that names its application by publisher accepts no caller.
  HelperPolicy byPublisher = site.policy;
  byPublisher.allowedApplicationSigner = {"authenticodePublisher", testing::kHelperPublisher};
  WindowsCallerExitMonitorFactory publisherFactory(site.peer(), byPublisher, site.rootKeys);
  EXPECT_EQ(failureOf([&] { publisherFactory.createMonitor(site.callerBlock()); }), mismatch);
}

TEST(CallerExitMonitor, WaitsForTheFrozenCallerOnly) {
  MonitorSite site;
  WindowsCallerExitMonitorFactory factory(site.peer(), site.policy, site.rootKeys);
  const auto monitor = factory.createMonitor(site.callerBlock());
  EXPECT_EQ(failureOf([&] { monitor->waitForExit(unixTimeMilliseconds() + 100); }), "caller exit timed out");
  std::thread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    site.caller->stop();
  }).join();
  EXPECT_EQ(failureOf([&] { monitor->waitForExit(unixTimeMilliseconds() + 5'000); }), "");

  // The executable replaced at its path between the request and the commit.
  MonitorSite replaced;
  WindowsCallerExitMonitorFactory replacedFactory(replaced.peer(), replaced.policy, replaced.rootKeys);
  const auto replacedMonitor = replacedFactory.createMonitor(replaced.callerBlock());
  const fs::path next = replaced.appPath.string() + ".next";
  fs::copy_file("/bin/sleep", next);
  fs::rename(next, replaced.appPath);
  EXPECT_EQ(failureOf([&] { replacedMonitor->waitForExit(unixTimeMilliseconds() + 5'000); }),
            "caller executable changed before commit exit");
}


/// Reads one frame from the socket (or nothing) and writes it to `out`.
std::string readOneFrame(int fd) {
  unsigned char head[4];
  if (::recv(fd, head, 4, MSG_WAITALL) != 4) return "";
  const std::uint32_t n = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                          (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
  std::string body(n, '\0');
  if (::recv(fd, body.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) return "";
  return body;
}

class DispatchSite {
 public:
  explicit DispatchSite(std::string firstFrame) : site(true), out(folder.path / "reply") {
    const fs::path reply = out;
    caller = std::make_unique<FakeCaller>(folder.socket(), [firstFrame, reply](int connection) {
      writeAll(connection, header(static_cast<std::uint32_t>(firstFrame.size())) + firstFrame);
      transactions::testing::writeTextFile(reply, readOneFrame(connection));
    });
  }
  recovery::PersistentRecoveryRequest request(const std::string& operation) const {
    return {.operation = operation,
            .protocolVersion = 1,
            .policyId = site.livePolicy.policyId,
            .packageId = site.livePolicy.applicationPackageId,
            .transactionId = transactions::testing::kTransactionId,
            .requestNonce = kNonce};
  }
  std::string dispatch() {
    return failureOf([&] {
      runPortable(folder.socket(), [&](const CallerPeer& peer) {
        HelperDispatchInputs inputs;
        inputs.peer = peer;
        inputs.nonce = kNonce;
        inputs.policy = &site.livePolicy;
        inputs.clockFn = unixTimeMilliseconds;
        inputs.firstFrameWindowMs = 5'000;
        inputs.recoveryEnvironment = [&] {
          ++environmentsMade;
          return site.environment();
        };
        dispatchHelperRequest(inputs);
      });
    });
  }
  // The caller writes what it read once the helper has closed the connection: its end,
  // not the file's appearance, says the reply is whole.
  std::string reply() {
    caller->finish(5'000);
    return fs::exists(out) ? transactions::testing::readTextFile(out) : "";
  }

  SocketFolder folder;
  recovery::testing::RecoverySite site;
  fs::path out;
  std::unique_ptr<FakeCaller> caller;
  int environmentsMade = 0;
};

TEST(HelperDispatch, RecoveryQuestionsMustBeBoundToThisSocketAndApplication) {
  {
    DispatchSite probe("");
    auto other = probe.request("queryTransaction");
    other.requestNonce = std::string(43, 'x');
    DispatchSite site(recovery::encodePersistentRecoveryRequest(other));
    EXPECT_EQ(site.dispatch(), "persistent recovery request transport binding changed");
    EXPECT_EQ(site.environmentsMade, 0);
    EXPECT_EQ(site.reply(), "");
  }
  {
    DispatchSite probe("");
    DispatchSite site(recovery::encodePersistentRecoveryRequest(probe.request("recoverPendingInstall")));
    EXPECT_EQ(site.dispatch(), "direct persistent recovery is not an app-facing operation");
    EXPECT_EQ(site.environmentsMade, 0);
  }
  for (const std::string& frame : {std::string("[1]"), std::string("nope")}) {
    DispatchSite site(frame);
    EXPECT_NE(site.dispatch(), "") << frame;
    EXPECT_EQ(site.reply(), "") << frame;
  }
  DispatchSite probe("");
  DispatchSite site(recovery::encodePersistentRecoveryRequest(probe.request("queryTransaction")));
  EXPECT_EQ(site.dispatch(), "");
  const runtime::internal::JsonValue status = runtime::internal::parseJson(site.reply());
  EXPECT_EQ(status.at("state").asString(), "manualActionRequired");
  EXPECT_EQ(status.at("resultCode").asString(), "helperUnavailable");
}

}  // namespace
}  // namespace ferrow::helper
