#include "install_helper/helper/systemd_recovery_hosts.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

namespace ferrow::helper {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
const std::string kHostId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kHostNonce = std::string(40, 'n') + "-_A";

/// Starts a unit by running its ExecStart line as a real process, as the service manager
/// would; a unit is active while that process runs.
class ProcessUnitManager final : public RecoveryUnitManager {
 public:
  explicit ProcessUnitManager(fs::path unitDirectory) : unitDirectory_(std::move(unitDirectory)) {}
  ~ProcessUnitManager() override {
    for (const auto& [unit, pid] : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void reload() override { calls.push_back("reload"); }
  /// Links the unit into the folder of the target it is wanted by, as systemctl does.
  void enable(const std::string& unit) override {
    calls.push_back("enable " + unit);
    std::istringstream lines(transactions::testing::readTextFile(unitDirectory_ / unit));
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("WantedBy=")) {
    }
    const fs::path wants = unitDirectory_ / (line.substr(std::string("WantedBy=").size()) + ".wants");
    fs::create_directories(wants);
    fs::remove(wants / unit);
    fs::create_symlink(unitDirectory_ / unit, wants / unit);
  }
  void disable(const std::string& unit) override { calls.push_back("disable " + unit); }
  void startNow(const std::string& unit) override {
    calls.push_back("start " + unit);
    std::istringstream lines(transactions::testing::readTextFile(unitDirectory_ / unit));
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("ExecStart=")) {
    }
    const std::string command = line.substr(std::string("ExecStart=").size());
    const std::size_t close = command.find('"', 1);
    std::vector<std::string> words{command.substr(1, close - 1)};
    std::istringstream rest(command.substr(close + 1));
    for (std::string word; rest >> word;) words.push_back(word);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("spawn failed");
    }
    int error = 0;
    pidfds_[unit] = transactions::openProcessDescriptor(static_cast<std::uint32_t>(pid), error);
    pids_[unit] = pid;
  }
  bool active(const std::string& unit) override {
    const auto found = pidfds_.find(unit);
    return found != pidfds_.end() && transactions::processDescriptorRunning(found->second.get());
  }
  std::vector<std::string> calls;

 private:
  fs::path unitDirectory_;
  std::map<std::string, transactions::UniqueHandle> pidfds_;
  std::map<std::string, pid_t> pids_;
};

/// A stand-in helper: it signals every readiness FIFO of its transaction in `ready`, or
/// exits at once, or stays silent.
enum class HostBehaviour { signals, exitsEarly, staysSilent };
void writeHostScript(const fs::path& path, const fs::path& ready, HostBehaviour behaviour) {
  std::string body = "#!/bin/sh\n";
  if (behaviour == HostBehaviour::signals) {
    body += "for f in " + ready.string() + "/*-\"$2\"-*; do printf r > \"$f\"; done\nsleep 1\n";
  } else if (behaviour == HostBehaviour::exitsEarly) {
    body += "exit 3\n";
  } else {
    body += "sleep 5\n";
  }
  transactions::testing::writeTextFile(path, body);
  fs::permissions(path, fs::perms(0755));
}

class ProtectedHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a protected unit is root's";
    base = transactions::testing::protectedTestFolder("ferrow-hosts");
    fs::create_directories(base / "units");
    fs::create_directories(base / "bin");
    units = std::make_unique<ProcessUnitManager>(base / "units");
    record = {.schemaVersion = 1,
              .policyId = "p",
              .packageId = "tarvik.desktop",
              .helperServiceId = "ferrow",
              .helperPath = (base / "bin" / "ferrow_install_helper").string(),
              .policyPath = (base / "bin" / "ferrow_helper_policy.json").string(),
              .helperSha256 = std::string(64, 'a'),
              .policySha256 = std::string(64, 'b')};
    plan = makeProtectedRecoveryHostPlan(record, kHostId, kHostNonce, (base / "ready").string());
  }
  void TearDown() override {
    units.reset();
    if (!base.empty()) fs::remove_all(base);
  }
  std::string start(HostBehaviour behaviour, std::uint32_t timeoutMs = 5'000) {
    writeHostScript(record.helperPath, base / "ready", behaviour);
    SystemdProtectedRecoveryHostController hosts(*units, base / "units");
    // Each folder flush joins the manager's calls, so their order shows.
    const transactions::ScopedDirectoryFlushObserver observer([&](int directory) {
      std::string target(4096, '\0');
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), target.data(), target.size());
      target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      units->calls.push_back("flush " + fs::path(target).lexically_relative(fs::canonical(base)).string());
    });
    return failureOf([&] { hosts.start(plan, timeoutMs); });
  }

  fs::path base;
  std::unique_ptr<ProcessUnitManager> units;
  ProtectedHelperEndpointRecord record;
  ProtectedRecoveryHostPlan plan;
};

