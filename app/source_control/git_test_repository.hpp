#pragma once

// Test support: real git repositories in a private temporary folder, with git isolated
// from the user's and the system's configuration.

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::source_control_test {

namespace fs = std::filesystem;

/// Records every request and passes it on.
class RecordingLauncher final : public ProcessLauncher {
 public:
  explicit RecordingLauncher(ProcessLauncher& inner) : inner_(inner) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    requests.push_back(request);
    return inner_.run(std::move(request));
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    requests.push_back(request);
    return inner_.start(std::move(request));
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return inner_.startPty(std::move(request));
  }
  /// How many git commands named `subcommand` (the first argument after the options).
  int count(const std::string& subcommand) const {
    int n = 0;
    for (const auto& r : requests) {
      for (std::size_t i = 0; i < r.arguments.size(); ++i) {
        if (r.arguments[i] == "-c") {
          ++i;
          continue;
        }
        if (r.arguments[i].starts_with("--")) continue;
        if (r.arguments[i] == subcommand) ++n;
        break;
      }
    }
    return n;
  }
  std::vector<ProcessLaunchRequest> requests;

 private:
  ProcessLauncher& inner_;
};

class GitRepositoryTest : public testing::TempWorkspace {
 protected:
  static constexpr const char* kDate = "2026-01-01T00:00:00Z";

  void SetUp() override {
    TempWorkspace::SetUp();
    home = base / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(base / "bin");
    // The launcher passes only allow-listed variables, so the child's own view of the
    // system configuration is switched off by a wrapper in front of git on its PATH.
    const auto wrapper = base / "bin" / "git";
    // Fixed dates make every commit's object name the same from run to run.
    std::ofstream(wrapper) << "#!/bin/sh\nGIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_DATE='" << kDate << "' GIT_COMMITTER_DATE='"
                           << kDate << "' exec " << realGit() << " \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    realLauncher = launcherOn(loop);
    launcher = std::make_unique<RecordingLauncher>(*realLauncher);
    clock = std::make_unique<platform::SystemClock>(loop.context());
  }

  /// A launcher of children that see only the test's home and the git wrapper.
  std::unique_ptr<ToolchainProcessLauncher> launcherOn(platform::EventLoop& on) const {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (base / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()}};
    return std::make_unique<ToolchainProcessLauncher>(on.executor(), options);
  }

  static std::string realGit() {
    for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/bin/git"}) {
      if (fs::exists(candidate)) return candidate;
    }
    return "git";
  }

  /// Runs a shell command in `where` (the project by default) with git isolated; its
  /// standard output.
  std::string sh(const std::string& command, const fs::path& where = {}) const {
    const fs::path dir = where.empty() ? root : where;
    const std::string full = "cd '" + dir.string() + "' && HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
                             (home / ".config").string() + "' GIT_CONFIG_NOSYSTEM=1 GIT_TERMINAL_PROMPT=0 " +
                             "GIT_AUTHOR_DATE='" + kDate + "' GIT_COMMITTER_DATE='" + kDate + "' " +
                             "LC_ALL=C " + command + " 2>&1";
    std::string out;
    std::FILE* pipe = ::popen(full.c_str(), "r");
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
  }
  /// git with a test identity for the test's own set-up commands.
  std::string git(const std::string& arguments, const fs::path& where = {}) const {
    return sh("git -c user.name=Setup -c user.email=setup@example.com -c commit.gpgsign=false " + arguments, where);
  }
  std::string trimmedGit(const std::string& arguments, const fs::path& where = {}) const {
    auto out = git(arguments, where);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  /// A repository with no commit, and an identity for the service's commits.
  void initRepository(const fs::path& where = {}) const {
    git("init -q -b main", where);
    git("config user.name Tester", where);
    git("config user.email tester@example.com", where);
    git("config commit.gpgsign false", where);
  }
  void commitAll(const std::string& message) const { git("add -A && git -c user.name=S -c user.email=s@e commit -qm '" + message + "'"); }
  /// A bare repository beside the project, set as `origin` with main tracking it.
  fs::path addBareRemote(const std::string& name = "remote.git") const {
    const auto bare = base / name;
    git("init -q --bare -b main '" + bare.string() + "'", base);
    git("remote add origin '" + bare.string() + "'");
    return bare;
  }

  fs::path home;
  std::unique_ptr<ToolchainProcessLauncher> realLauncher;
  std::unique_ptr<RecordingLauncher> launcher;
  std::unique_ptr<platform::SystemClock> clock;
};

}  // namespace tarvik::source_control_test
