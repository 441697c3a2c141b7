#include "app/projects/git_clone.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

TEST(RepositoryName, Table) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> table{
      {"git@host:owner/repo.git", "repo"},
      {"ssh://git@host/owner/repo.git", "repo"},
      {"https://host/owner/repo/", "repo"},
      {"  https://github.com/acme/shop  ", "shop"},
      {"HTTPS://host/a/b.git", "b"},
      {"deploy-bot@git.example.com:team/app", "app"},
      {"http://host/owner/repo", std::nullopt},
      {"git://host/owner/repo", std::nullopt},
      {"file:///srv/repo.git", std::nullopt},
      {"/srv/repo.git", std::nullopt},
      {"https://host/", std::nullopt},
      {"https://host/owner/re po", std::nullopt},
      {"https://host/owner/re\u3000po", std::nullopt},
      {"https://host/owner/.git", std::nullopt},
      {"https://host/owner/..", std::nullopt},
      {"", std::nullopt},
      // git would read these as options ("-u" names a program to run).
      {"-uecho@host:owner/repo", std::nullopt},
      {"--upload-pack=touch@x:y/z", std::nullopt},
  };
  for (const auto& [text, name] : table) {
    EXPECT_EQ(repositoryNameOf(text), name) << text;
    EXPECT_EQ(isCloneableRepositoryUrl(text), name.has_value()) << text;
  }
}

TEST(GitCloneProgressLine, Table) {
  struct Case {
    const char* line;
    std::optional<GitCloneProgress> progress;
    std::string label;
    std::optional<double> overall;
  };
  const std::vector<Case> table{
      {"remote: Counting objects: 100% (10/10), done.", GitCloneProgress{"Counting objects", 100, 10, 10},
       "원격 준비 중 100%", std::nullopt},
      {"Receiving objects:  45% (450/1000)", GitCloneProgress{"Receiving objects", 45, 450, 1000}, "받는 중 45%", 0.36},
      {"Receiving objects:  45% (1,234/1,234,567), 1.2 MiB | 3 MiB/s",
       GitCloneProgress{"Receiving objects", 45, 1234, 1234567}, "받는 중 45%", 0.36},
      {"Resolving deltas: 100% (3/3), done.", GitCloneProgress{"Resolving deltas", 100, 3, 3}, "정리 중 100%", 0.95},
      {"Updating files:  50% (1/2)", GitCloneProgress{"Updating files", 50, 1, 2}, "파일 쓰는 중 50%", 0.975},
      {"Unpacking objects:   7%", GitCloneProgress{"Unpacking objects", 7, std::nullopt, std::nullopt},
       "Unpacking objects 7%", std::nullopt},
      // Counts that cannot be right keep the percentage and drop the counts.
      {"Receiving objects:  10% (5/0)", GitCloneProgress{"Receiving objects", 10, std::nullopt, std::nullopt},
       "받는 중 10%", 0.08},
      {"Receiving objects:  10% (6/5)", GitCloneProgress{"Receiving objects", 10, std::nullopt, std::nullopt},
       "받는 중 10%", 0.08},
      {"Receiving objects: 101% (1/1)", std::nullopt, "", std::nullopt},
      {"Receiving objects: 1000%", std::nullopt, "", std::nullopt},
      {"Receiving objects:45%", std::nullopt, "", std::nullopt},
      {"Cloning into 'repo'...", std::nullopt, "", std::nullopt},
      {"fatal: repository not found", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.line);
    const auto parsed = GitCloneProgress::parse(c.line);
    EXPECT_EQ(parsed, c.progress);
    if (!parsed) continue;
    EXPECT_EQ(parsed->label(), c.label);
    ASSERT_EQ(parsed->overall().has_value(), c.overall.has_value());
    if (c.overall) {
      EXPECT_NEAR(*parsed->overall(), *c.overall, 1e-9);
    }
  }
  EXPECT_EQ(GitCloneProgress::parse("Receiving objects:  45% (450/1000)")->toString(),
            "GitCloneProgress(Receiving objects 45%)");
  for (auto [value, text] : {std::pair<std::int64_t, const char*>{0, "0"}, {999, "999"}, {1000, "1,000"},
                             {1234567, "1,234,567"}, {-1234, "-1,234"}}) {
    EXPECT_EQ(groupThousands(value), text);
  }
}

class GitCloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");
    dir = fs::temp_directory_path() / ("tarvik-clone-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::unique_ptr<ToolchainProcessLauncher> launcherWith(const std::string& path) {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", path}, {"HOME", dir.string()}};
    return std::make_unique<ToolchainProcessLauncher>(loop.executor(), options);
  }
  void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  /// A bare repository with a few commits, at dir/origin.git.
  std::string makeOrigin() {
    const auto work = (dir / "work").string();
    sh("git init -q " + work + " && cd " + work + " && for i in 1 2 3; do echo $i > f$i; git add f$i; " +
       "git -c user.name=t -c user.email=t@t commit -q -m c$i; done && git clone -q --bare " + work + " " +
       (dir / "origin.git").string());
    return "file://" + (dir / "origin.git").string();
  }

  platform::EventLoop loop;
  fs::path dir;
};

TEST_F(GitCloneTest, OccupiedDestinations) {
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "full");
  std::ofstream(dir / "full" / "a") << "x";
  std::ofstream(dir / "file") << "x";
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (auto [name, occupied] : {std::pair{"missing", false}, {"empty", false}, {"full", true}, {"file", true},
                                {"dangling", true}}) {
    EXPECT_EQ(isOccupiedCloneDestination((dir / name).string()), occupied) << name;
  }
}