TEST_F(ProtectedHostTest, UnitIsWrittenOnceStartedAndAwaited) {
  EXPECT_EQ(plan.unitName, "ferrow-recovery-" + sha256HexOf(record.helperPath).substr(0, 16) + "-" + kHostId + ".service");
  EXPECT_EQ(start(HostBehaviour::signals), "");
  const fs::path unit = base / "units" / plan.unitName;
  EXPECT_EQ(transactions::testing::readTextFile(unit), protectedRecoveryUnitText(plan));
  EXPECT_NE(protectedRecoveryUnitText(plan).find("ExecStart=\"" + record.helperPath + "\" --recover-current " + kHostId),
            std::string::npos);
  // The unit's folder is flushed once the unit is written, and the enable link with its
  // folder before the host starts.
  EXPECT_EQ(units->calls, (std::vector<std::string>{"flush units", "reload", "enable " + plan.unitName,
                                                    "flush units/multi-user.target.wants", "flush units",
                                                    "start " + plan.unitName}));
  EXPECT_FALSE(fs::exists(plan.readyFifoPath));
  // A second start of the same plan finds the unit there and refuses it.
  EXPECT_EQ(start(HostBehaviour::signals), "Task Scheduler protected recovery registration was incomplete");

  SystemdProtectedRecoveryHostController hosts(*units, base / "units");
  EXPECT_EQ(failureOf([&] { hosts.remove(plan); }), "");
  EXPECT_EQ(failureOf([&] { hosts.remove(plan); }), "");
  EXPECT_FALSE(fs::exists(unit));
}

TEST_F(ProtectedHostTest, HostsThatNeverSignalFail) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(start(HostBehaviour::exitsEarly), "Task Scheduler recovery host exited before readiness");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  fs::remove(base / "units" / plan.unitName);
  EXPECT_EQ(start(HostBehaviour::staysSilent, 200), "Task Scheduler recovery host startup timed out");
  fs::remove(base / "units" / plan.unitName);
  // Somebody else's FIFO of that name: nothing is registered.
  fs::create_directories(base / "ready");
  fs::permissions(base / "ready", fs::perms(0700));
  ASSERT_EQ(::mkfifo(plan.readyFifoPath.c_str(), 0600), 0);
  EXPECT_EQ(start(HostBehaviour::signals), "Windows recovery readiness event is unavailable");
  EXPECT_FALSE(fs::exists(base / "units" / plan.unitName));
  SystemdProtectedRecoveryHostController hosts(*units, base / "units");
  EXPECT_EQ(failureOf([&] { hosts.start(plan, 0); }), "Windows recovery host startup timeout is invalid");
}

