// The whole road of an install over the caller's socket, driven by a stand-in application
// built on the updater's real client: request, prepared, commit, the caller's exit, the
// swap, one relaunch of the new application, and its question about the transaction; for
// the same-user helper program and for the protected helper run as root. Then the client
// alone against scripted helpers.

#include "ferrow_plugin/install_helper_client.hpp"
#include "install_helper/helper/helper_exit_codes.hpp"
#include "install_helper/helper/helper_road_fixture.hpp"
#include "install_helper/helper/helper_runners.hpp"
#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/helper/install_authorizers.hpp"
#include "install_helper/helper/install_identity_checks.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/runtime/wire_protocol.hpp"
#include "platform/zip/zip_writer.hpp"

#include <gtest/gtest.h>

#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace ferrow::helper {
namespace {

namespace road_fs = std::filesystem;
namespace road_json = runtime::internal;
using testing::enterRoadSession;
using testing::kRoadMarker;
using testing::kRoadTransaction;
using testing::RoadSite;
using transactions::testing::readTextFile;
using transactions::testing::writeTextFile;

TEST(HelperSocketRoad, SameUserInstallCommitsAfterTheCallerExitsAndRelaunchesItOnce) {
  recovery::testing::ScratchStateHome home;
  road_fs::create_directories(home.state());
  RoadSite site(home.base(), true);
  site.writeRequest(site.provenanceSha256);

  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    if (const int code = site.runApplication(); code != 0) found += "application exit " + std::to_string(code) + "; ";
    if (const std::string install = site.answer("install"); install != "accepted") found += "install: " + install + "; ";
    // The relaunched application asks how its install ended.
    if (const std::string query = site.awaitAnswer("query", 8'000); query != "completed succeeded") {
      found += "query: " + query + "; ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (const std::string launches = site.answer("launches"); launches != "1.1.0") found += "launches: " + launches + "; ";
    if (const std::string environment = site.answer("environment"); environment != testing::roadEnvironmentAnswer()) {
      found += "relaunched with: " + environment + "; ";
    }
    if (readTextFile(site.target / "share" / "version.txt") != "1.1.0\n") found += "the old tree is still in place; ";
    std::error_code ignored;
    if (road_fs::exists(site.stage, ignored)) found += "the stage is left; ";
    return found;
  });
  EXPECT_EQ(problems, "");
}

// The tree an update put in place carries no identity marker of its own; the next update
// adopts the one its stage carries.
TEST(HelperSocketRoad, AnInstallFolderWithoutItsIdentityAdoptsTheStagesAndUpdates) {
  recovery::testing::ScratchStateHome home;
  road_fs::create_directories(home.state());
  RoadSite site(home.base(), true);
  road_fs::remove(site.target / std::string(kInstallIdentityMarkerFileName));
  site.writeRequest(site.provenanceSha256);

  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    if (const int code = site.runApplication(); code != 0) found += "application exit " + std::to_string(code) + "; ";
    if (const std::string install = site.answer("install"); install != "accepted") found += "install: " + install + "; ";
    if (const std::string query = site.awaitAnswer("query", 8'000); query != "completed succeeded") {
      found += "query: " + query + "; ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (readTextFile(site.target / "share" / "version.txt") != "1.1.0\n") found += "the old tree is still in place; ";
    return found;
  });
  EXPECT_EQ(problems, "");
}

// The revocation list beside the same-user helper's policy goes with the folder an update
// replaces; the helper kept it, and put it beside its stable copy, so a release whose
// application the revoked signer signed is still refused after the update.
TEST(HelperSocketRoad, ARevokedSignerStaysRevokedAfterAnUpdateReplacedTheFolder) {
  using runtime::internal::testing::base64OfBytes;
  using runtime::internal::testing::signerRevocationListText;
  recovery::testing::ScratchStateHome home;
  road_fs::create_directories(home.state());
  RoadSite site(home.base(), true);
  const runtime::internal::testing::TestSigningKey revoked{33};
  const std::string list = signerRevocationListText(site.rootKey, {base64OfBytes(revoked.publicKeyBytes())}, 1);
  writeTextFile(site.target / kSignerRevocationFileName, list);
  site.writeRequest(site.provenanceSha256);

  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    // The release 1.1.0 carries no list of its own.
    if (const int code = site.runApplication(); code != 0) found += "application exit " + std::to_string(code) + "; ";
    if (const std::string install = site.answer("install"); install != "accepted") found += "install: " + install + "; ";
    if (const std::string query = site.awaitAnswer("query", 8'000); query != "completed succeeded") {
      found += "query: " + query + "; ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::error_code ignored;
    if (road_fs::exists(site.target / kSignerRevocationFileName, ignored)) found += "the new tree has a list; ";
    int besideCopies = 0;
    for (const auto& entry : road_fs::recursive_directory_iterator(home.state() / "ferrow_portable_recovery_host_v1")) {
      if (entry.path().filename() == kSignerRevocationFileName) besideCopies += readTextFile(entry.path()) == list;
    }
    if (besideCopies != 1) found += "the stable copy holds " + std::to_string(besideCopies) + " lists; ";

    // The next release's application is signed by the revoked signer.
    road_fs::remove(site.out / "install");
    road_fs::create_directories(site.stage);
    site.releaseVersion = "1.2.0";
    site.releaseBuild = 43;
    site.applicationSigner = &revoked;
    site.writeStage();
    site.writeRequest(site.provenanceSha256, "8c1f9b2a-4d3e-4f5a-9b6c-7d8e9fa0b1c2");
    site.runApplication();
    if (const std::string install = site.answer("install");
        install != "refused helper-refused: The install helper refused the request: payload verification failed.") {
      found += "revoked release: " + install + "; ";
    }
    if (readTextFile(site.target / "share" / "version.txt") != "1.1.0\n") found += "the revoked release is in place; ";
    return found;
  });
  EXPECT_EQ(problems, "");
  EXPECT_EQ(site.answer("launches"), "1.1.0");
}

// The same-user helper is the authority on versions too: a caller that skips the client's
// own check is refused an older or the same release, and once a release is installed here
// a caller that names a far older installed one is refused anything below it. A release
// refused after its version was judged leaves the next lower one free to install.
TEST(HelperSocketRoad, TheSameUserHelperRefusesAReleaseThatIsNotNewer) {
  recovery::testing::ScratchStateHome home;
  road_fs::create_directories(home.state());
  RoadSite site(home.base(), true);
  const auto deviateWith = [&](const std::string& deviation) {
    std::string text = "out=" + site.out.string() + "\nrequest=" + site.requestPath().string() + "\n";
    if (!deviation.empty()) text += "deviate=" + deviation + "\n";
    writeTextFile(site.target / "share" / "test_caller.txt", text);
  };
  const std::string older = "release is older than one already installed here";
  struct Step {
    std::string deviation;
    std::string version;
    std::int64_t build;
    std::string transactionId;
    bool badArchive;
    std::string answer;  // "accepted", the client's refusal, or the reason the helper itself sent
    std::string installed;
  };
  const std::vector<Step> steps{
      {"downgrade", "0.9.0", 40, "4e7b5bed-5cd4-4a05-b66c-3349f6ffd75a", false,
       "release is not newer than the installed release", "1.0.0"},
      {"downgrade", "1.0.0", 41, "5f8c6cfe-6de5-4b16-877d-445a07a0e86b", false,
       "release is not newer than the installed release", "1.0.0"},
      {"", "1.1.0", 42, kRoadTransaction, false, "accepted", "1.1.0"},
      {"", "1.3.0", 44, "8d1f9f2b-9018-4e49-8b1d-778d3ad31b9e", true,
       "refused helper-refused: The install helper refused the request: ZIP root control-plane name rejected.", "1.1.0"},
      {"", "1.2.0", 43, "9e2a0a3c-a129-4f5a-9c2e-889e4be42caf", false, "accepted", "1.2.0"},
      {"lie", "1.1.5", 43, "6a9d7d0f-7ef6-4c27-988e-556b18b1f97c", false, older, "1.2.0"},
      {"lie", "1.2.0", 42, "7b0e8e1a-8f07-4d38-a99f-667c29c20a8d", false, older, "1.2.0"},
  };
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    for (const Step& step : steps) {
      const std::string name = step.deviation + " " + step.version + ": ";
      std::error_code ignored;
      road_fs::remove(site.out / "install", ignored);
      road_fs::remove(site.out / "query", ignored);
      road_fs::create_directories(site.stage);
      site.releaseVersion = step.version;
      site.releaseBuild = step.build;
      site.stageRelease(site.releaseArchive([&](tarvik::platform::ZipWriter& zip) {
        if (step.badArchive) zip.addFile(std::string(kInstallIdentityMarkerFileName), kRoadMarker);
      }));
      site.writeRequest(site.provenanceSha256, step.transactionId);
      deviateWith(step.deviation);
      site.runApplication();
      const std::string answer = site.answer("install");
      if (step.answer == "accepted") {
        if (answer != "accepted") found += name + answer + "; ";
        if (const std::string query = site.awaitAnswer("query", 8'000); query != "completed succeeded") {
          found += name + "query: " + query + "; ";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      } else if (step.deviation.empty()) {
        if (answer != step.answer) found += name + answer + "; ";
      } else if (answer.rfind("refused {", 0) != 0 || answer.find(R"("reasonCode":"notNewer")") == std::string::npos ||
                 answer.find(step.answer) == std::string::npos) {
        found += name + answer + "; ";
      }
      if (const std::string version = readTextFile(site.target / "share" / "version.txt"); version != step.installed + "\n") {
        found += name + "installed " + version + "; ";
      }
    }
    return found;
  });
  EXPECT_EQ(problems, "");
  EXPECT_EQ(site.answer("launches"), "1.1.0\n1.2.0");
}

TEST(HelperSocketRoad, ARefusedInstallChangesNothingAndRelaunchesNothing) {
  recovery::testing::ScratchStateHome home;
  road_fs::create_directories(home.state());
  RoadSite site(home.base(), true);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string answer;
  };
  const std::vector<Case> cases{
      // The stage changed since the application verified it: the client sends nothing.
      {"changed stage", [&] { site.writeRequest(std::string(64, 'e')); }, "refused stage-mismatch"},
      // Updates only go forward: the client refuses an older release and the same one.
      {"older release",
       [&] {
         site.releaseVersion = "0.9.0";
         site.releaseBuild = 40;
         site.writeStage();
         site.writeRequest(site.provenanceSha256);
       },
       "refused not-newer: The staged release 0.9.0 is not newer than the running 1.0.0."},
      {"same release",
       [&] {
         site.releaseVersion = "1.0.0";
         site.releaseBuild = 41;
         site.writeStage();
         site.writeRequest(site.provenanceSha256);
       },
       "refused not-newer: The staged release 1.0.0 is not newer than the running 1.0.0."},
      // A signed archive that carries the installed tree's identity marker would replace it.
      {"identity marker in the archive",
       [&] {
         site.releaseVersion = "1.1.0";
         site.releaseBuild = 42;
         site.stageRelease(site.releaseArchive([](tarvik::platform::ZipWriter& zip) {
           zip.addFile(std::string(kInstallIdentityMarkerFileName), R"({"packageId":"other","schemaVersion":1})");
         }));
         site.writeRequest(site.provenanceSha256);
       },
       "refused helper-refused: The install helper refused the request: ZIP root control-plane name rejected."},
      // The helper's policy names another application: it refuses before anything is
      // reserved, and the client says how it ended.
      {"other application",
       [&] {
         road_fs::create_directories(site.stage);
         site.writeStage();
         road_fs::remove(site.target / kHelperPolicyFileName);
         writeTextFile(site.target / kHelperPolicyFileName,
                       testing::helperPolicyText(true, site.helperSha256, std::string(64, 'd'), site.rootKey, {}));
         site.writeRequest(site.provenanceSha256);
       },
       "refused helper-refused: The install helper refused the request: frozen caller identity does not match "
       "named-pipe peer."},
  };
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    for (const Case& c : cases) {
      road_fs::remove(site.out / "install");
      c.prepare();
      site.runApplication();
      if (site.answer("install").rfind(c.answer, 0) != 0) found += std::string(c.name) + ": " + site.answer("install") + "; ";
    }
    return found;
  });
  EXPECT_EQ(problems, "");
  EXPECT_EQ(readTextFile(site.target / "share" / "version.txt"), "1.0.0\n");
  EXPECT_TRUE(road_fs::exists(site.stage));
  EXPECT_EQ(site.answer("launches"), "");
}