TEST_F(GitCloneTest, ClonesWithRealGitReportingItsProgress) {
  const auto origin = makeOrigin();
  auto launcher = launcherWith("/usr/bin:/bin");
  GitClone clone(*launcher);
  std::vector<GitCloneProgress> seen;
  int started = 0;
  const auto result = loop.runUntilComplete(clone.run(
      (dir / "copy").string(), [&](const GitCloneProgress& p) { seen.push_back(p); },
      [&](LaunchedProcess&) { ++started; }, origin));
  EXPECT_EQ(result, GitCloneResult(GitCloneSucceeded{}));
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(fs::exists(dir / "copy" / "f3"));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& p) {
    return p.phase == "Receiving objects" && p.percentage == 100 && p.total;
  }));

  // Into an occupied folder git refuses; its last error line is kept.
  const auto refused = loop.runUntilComplete(clone.run((dir / "copy").string(), {}, {}, origin));
  ASSERT_TRUE(std::holds_alternative<GitCloneFailed>(refused));
  EXPECT_EQ(std::get<GitCloneFailed>(refused).exitCode, 128);
  EXPECT_NE(std::get<GitCloneFailed>(refused).lastLine.value_or("").find("already exists"), std::string::npos);
}

TEST_F(GitCloneTest, ClonesOverHttpsFromADumbServer) {
  makeOrigin();
  sh("cd " + (dir / "origin.git").string() + " && git update-server-info");
  platform::LocalCertificateAuthority authority("Tarvik Clone Test Authority");
  std::ofstream(dir / "ca.pem") << authority.certificatePem();
  // git trusts the test authority through the throwaway home's configuration.
  std::ofstream(dir / ".gitconfig") << "[http]\n\tsslCAInfo = " << (dir / "ca.pem").string() << "\n";
  platform::LoopbackHttpServer server(loop.executor(),
                                      platform::LoopbackHttpServerOptions{.tls = authority.issueLoopbackIdentity()});
  server.bind(0);
  const auto root = dir;
  server.start([root](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
    platform::HttpServerResponse response;
    const auto path = request.path();
    const auto file = root / path.substr(1);
    if (path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
      response.status = 404;
      co_return response;
    }
    std::ifstream in(file, std::ios::binary);
    response.body = platform::SecretString(std::string(std::istreambuf_iterator<char>(in), {}));
    co_return response;
  });
  const auto url = "https://localhost:" + std::to_string(server.port()) + "/origin.git";
  ASSERT_EQ(repositoryNameOf(url), "origin");
  auto launcher = launcherWith("/usr/bin:/bin");
  GitClone clone(*launcher);
  const auto result = loop.runUntilComplete(clone.run((dir / "copy").string(), {}, {}, url));
  const auto* failed = std::get_if<GitCloneFailed>(&result);
  EXPECT_EQ(result, GitCloneResult(GitCloneSucceeded{})) << (failed ? failed->lastLine.value_or("") : "");
  EXPECT_TRUE(fs::exists(dir / "copy" / "f3"));
  server.close();
  loop.runUntilComplete(server.drained());
}

TEST_F(GitCloneTest, ALeadingDashReachesGitAsAnAddressNotAnOption) {
  // Read as an option, this address would make git run "touch" and clone the destination.
  const auto origin = makeOrigin();
  auto launcher = launcherWith("/usr/bin:/bin");
  GitClone clone(*launcher);
  const auto marker = dir / "ran";
  const auto cwd = fs::current_path();
  fs::current_path(dir);
  const auto result =
      loop.runUntilComplete(clone.run(origin, {}, {}, "--upload-pack=touch " + marker.string() + ";:"));
  fs::current_path(cwd);
  EXPECT_TRUE(std::holds_alternative<GitCloneFailed>(result));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(GitCloneTest, SplitsCarriageReturnsAndKillsOnRequest) {
  // A stand-in git that redraws one progress line, then waits.
  std::ofstream(dir / "bin" / "git") << "#!/bin/sh\n"
                                        "echo $$ > \"$HOME/pid\"\n"
                                        "printf 'Receiving objects:  10%% (1/10)\\rReceiving objects:  20%% (2/10)"
                                        "\\r\\nRemote \\377 note\\n' >&2\n"
                                        "exec sleep 600\n";
  fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
  auto launcher = launcherWith((dir / "bin").string() + ":/usr/bin:/bin");
  GitClone clone(*launcher);
  std::vector<int> percentages;
  LaunchedProcess* running = nullptr;
  auto result = platform::SharedResult<GitCloneResult>::start(
      loop.executor(), clone.run((dir / "copy").string(), [&](const GitCloneProgress& p) { percentages.push_back(p.percentage); },
                                 [&](LaunchedProcess& process) { running = &process; }, "https://host/o/r"));
  while (percentages.size() < 2 || !fs::exists(dir / "pid")) loop.poll();
  ASSERT_NE(running, nullptr);
  const int pid = running->pid();
  EXPECT_TRUE(running->kill());
  while (!result.isReady()) loop.poll();
  const auto ended = loop.runUntilComplete(result.get());
  ASSERT_TRUE(std::holds_alternative<GitCloneFailed>(ended));
  EXPECT_EQ(std::get<GitCloneFailed>(ended).lastLine, "Remote \uFFFD note");
  EXPECT_EQ(percentages, (std::vector<int>{10, 20}));
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(GitCloneTest, AMissingGitIsALaunchFailure) {
  auto launcher = launcherWith((dir / "nowhere").string());
  GitClone clone(*launcher);
  const auto result = loop.runUntilComplete(clone.run((dir / "copy").string(), {}, {}, "https://host/o/r"));
  ASSERT_TRUE(std::holds_alternative<GitCloneLaunchFailed>(result));
  EXPECT_NE(std::get<GitCloneLaunchFailed>(result).error.find("git"), std::string::npos);
}

}  // namespace
}  // namespace tarvik
