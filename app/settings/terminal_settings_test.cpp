#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_catalog.hpp"
#include "app/settings/terminal_shell_profile.hpp"

#include "app/settings/settings_test_support.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace tarvik {
namespace {

/// Whether `pid` is gone or only waits to be reaped.
bool terminalProbeChildEnded(int pid) {
  for (int i = 0; i < 400; ++i) {
    std::string stat;
    try {
      stat = platform::readFileBytes("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
      return true;
    }
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    ::usleep(5'000);
  }
  return false;
}

class TerminalSettingsTest : public settings_testing::PreferencesFileTest {
 protected:
  /// An executable script `name` in the test's own bin folder.
  std::string script(const std::string& name, const std::string& text) {
    const auto path = dir / "bin" / name;
    std::filesystem::create_directories(path.parent_path());
    platform::atomicReplace(path, "#!/bin/sh\n" + text + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  TerminalShellProfile load(const TerminalShellCatalog& catalog) {
    return run(TerminalShellProfile::load(TerminalSettingsStore(*prefs), catalog, launcher, clock));
  }

  platform::FakeClock clock{loop.context()};
  ToolchainProcessLauncher launcher{loop.executor(), {}};
};

TEST_F(TerminalSettingsTest, StoredValuesOutsideTheAcceptedOnesReadAsTheDefaults) {
  const TerminalSettingsStore store(*prefs);
  EXPECT_EQ(store.shellId(), "system");
  EXPECT_EQ(store.scrollbackLines(), 10000);
  const std::vector<std::pair<std::function<awaitable<void>()>, std::pair<std::string, std::int64_t>>> cases{
      {[&] { return prefs->setString(TerminalSettingsStore::kShellKey, "PWSH"); }, {"system", 10000}},
      {[&] { return prefs->setInt(TerminalSettingsStore::kShellKey, 1); }, {"system", 10000}},
      {[&] { return prefs->setString(TerminalSettingsStore::kShellKey, "fish"); }, {"fish", 10000}},
      {[&] { return prefs->setInt(TerminalSettingsStore::kScrollbackKey, 2000); }, {"fish", 10000}},
      {[&] { return prefs->setString(TerminalSettingsStore::kScrollbackKey, "20000"); }, {"fish", 10000}},
      {[&] { return prefs->setInt(TerminalSettingsStore::kScrollbackKey, 50000); }, {"fish", 50000}},
  };
  for (const auto& [write, want] : cases) {
    run(write());
    EXPECT_EQ(store.shellId(), want.first);
    EXPECT_EQ(store.scrollbackLines(), want.second);
  }
}

TEST_F(TerminalSettingsTest, AcceptedChoicesSurviveARestartAndOthersAreIgnored) {
  {
    const TerminalSettingsStore store(*prefs);
    run(store.setShellId("bash"));
    run(store.setScrollbackLines(20000));
    run(store.setShellId("tcsh"));
    run(store.setScrollbackLines(2000));
  }
  prefs = open();
  const TerminalSettingsStore store(*prefs);
  EXPECT_EQ(store.shellId(), "bash");
  EXPECT_EQ(store.scrollbackLines(), 20000);
}

TEST_F(TerminalSettingsTest, ARefusedWriteFailsAndTheSavedChoiceStays) {
  const TerminalSettingsStore store(*prefs);
  run(store.setShellId("zsh"));
  settings_testing::RefusedWrites refused;
  for (const auto& [write, message] : std::vector<std::pair<std::function<awaitable<void>()>, std::string_view>>{
           {[&] { return store.setShellId("bash"); }, TerminalSettingsStore::kShellNotSaved},
           {[&] { return store.setScrollbackLines(1000); }, TerminalSettingsStore::kScrollbackNotSaved}}) {
    try {
      run(write());
      ADD_FAILURE() << "the write was refused";
    } catch (const platform::StateError& e) {
      EXPECT_EQ(e.code(), message);
    }
  }
  EXPECT_EQ(store.shellId(), "zsh");
  EXPECT_EQ(store.scrollbackLines(), 10000);
}

TEST_F(TerminalSettingsTest, TheLinuxCatalogueOffersTheLoginShellAndTheShellsOnPath) {
  const std::set<std::string> files{"/opt/z/bin/zsh", "/usr/bin/bash", "/bin/bash"};
  const TerminalShellCatalog catalog(DesktopPlatform::linuxDesktop,
                                     {{"PATH", "::/opt/z/bin:/usr/bin/:/bin"}, {"SHELL", "/usr/bin/zsh"}},
                                     [&](const std::string& path) { return files.contains(path); });
  const std::vector<TerminalShellOption> want{
      {"system", "zsh (로그인 셸)", PosixLoginShell{"/usr/bin/zsh"}, true},
      {"zsh", "zsh", PosixLoginShell{"/opt/z/bin/zsh"}, true},
      {"bash", "bash", PosixLoginShell{"/usr/bin/bash"}, true},
      {"fish", "fish", PosixLoginShell{"fish"}, false},
  };
  EXPECT_EQ(catalog.options(), want);
  const auto entries = terminalShellPickerEntries(catalog.options());
  EXPECT_EQ(entries[2], (TerminalShellPickerEntry{"bash", "bash", true}));
  EXPECT_EQ(entries[3], (TerminalShellPickerEntry{"fish", "fish (설치 안됨)", false}));
  // Without SHELL the password entry's shell is the login shell.
  const TerminalShellCatalog fromPasswd(
      DesktopPlatform::linuxDesktop, {}, [](const std::string&) { return false; }, "/bin/bash");
  EXPECT_EQ(fromPasswd.options().front().label, "bash (로그인 셸)");
}

TEST_F(TerminalSettingsTest, TheWindowsCatalogueSearchesPathAndSystemRoot) {
  const std::set<std::string> files{"C:\\Tools\\cmd.exe",
                                    "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"};
  const TerminalShellCatalog catalog(DesktopPlatform::windows,
                                     {{"Path", "  ;  C:\\Tools  ;C:\\Other"}, {"SYSTEMROOT", "C:\\Windows"}},
                                     [&](const std::string& path) { return files.contains(path); });
  const std::vector<TerminalShellOption> want{
      {"system", "powershell (로그인 셸)",
       PowerShellLoginShell{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"}, true},
      {"pwsh", "pwsh", PowerShellLoginShell{"pwsh.exe"}, false},
      {"powershell", "powershell",
       PowerShellLoginShell{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"}, true},
      {"cmd", "cmd", CommandPromptShell{"C:\\Tools\\cmd.exe"}, true},
  };
  EXPECT_EQ(catalog.options(), want);
}

TEST_F(TerminalSettingsTest, RealShellsGiveTheirPath) {
  for (const std::string shell : {"/bin/bash", "/bin/sh"}) {
    const auto path = run(probeTerminalShellPath(launcher, PosixLoginShell{shell}, clock));
    ASSERT_TRUE(path) << shell;
    EXPECT_NE(path->find("/bin"), std::string::npos) << *path;
  }
  run(TerminalSettingsStore(*prefs).setShellId("bash"));
  const auto catalog = TerminalShellCatalog::host();
  const auto profile = load(catalog);
  EXPECT_EQ(profile.shellId, "bash");
  EXPECT_FALSE(profile.error);
  ASSERT_EQ(profile.environment.size(), 1u);
  EXPECT_EQ(profile.environment[0].first, "PATH");
}

TEST_F(TerminalSettingsTest, AMissingShellIsOfferedDisabledAndGivesTheError) {
  const auto catalog = TerminalShellCatalog::host();
  for (const std::string id : {"zsh", "fish"}) {
    const auto options = catalog.options();
    const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == id; });
    ASSERT_NE(option, options.end());
    if (option->available) GTEST_SKIP() << id << " is installed here";
    const auto entries = terminalShellPickerEntries(options);
    EXPECT_EQ(entries[option - options.begin()], (TerminalShellPickerEntry{id, id + " (설치 안됨)", false}));
    run(TerminalSettingsStore(*prefs).setShellId(id));
    const auto profile = load(catalog);
    EXPECT_EQ(profile.error, std::string(TerminalShellProfile::kError));
    EXPECT_EQ(profile.shell, option->shell);
    EXPECT_TRUE(profile.environment.empty());
  }
  // Windows shells have no option here: the login shell stands in.
  run(TerminalSettingsStore(*prefs).setShellId("cmd"));
  const auto profile = load(catalog);
  EXPECT_EQ(profile.error, std::string(TerminalShellProfile::kError));
  EXPECT_EQ(profile.shell, catalog.options().front().shell);
  run(TerminalSettingsStore(*prefs).setShellId("system"));
  EXPECT_EQ(load(catalog), (TerminalShellProfile{"system", catalog.options().front().shell, {}, std::nullopt}));
}

TEST_F(TerminalSettingsTest, AProbeFailsOnLongOutputAFailingExitOrNoMarkers) {
  struct Case {
    std::string name;
    std::string text;
    bool succeeds;
  };
  const std::vector<Case> cases{
      // Within the limit of 65,536 characters up to the end of the line with the markers.
      {"within", "head -c 65000 /dev/zero | tr '\\0' x; exec /bin/bash \"$@\"", true},
      {"long", "head -c 70000 /dev/zero | tr '\\0' x; exec /bin/bash \"$@\"", false},
      {"exits", "/bin/bash \"$@\"; exit 3", false},
      {"silent", "exit 0", false},
      {"empty", "printf '__TARVIK_TERMINAL_PATH_BEGIN____TARVIK_TERMINAL_PATH_END__'", false},
  };
  for (const auto& c : cases) {
    const auto executable = script(c.name, c.text);
    const auto path = run(probeTerminalShellPath(launcher, PosixLoginShell{executable}, clock));
    EXPECT_EQ(path.has_value(), c.succeeds) << c.name;
  }
}

TEST_F(TerminalSettingsTest, AShellRunningPastTheTimeOutGivesTheErrorAndIsKilled) {
  const auto pidFile = dir / "pid";
  const auto executable = script("slow", "echo $$ > " + pidFile.string() + "; /bin/bash \"$@\"; exec sleep 60");
  std::optional<std::optional<std::string>> result;
  loop.spawn([](ProcessLauncher& launcher, platform::Clock& clock, std::string executable,
                std::optional<std::optional<std::string>>& out) -> awaitable<void> {
    LoginShell shell = PosixLoginShell{executable};
    out = co_await probeTerminalShellPath(launcher, std::move(shell), clock);
  }(launcher, clock, executable, result));
  // Let the shell start and print its PATH before time runs out. The redirection creates
  // the file before echo writes to it (in one write), so wait for the content, not the name.
  const auto pidWritten = [&] {
    std::error_code error;
    return std::filesystem::file_size(pidFile, error) > 0 && !error;
  };
  for (int i = 0; i < 1000 && !pidWritten(); ++i) {
    loop.poll();
    ::usleep(5'000);
  }
  ASSERT_TRUE(pidWritten());
  ASSERT_EQ(clock.pendingTimers(), 1u);
  clock.advance(TerminalShellProfile::kProbeTimeout - std::chrono::milliseconds(1));
  EXPECT_FALSE(result);
  clock.advance(std::chrono::milliseconds(1));
  while (!result) loop.context().run_one();
  EXPECT_EQ(*result, std::nullopt);
  const auto pid = std::stoi(platform::readFileBytes(pidFile));
  EXPECT_TRUE(terminalProbeChildEnded(pid));
}

}  // namespace
}  // namespace tarvik
