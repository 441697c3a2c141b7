#include "app/projects/project_deployment_journal.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string kJournalSha(40, 'a');
const std::string kJournalDigest = "sha256:" + std::string(64, 'c');

DeploymentIntent intentOf(std::string id, DeploymentEnvironment environment = DeploymentEnvironment::staging,
                          std::string note = "") {
  id.resize(24, '_');
  return DeploymentIntent(DeploymentIntentFields{
      .requestId = id,
      .connection = DeploymentConnection("acme/shop", "deploy.yml", "main"),
      .environment = environment,
      .sourceSha = kJournalSha,
      .workflowSha = kJournalSha,
      .createdAt = parseIsoDateTime("2025-04-01T00:00:00Z"),
      .operation = DeploymentOperation::deploy,
      .sourceArtifactDigest = {},
      .expectedActiveSha = {},
      .expectedActiveDigest = {},
      .note = std::move(note),
  });
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    dir = fs::temp_directory_path() / ("tarvik-journal-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  bool refused(awaitable<void> task) {
    try {
      run(std::move(task));
    } catch (const DeploymentFailure& failure) {
      EXPECT_EQ(failure.kind(), DeploymentFailureKind::journal);
      return true;
    }
    return false;
  }
  std::string fileText() const {
    std::ifstream in(dir / ".tarvik/editor/deployment-journal.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::file_time_type writtenAt() const { return fs::last_write_time(dir / ".tarvik/editor/deployment-journal.json"); }
  DeploymentObservation proven(const DeploymentIntent& intent, std::int64_t runId, DateTime at) {
    DeploymentObservation o{
        .intent = intent,
        .run = {runId, 1, "completed", "success", "kim", at, "https://github.com/acme/shop/actions/runs/1"},
        .phases = {},
        .receipt = DeploymentReceipt{kJournalDigest, kJournalSha, kJournalDigest, true, false},
        .release = DeploymentReleaseObservation{"acme/shop", intent.environment(), intent.requestId(), kJournalSha, kJournalDigest,
                                                true, at, "https://shop.example.com"},
        .observedAt = at,
    };
    for (auto phase : {DeploymentPhase::build, DeploymentPhase::check, DeploymentPhase::upload,
                       DeploymentPhase::switchTraffic, DeploymentPhase::health}) {
      o.phases[phase] = {phase, "completed", "success", std::nullopt, std::nullopt};
    }
    return o;
  }

  platform::EventLoop loop;
  fs::path dir;
  DateTime now = parseIsoDateTime("2025-04-01T10:00:00Z");
};

class JournalAt : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    j = std::make_unique<ProjectDeploymentJournal>(dir, [this] { return now; });
  }
  std::unique_ptr<ProjectDeploymentJournal> j;
};

TEST_F(JournalAt, LifecycleOfOneRequest) {
  EXPECT_TRUE(run(j->pending()).empty());
  EXPECT_FALSE(fs::exists(dir / ".tarvik"));

  const auto staging = intentOf("stage");
  run(j->begin(staging));
  run(j->begin(intentOf("prod", DeploymentEnvironment::production)));
  EXPECT_TRUE(refused(j->begin(intentOf("prod2", DeploymentEnvironment::production))));
  EXPECT_TRUE(refused(j->begin(staging)));
  auto open = run(j->pending());
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].intent, staging);
  EXPECT_EQ(open[0].runId, std::nullopt);

  EXPECT_TRUE(refused(j->attachRun(intentOf("stage", DeploymentEnvironment::staging, "changed"), 5)));
  run(j->attachRun(staging, 5));
  run(j->attachRun(staging, 5));
  EXPECT_TRUE(refused(j->attachRun(staging, 6)));
  EXPECT_TRUE(refused(j->reject(staging)));

  auto late = proven(staging, 5, now);
  late.observedAt.instant -= std::chrono::seconds(31);
  late.release->observedAt = late.observedAt;
  EXPECT_TRUE(refused(j->acknowledge(late)));
  auto waiting = proven(staging, 5, now);
  waiting.receipt.reset();
  EXPECT_TRUE(refused(j->acknowledge(waiting)));
  EXPECT_TRUE(refused(j->acknowledge(proven(staging, 6, now))));
  run(j->acknowledge(proven(staging, 5, now)));
  EXPECT_EQ(run(j->pending()).size(), 1u);
  EXPECT_NE(fileText().find(R"("state":"verified","runId":5)"), std::string::npos);
}