class RoadProtectedHosts final : public WindowsRecoveryHostController {
 public:
  void start(const ProtectedRecoveryHostPlan&, std::uint32_t) override {}
  void remove(const ProtectedRecoveryHostPlan&) override {}
};

/// Stands in for pkexec: a socket on which the stand-in names the helper and its
/// arguments; each start is a child of this root test process that runs the helper's
/// command line against the site's folders and answers with its process id.
class RootHelperStarter {
 public:
  RootHelperStarter(road_fs::path socketPath, road_fs::path siteBase, road_fs::path helperPath)
      : socketPath_(std::move(socketPath)), siteBase_(std::move(siteBase)), helperPath_(std::move(helperPath)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
      throw std::runtime_error("starter socket");
    }
    road_fs::permissions(socketPath_, road_fs::perms(0666));
    server_ = std::thread([this] { serve(); });
  }
  ~RootHelperStarter() {
    stop_ = true;
    server_.join();
    ::close(listener_);
    // Every helper ends once its conversation is over.
    for (const pid_t child : children_) {
      if (codes_.contains(child)) continue;
      for (int i = 0; i < 400 && ::waitpid(child, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
  }
  int starts() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(children_.size());
  }
  /// The exit status of every helper started so far, in order, once each has ended (-1 for
  /// one still running after 5 s).
  std::vector<int> exitCodes() {
    std::vector<pid_t> children;
    {
      std::lock_guard lock(mutex_);
      children = children_;
    }
    std::vector<int> codes;
    for (const pid_t child : children) {
      if (const auto known = codes_.find(child); known != codes_.end()) {
        codes.push_back(known->second);
        continue;
      }
      int status = 0;
      int waited = 0;
      while (::waitpid(child, &status, WNOHANG) == 0 && waited < 5'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waited += 10;
      }
      const int code = waited >= 5'000 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      codes_[child] = code;
      codes.push_back(code);
    }
    return codes;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd fd{listener_, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string words;
      char buffer[512];
      while (words.find("\n\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        words.append(buffer, static_cast<std::size_t>(got));
      }
      std::vector<std::string> argv;
      for (std::size_t at = 0, end; (end = words.find('\n', at)) != std::string::npos && end > at; at = end + 1) {
        argv.push_back(words.substr(at, end - at));
      }
      const pid_t child = argv.empty() || argv[0] != helperPath_.string() ? -1 : startHelper(argv, connection);
      if (child > 0) {
        std::lock_guard lock(mutex_);
        children_.push_back(child);
      }
      const std::string answer = std::to_string(child);
      (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  pid_t startHelper(const std::vector<std::string>& words, int connection) const {
    const pid_t child = ::fork();
    if (child != 0) return child;
    // The stand-in reads the answer to its end: the helper must not hold it open.
    ::close(connection);
    ::close(listener_);
    RoadProtectedHosts hosts;
    HelperRuntime runtime;
    runtime.load = {.executablePath = helperPath_.string(), .protectedStateDirectory = siteBase_ / "state"};
    runtime.protectedHosts = &hosts;
    runtime.authorizer.transactions.protectedStateDirectory = siteBase_ / "protected";
    runtime.authorizer.transactions.installedRecordsDirectory = siteBase_ / "installed";
    runtime.recoveryEnvironment = [this](const recovery::HelperPolicy& policy) {
      recovery::RecoveryCoordinatorEnvironment environment = recovery::defaultRecoveryEnvironment(policy);
      environment.protectedStateDirectory = siteBase_ / "protected";
      environment.trust.installedRecordsDirectory = siteBase_ / "installed";
      environment.ownExecutablePath = helperPath_.string();
      return environment;
    };
    std::vector<const char*> argv;
    for (const auto& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    ::_exit(runHelperCommandLine(static_cast<int>(words.size()), argv.data(), runtime));
  }

  road_fs::path socketPath_;
  road_fs::path siteBase_;
  road_fs::path helperPath_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread server_;
  std::mutex mutex_;
  std::vector<pid_t> children_;
  std::map<pid_t, int> codes_;
};

/// A protected installation in folders only root changes, its helper registered, a plain
/// user's stage, and the starter that runs the helper as root for that user.
class ProtectedRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the protected helper runs as root";
    siteBase = transactions::testing::protectedTestFolder("helper-road");
    site = std::make_unique<RoadSite>(siteBase, false, settings(""), home.base());
    site->writeRequest(site->provenanceSha256);
    for (const auto& [folder, mode] : std::vector<std::pair<road_fs::path, int>>{
             {siteBase / "state", 0755}, {siteBase / "protected", 0700}, {siteBase / "installed", 0755}}) {
      road_fs::create_directories(folder);
      road_fs::permissions(folder, road_fs::perms(mode));
    }
    const HelperLoadOptions load{.executablePath = site->helperPath.string(), .protectedStateDirectory = siteBase / "state"};
    WindowsProtectedHelperLocator(load.protectedStateDirectory)
        .registerDurably(loadProtectedHelperContextForRegistration(load).record);
    starter = std::make_unique<RootHelperStarter>(home.base() / "starter.sock", siteBase, site->helperPath);
  }
  void TearDown() override {
    starter.reset();
    site.reset();
    std::error_code ignored;
    if (!siteBase.empty()) road_fs::remove_all(siteBase, ignored);
  }
  std::vector<std::string> settings(const std::string& deviation) const {
    std::vector<std::string> lines{"helper=" + (siteBase / "helper" / kHelperExecutableName).string(),
                                   "state=" + (siteBase / "state").string(),
                                   "starter=" + (home.base() / "starter.sock").string()};
    if (!deviation.empty()) lines.push_back("deviate=" + deviation);
    return lines;
  }
  /// Rewrites the stand-in's settings in the installed folder, as root may.
  void deviateWith(const std::string& deviation) const {
    std::string text = "out=" + site->out.string() + "\nrequest=" + site->requestPath().string() + "\n";
    for (const auto& line : settings(deviation)) text += line + "\n";
    writeTextFile(site->target / "share" / "test_caller.txt", text);
  }

  recovery::testing::ScratchStateHome home;
  road_fs::path siteBase;
  std::unique_ptr<RoadSite> site;
  std::unique_ptr<RootHelperStarter> starter;
};

TEST_F(ProtectedRoadTest, ThePlainUsersInstallRunsAsRootAndRelaunchesAsThatUser) {
  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    enterRoadSession(home.base());
    std::string found;
    if (const int code = site->runApplication(); code != 0) found += "application exit " + std::to_string(code) + "; ";
    if (const std::string install = site->answer("install"); install != "accepted") found += "install: " + install + "; ";
    if (const std::string query = site->awaitAnswer("query", 8'000); query != "completed succeeded") {
      found += "query: " + query + "; ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (const std::string launches = site->answer("launches"); launches != "1.1.0") found += "launches: " + launches + "; ";
    // Root relaunched it as the user, with the search path and cloud address it had.
    if (const std::string environment = site->answer("environment"); environment != testing::roadEnvironmentAnswer()) {
      found += "relaunched with: " + environment + "; ";
    }
    return found;
  });
  EXPECT_EQ(problems, "");
  EXPECT_EQ(readTextFile(site->target / "share" / "version.txt"), "1.1.0\n");
  // The swapped-in tree is root's, as the installation was.
  struct stat status {};
  ASSERT_EQ(::stat((site->target / "tarvik").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  // One helper for the install, one for the relaunched application's question; both end well.
  EXPECT_EQ(starter->exitCodes(), (std::vector<int>{kExitSuccess, kExitSuccess}));
}

TEST_F(ProtectedRoadTest, ACancelledOrRefusedReservationLeavesTheOldTree) {
  struct Case {
    std::string deviation;
    std::string transactionId;
    std::vector<std::string> answerHas;
    int exitCode;
  };
  const std::vector<Case> cases{
      {"cancel", "1b4e28ba-2fa1-41d2-883f-0016d3cca427",
       {R"("resultCode":"rolledBack")", R"("verifiedOutcome":"oldTarget")", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
       kExitSuccess},
      // A ready token changed by one byte: no answer, and the reservation is cancelled.
      {"token", "2c5f39cb-3ab2-42e3-994a-1127e4ddb538", {"closed"}, kExitAccessDenied},
      // The caller ends while the helper waits for its command.
      {"vanish", "3d6a4adc-4bc3-43f4-a55b-2238f5eec649", {"vanished"}, kExitAccessDenied},
  };
  std::vector<int> expectedCodes;
  for (const Case& c : cases) {
    deviateWith(c.deviation);
    // The helper takes the application's stage over when it restages it, so each attempt
    // gets a new one.
    road_fs::create_directories(site->stage);
    site->writeStage();
    site->writeRequest(site->provenanceSha256, c.transactionId);
    std::error_code ignored;
    road_fs::remove(site->out / "install", ignored);
    const std::string answer = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
      enterRoadSession(home.base());
      site->runApplication();
      return site->answer("install");
    });
    for (const auto& part : c.answerHas) EXPECT_NE(answer.find(part), std::string::npos) << c.deviation << ": " << answer;
    expectedCodes.push_back(c.exitCode);
    EXPECT_EQ(starter->exitCodes(), expectedCodes) << c.deviation;
    EXPECT_EQ(readTextFile(site->target / "share" / "version.txt"), "1.0.0\n") << c.deviation;
    EXPECT_EQ(site->answer("launches"), "") << c.deviation;
    // Nothing of the transaction is left beside the installation.
    for (const auto& name : transactions::testing::namesIn(site->target.parent_path())) {
      EXPECT_EQ(name.find(c.transactionId), std::string::npos) << c.deviation << ": " << name;
    }
  }
}

// The protected helper is the authority on versions: a caller that skips the client's own
// check, or names a far older installed release, is refused all the same.
TEST_F(ProtectedRoadTest, TheHelperRefusesAnOlderOrTheSameRelease) {
  // Root's record of the installation, as the installer wrote it.
  road_json::JsonObject record;
  record["DisplayVersion"] = road_json::JsonValue::fromString("1.0.0");
  record["FerrowBuildNumber"] = road_json::JsonValue::fromString("41");
  record["FerrowPackageId"] = road_json::JsonValue::fromString("tarvik.desktop");
  record["InstallLocation"] = road_json::JsonValue::fromString(site->target.string());
  writeTextFile(siteBase / "installed" / "tarvik.json",
                road_json::serializeCanonicalJson(road_json::JsonValue::fromObject(record)));
  road_fs::permissions(siteBase / "installed" / "tarvik.json", road_fs::perms(0644));
  struct Case {
    std::string deviation;
    std::string version;
    std::int64_t build;
    std::string transactionId;
  };
  const std::vector<Case> cases{
      {"downgrade", "0.9.0", 40, "4e7b5bed-5cd4-4a05-b66c-3349f6ffd75a"},
      {"downgrade", "1.0.0", 41, "5f8c6cfe-6de5-4b16-877d-445a07a0e86b"},
      {"lie", "0.9.0", 40, "6a9d7d0f-7ef6-4c27-988e-556b18b1f97c"},
      {"lie", "1.0.0", 41, "7b0e8e1a-8f07-4d38-a99f-667c29c20a8d"},
  };
  std::vector<int> expectedCodes;
  for (const Case& c : cases) {
    deviateWith(c.deviation);
    road_fs::create_directories(site->stage);
    site->releaseVersion = c.version;
    site->releaseBuild = c.build;
    site->writeStage();
    site->writeRequest(site->provenanceSha256, c.transactionId);
    std::error_code ignored;
    road_fs::remove(site->out / "install", ignored);
    const std::string answer = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
      enterRoadSession(home.base());
      site->runApplication();
      return site->answer("install");
    });
    const std::string context = c.deviation + " " + c.version;
    // The helper itself answers with its reason; nothing is reserved.
    EXPECT_EQ(answer.rfind("refused {", 0), 0u) << context << ": " << answer;
    EXPECT_NE(answer.find(R"("reasonCode":"notNewer")"), std::string::npos) << context << ": " << answer;
    expectedCodes.push_back(kExitAccessDenied);
    EXPECT_EQ(starter->exitCodes(), expectedCodes) << context;
    EXPECT_EQ(readTextFile(site->target / "share" / "version.txt"), "1.0.0\n") << context;
    EXPECT_EQ(site->answer("launches"), "") << context;
  }
}

// ----- the client against scripted helpers ---------------------------------------------

/// How a scripted helper answers the client.
enum class ScriptedHelper { faithful, otherAcknowledgement, otherTransaction, endsWithoutAnswer, oversized, status };

std::string roadFrame(const std::string& message) {
  const auto n = static_cast<std::uint32_t>(message.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         message;
}

std::string roadReadFrame(int fd) {
  unsigned char head[4] = {};
  if (::recv(fd, head, 4, MSG_WAITALL) != 4) return "";
  std::string body((std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | head[3],
                   '\0');
  if (::recv(fd, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) return "";
  return body;
}

/// A child that connects to the client's socket as the helper would and follows `script`;
/// it exits 0 when everything the client sent was what a helper expects, 3 otherwise.
pid_t startScriptedHelper(const HelperLaunch& launch, ScriptedHelper script, const RoadSite& site) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const std::string& socketPath = launch.arguments.at(1);
  const std::string& nonce = launch.arguments.at(3);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (launch.arguments.at(0) != "--portable-pipe" || launch.arguments.at(2) != "--nonce" ||
      socketPath != (site.socketFolder() / ("ferrow-" + nonce)).string() ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::_exit(3);
  }
  const std::string first = roadReadFrame(fd);
  if (script == ScriptedHelper::status) {
    const road_json::JsonValue question = road_json::parseJson(first);
    if (question.at("operation").asString() != "queryTransaction" || question.at("requestNonce").asString() != nonce ||
        question.at("transactionId").asString() != kRoadTransaction) {
      ::_exit(3);
    }
    const std::string status = roadFrame(road_json::encodeTransactionStatusMessage(
        {.protocolVersion = 1, .transactionId = kRoadTransaction, .state = "manualActionRequired",
         .resultCode = "helperUnavailable", .journalSha256 = std::string(64, '0')}));
    ::send(fd, status.data(), status.size(), MSG_NOSIGNAL);
    ::_exit(0);
  }
  // The request is whole and names this site, this stage and the caller that sent it.
  road_json::NativeInstallRequestV1 request;
  try {
    request = road_json::decodeNativeInstallRequest(first);
  } catch (const std::exception&) {
    ::_exit(3);
  }
  if (request.requestNonce != nonce || request.transactionId != kRoadTransaction ||
      request.target.pathHint != site.target.string() || request.target.executableRelativePath != "tarvik" ||
      request.target.identityProofSha256 != sha256HexOf(kRoadMarker) || request.caller.processId != ::getppid() ||
      request.caller.executableSha256 != site.appSha256 || request.stage.provenanceSha256 != site.provenanceSha256 ||
      request.desiredIdentity.version != "1.1.0" || request.desiredIdentity.buildNumber != 42 ||
      request.currentIdentity.version != "1.0.0") {
    ::_exit(3);
  }
  if (script == ScriptedHelper::endsWithoutAnswer) ::_exit(5);
  if (script == ScriptedHelper::oversized) {
    // A header announcing one byte more than a frame may hold; the body never follows.
    const unsigned char head[4] = {0x00, 0x10, 0x00, 0x01};
    ::send(fd, head, 4, MSG_NOSIGNAL);
    ::_exit(0);
  }
  road_json::NativeInstallPreparedV1 prepared{.protocolVersion = 1,
                                              .transactionId = kRoadTransaction,
                                              .readyToken = makeSecureReadyToken(),
                                              .journalSha256 = std::string(64, 'a'),
                                              .helperEndpointIdentitySha256 = site.helperSha256,
                                              .expiresAtUnixMilliseconds = unixTimeMilliseconds() + 300'000};
  if (script == ScriptedHelper::otherTransaction) prepared.transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string preparedFrame = roadFrame(road_json::encodePreparedMessage(prepared));
  ::send(fd, preparedFrame.data(), preparedFrame.size(), MSG_NOSIGNAL);
  const std::string command = roadReadFrame(fd);
  if (script == ScriptedHelper::otherTransaction) ::_exit(command.empty() ? 0 : 3);
  try {
    const road_json::NativeInstallCommandV1 decoded = road_json::decodeNativeInstallCommand(command);
    if (decoded.operation != "commitAfterExit" || decoded.readyToken != prepared.readyToken ||
        decoded.journalSha256 != prepared.journalSha256 || decoded.transactionId != prepared.transactionId) {
      ::_exit(3);
    }
  } catch (const std::exception&) {
    ::_exit(3);
  }
  if (script == ScriptedHelper::otherAcknowledgement) prepared.readyToken[0] = prepared.readyToken[0] == 'A' ? 'B' : 'A';
  const std::string acknowledgement = roadFrame(road_json::encodePreparedMessage(prepared));
  ::send(fd, acknowledgement.data(), acknowledgement.size(), MSG_NOSIGNAL);
  ::_exit(0);
}

std::string clientRefusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const HelperClientError& error) {
    return error.code() + ": " + error.what();
  }
  return "";
}

TEST(InstallHelperClientRoad, TheClientTrustsOnlyItsOwnHelperAndAnExactAcknowledgement) {
  recovery::testing::ScratchStateHome home;
  RoadSite site(home.base(), true);
  site.writeRequest(site.provenanceSha256);
  road_fs::create_directories(site.socketFolder().parent_path());
  const InstallRequest request{.stagingPath = site.stage.string(),
                               .expectedPackageId = "tarvik.desktop",
                               .updateVersion = "1.1.0",
                               .updateBuildNumber = "42",
                               .platform = "linux",
                               .channel = "stable",
                               .expectedArtifactSha256 = site.artifactSha256,
                               .stageProvenanceSha256 = site.provenanceSha256,
                               .transactionId = kRoadTransaction};
  struct Case {
    ScriptedHelper script;
    bool anotherPeer;
    std::string refusal;
  };
  for (const Case& c : std::vector<Case>{
           {ScriptedHelper::faithful, false, ""},
           {ScriptedHelper::otherAcknowledgement, false,
            "helper-refused: The install helper did not acknowledge the commit."},
           {ScriptedHelper::otherTransaction, false,
            "helper-refused: The install helper's reservation is bound to another transaction or helper."},
           {ScriptedHelper::endsWithoutAnswer, false, "helper-refused: The install helper refused the request (exit 5)."},
           {ScriptedHelper::oversized, false, "helper-refused: The install helper sent a frame of 1048577 bytes."},
           // A process other than the one started connects first.
           {ScriptedHelper::faithful, true, "helper-refused: The peer on the helper's socket is not the started install helper."},
       }) {
    pid_t scripted = -1;
    recovery::testing::PausedProcess bystander;
    InstallHelperClientOptions options = site.clientOptions();
    options.startHelper = [&](const HelperLaunch& launch) {
      scripted = startScriptedHelper(launch, c.script, site);
      return c.anotherPeer ? static_cast<pid_t>(bystander.pid) : scripted;
    };
    EXPECT_EQ(clientRefusal([&] { InstallHelperClient::installUpdateBlocking(options, request); }), c.refusal)
        << static_cast<int>(c.script);
    int status = 0;
    ::waitpid(scripted, &status, 0);
    if (!c.anotherPeer && c.script != ScriptedHelper::endsWithoutAnswer) {
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "what the client sent, " << static_cast<int>(c.script);
    }
    // The socket is gone once the conversation is over.
    EXPECT_TRUE(road_fs::is_empty(site.socketFolder()));
  }

  // A question about a transaction the helper holds no record of.
  InstallHelperClientOptions options = site.clientOptions();
  pid_t scripted = -1;
  options.startHelper = [&](const HelperLaunch& launch) {
    return scripted = startScriptedHelper(launch, ScriptedHelper::status, site);
  };
  EXPECT_EQ(InstallHelperClient::resolveBlocking(options, kRoadTransaction),
            (TransactionStatus{kRoadTransaction, "expired", "succeeded"}));
  int status = 0;
  ::waitpid(scripted, &status, 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);

  // Nothing is started for a socket folder others may enter, nor for a helper that is
  // missing, unsigned or not the policy's.
  const std::string unavailable = "helper-unavailable";
  const std::string helperBytes = readTextFile(site.helperPath);
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { road_fs::permissions(site.socketFolder(), road_fs::perms(0755)); },
           [&] {
             road_fs::permissions(site.socketFolder(), road_fs::perms(0700));
             std::ofstream(site.helperPath, std::ios::app) << "x";
           },
           [&] {
             writeTextFile(site.helperPath, helperBytes);
             road_fs::remove(site.helperPath.string() + kSignatureSuffix);
           },
           [&] { road_fs::remove(site.helperPath); },
       }) {
    change();
    int starts = 0;
    options.startHelper = [&](const HelperLaunch&) { return ++starts, pid_t{-1}; };
    EXPECT_EQ(clientRefusal([&] { InstallHelperClient::installUpdateBlocking(options, request); })
                  .substr(0, unavailable.size()),
              unavailable);
    EXPECT_EQ(starts, 0);
  }
}

}  // namespace
}  // namespace ferrow::helper