TEST(RecoveryHostPlan, PlansAreExactAndReadinessWithoutAStarterIsQuiet) {
  ProtectedHelperEndpointRecord record{.schemaVersion = 1,
                                       .policyId = "p",
                                       .packageId = "tarvik.desktop",
                                       .helperServiceId = "ferrow",
                                       .helperPath = "/opt/tarvik/ferrow_install_helper",
                                       .policyPath = "/opt/tarvik/ferrow_helper_policy.json",
                                       .helperSha256 = std::string(64, 'a'),
                                       .policySha256 = std::string(64, 'b')};
  const ProtectedRecoveryHostPlan plan = makeProtectedRecoveryHostPlan(record, kHostId, kHostNonce, "/tmp/none-ready");
  const auto invalid = [&](const std::function<void(ProtectedRecoveryHostPlan&)>& change) {
    ProtectedRecoveryHostPlan changed = plan;
    change(changed);
    return failureOf([&] { validateProtectedRecoveryHostPlan(changed); });
  };
  const std::string bad = "Windows recovery task definition is invalid";
  EXPECT_EQ(invalid([](auto& p) { p.helperPath = "/opt/tarvik/Ferrow_install_helper"; }), bad);
  EXPECT_EQ(invalid([](auto& p) { p.arguments += " "; }), bad);
  EXPECT_EQ(invalid([](auto& p) { p.unitName = "other.service"; }), bad);
  EXPECT_EQ(invalid([](auto&) {}), "");
  EXPECT_EQ(failureOf([&] { makeProtectedRecoveryHostPlan(record, "0F8FAD5B-d9cb-469f-a165-70867728950e", kHostNonce); }),
            "Windows recovery task authority is invalid");
  EXPECT_EQ(failureOf([&] { makeProtectedRecoveryHostPlan(record, kHostId, std::string(42, 'n') + "+"); }),
            "Windows recovery task authority is invalid");
  EXPECT_EQ(failureOf([&] { signalProtectedRecoveryReadiness(plan); }), "");
}