TEST_F(JournalAt, RejectTwiceWritesOnce) {
  const auto intent = intentOf("once");
  run(j->begin(intent));
  run(j->reject(intent));
  const auto text = fileText();
  const auto at = writtenAt();
  run(j->reject(intent));
  EXPECT_EQ(fileText(), text);
  EXPECT_EQ(writtenAt(), at);
  EXPECT_TRUE(refused(j->begin(intent)));
}

TEST_F(JournalAt, AFullJournalEvictsTheOldestClosedEntry) {
  Json requests = Json::array();
  for (int i = 0; i < 100; ++i) {
    const auto intent = intentOf("old" + std::to_string(i));
    requests.push_back(Json{{"intent", intent.toJson()}, {"state", i == 0 ? "accepted" : "rejected"},
                            {"runId", i == 0 ? Json(9) : Json(nullptr)}});
  }
  fs::create_directories(dir / ".tarvik/editor");
  std::ofstream(dir / ".tarvik/editor/deployment-journal.json") << Json{{"schema", 1}, {"requests", requests}}.dump();
  run(j->begin(intentOf("new", DeploymentEnvironment::production)));
  const auto document = Json::parse(fileText());
  ASSERT_EQ(document["requests"].size(), 100u);
  EXPECT_EQ(document["requests"][0]["state"], "accepted");
  EXPECT_EQ(document["requests"][1]["intent"]["requestId"], intentOf("old2").requestId());
}

TEST_F(JournalAt, ABrokenJournalBlocksEverything) {
  const auto intent = intentOf("broken");
  fs::create_directories(dir / ".tarvik/editor");
  const std::string text =
      Json{{"schema", 1}, {"requests", {{{"intent", intent.toJson()}, {"state", "pending"}, {"runId", 3}}}}}.dump();
  std::ofstream(dir / ".tarvik/editor/deployment-journal.json") << text;
  EXPECT_TRUE(refused(j->begin(intentOf("other", DeploymentEnvironment::production))));
  EXPECT_TRUE(refused([&]() -> awaitable<void> { co_await j->pending(); }()));
  EXPECT_EQ(fileText(), text);
}

TEST_F(JournalTest, LinksInPlaceOfFoldersOrFilesAreRefused) {
  const auto elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere / "editor");
  for (std::string link : {".tarvik", ".tarvik/editor", ".tarvik/editor/deployment-journal.json",
                                  ".tarvik/editor/deployment-journal.lock"}) {
    const auto project = dir / ("p" + std::to_string(std::hash<std::string>{}(link) % 1000));
    fs::create_directories(project);
    const auto at = project / link;
    fs::create_directories(at.parent_path());
    fs::create_symlink(elsewhere, at);
    ProjectDeploymentJournal linked(project);
    EXPECT_TRUE(refused(linked.begin(intentOf("linked")))) << link;
    EXPECT_TRUE(fs::is_empty(elsewhere / "editor")) << link;
  }
}

TEST_F(JournalAt, ALockHeldByAnotherProcessTimesOutWithNothingWritten) {
  run(j->begin(intentOf("first")));
  const auto text = fileText();
  const auto lock = dir / ".tarvik/editor/deployment-journal.lock";
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::setpgid(0, 0);  // so that the lock holder and its sleep end together
    ::execl("/usr/bin/flock", "flock", "-x", lock.c_str(), "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the other process holds the lock.
  for (int i = 0; i < 200; ++i) {
    const int fd = ::open(lock.c_str(), O_WRONLY | O_APPEND);
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    if (held) break;
    ::usleep(10000);
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(run(j->begin(intentOf("second", DeploymentEnvironment::production))), DeploymentJournalLockTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
  EXPECT_EQ(fileText(), text);
  ::kill(-holder, SIGTERM);
  ::kill(holder, SIGTERM);
  ::waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace tarvik