TEST(PortableHost, EntryIsWrittenOnceAndTheDirectChildIsWatched) {
  recovery::testing::ScratchStateHome home;
  const fs::path base = home.base();
  fs::create_directories(base / "state");
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&] {
    std::string found;
    const auto check = [&](bool ok, const std::string& what) {
      if (!ok) found += what + "; ";
    };
    recovery::HelperPolicy policy;
    policy.policyId = "p";
    policy.applicationPackageId = "tarvik.desktop";
    policy.helperEndpointIdentitySha256 = std::string(64, 'a');
    policy.portable = true;
    const recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryHostCopy(
        (base / "state").string(), policy, std::string(64, 'a'), std::string(64, 'c'),
        "uid:" + std::to_string(::geteuid()));
    fs::create_directories(fs::path(endpoint.helperPath).parent_path());
    const fs::path ready = base / "ready";
    const PortableRecoveryHostPlan plan = makePortableRecoveryHostPlan(endpoint, kHostId, kHostNonce, ready.string());
    SystemdPortableRecoveryHostController hosts(nullptr, base / "units", base / "autostart");
    const fs::path entry = base / "autostart" / (plan.unitName.substr(0, plan.unitName.size() - 8) + ".desktop");

    writeHostScript(endpoint.helperPath, ready, HostBehaviour::signals);
    check(failureOf([&] { hosts.start(plan, 5'000); }).empty(), "a signalling host failed");
    check(fs::exists(entry) && transactions::testing::readTextFile(entry) == portableRecoveryAutostartText(plan),
          "no exact autostart entry");
    // The same plan again reuses its own entry.
    check(failureOf([&] { hosts.start(plan, 5'000); }).empty(), "the entry was not reused");

    writeHostScript(endpoint.helperPath, ready, HostBehaviour::exitsEarly);
    const auto started = std::chrono::steady_clock::now();
    const std::string early = failureOf([&] { hosts.start(plan, 5'000); });
    check(early == "portable recovery host exited before readiness", "early exit: " + early);
    check(std::chrono::steady_clock::now() - started < std::chrono::seconds(3), "early exit seen late");

    // An entry changed by someone is neither reused nor removed.
    transactions::testing::writeTextFile(entry, portableRecoveryAutostartText(plan) + "Hidden=true\n");
    check(failureOf([&] { hosts.remove(plan); }) == "Task Scheduler recovery semantics changed", "changed entry removed");
    check(fs::exists(entry), "changed entry gone");
    fs::remove(entry);
    check(failureOf([&] { hosts.remove(plan); }).empty(), "removing nothing failed");
    return found;
  });
  EXPECT_EQ(problems, "");
}

// A first autostart folder is flushed into its parent before the entry is written in it,
// and the entry comes whole by a rename: nothing but the entry is left in the folder.
TEST(PortableHost, AFirstAutostartFolderIsFlushedAndTheEntryArrivesWhole) {
  recovery::testing::ScratchStateHome home;
  const fs::path base = home.base();
  fs::create_directories(base / "state");
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&] {
    recovery::HelperPolicy policy;
    policy.policyId = "p";
    policy.applicationPackageId = "tarvik.desktop";
    policy.helperEndpointIdentitySha256 = std::string(64, 'a');
    policy.portable = true;
    const recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryHostCopy(
        (base / "state").string(), policy, std::string(64, 'a'), std::string(64, 'c'),
        "uid:" + std::to_string(::geteuid()));
    fs::create_directories(fs::path(endpoint.helperPath).parent_path());
    const fs::path ready = base / "ready";
    const PortableRecoveryHostPlan plan = makePortableRecoveryHostPlan(endpoint, kHostId, kHostNonce, ready.string());
    writeHostScript(endpoint.helperPath, ready, HostBehaviour::signals);
    SystemdPortableRecoveryHostController hosts(nullptr, base / "units", base / "config" / "autostart");
    std::vector<std::string> flushes;
    std::string found;
    {
      const transactions::ScopedDirectoryFlushObserver observer([&](int directory) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        flushes.push_back(fs::path(target).lexically_relative(fs::canonical(base)).string());
      });
      found = failureOf([&] { hosts.start(plan, 5'000); });
    }
    // Each folder made is flushed into its parent, then the folder with the entry.
    const std::vector<std::string> want{".", "config", "config/autostart"};
    if (flushes != want) {
      found += "flushes:";
      for (const auto& flush : flushes) found += " " + flush + ";";
    }
    const std::vector<std::string> names = transactions::testing::namesIn(base / "config" / "autostart");
    const std::string entry = plan.unitName.substr(0, plan.unitName.size() - 8) + ".desktop";
    if (names != std::vector<std::string>{entry}) {
      found += "names:";
      for (const auto& name : names) found += " " + name + ";";
    }
    return found;
  });
  EXPECT_EQ(problems, "");
}

// With a user manager the portable host is a user unit: its folder is flushed once it is
// written, and the login start's link with its folder once it is enabled.
TEST(PortableHost, AUserUnitAndItsEnableLinkAreFlushed) {
  recovery::testing::ScratchStateHome home;
  const fs::path base = home.base();
  fs::create_directories(base / "state");
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&] {
    recovery::HelperPolicy policy;
    policy.policyId = "p";
    policy.applicationPackageId = "tarvik.desktop";
    policy.helperEndpointIdentitySha256 = std::string(64, 'a');
    policy.portable = true;
    const recovery::PortableRecoveryEndpoint endpoint = recovery::preparePortableRecoveryHostCopy(
        (base / "state").string(), policy, std::string(64, 'a'), std::string(64, 'c'),
        "uid:" + std::to_string(::geteuid()));
    fs::create_directories(fs::path(endpoint.helperPath).parent_path());
    const fs::path ready = base / "ready";
    const PortableRecoveryHostPlan plan = makePortableRecoveryHostPlan(endpoint, kHostId, kHostNonce, ready.string());
    writeHostScript(endpoint.helperPath, ready, HostBehaviour::signals);
    fs::create_directories(base / "units");
    ProcessUnitManager units(base / "units");
    SystemdPortableRecoveryHostController hosts(&units, base / "units", base / "autostart");
    const transactions::ScopedDirectoryFlushObserver observer([&](int directory) {
      std::string target(4096, '\0');
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), target.data(), target.size());
      target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      units.calls.push_back("flush " + fs::path(target).lexically_relative(fs::canonical(base)).string());
    });
    std::string found = failureOf([&] { hosts.start(plan, 5'000); });
    const std::vector<std::string> want{"flush units", "reload", "enable " + plan.unitName,
                                        "flush units/default.target.wants", "flush units"};
    if (units.calls != want) {
      found += "calls:";
      for (const auto& call : units.calls) found += " " + call + ";";
    }
    return found;
  });
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace ferrow::helper
