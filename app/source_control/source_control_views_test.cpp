#include "app/source_control/change_badges.hpp"
#include "app/source_control/git_test_repository.hpp"
#include "app/source_control/git_unavailable_notice.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_write_messages.hpp"
#include "app/source_control/source_control_panel.hpp"
#include "app/source_control/tarvik_git_write_notice.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::WidgetRef;
using engine::WidgetTester;
namespace find = engine::find;
namespace fs = std::filesystem;

engine::Key key(const std::string& text) { return engine::ValueKey(text); }

struct Look {
  const char* name;
  kit::ThemeData theme;
  CoreThemeMode mode;
};

std::vector<Look> looks() {
  return {{"dark", views::TarvikTheme::dark(), CoreThemeMode::dark},
          {"light", kit::ThemeData::fromCore(CoreThemePresets::light()), CoreThemeMode::light}};
}

/// `home` in an application root of the look, on its surface colour.
WidgetRef app(WidgetRef home, const Look& look) {
  return kit::KuvoApp({.home = engine::Builder({.builder = [home](engine::BuildContext& context) -> WidgetRef {
                         return engine::ColoredBox(
                             {.color = kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().surface()),
                              .child = home});
                       }}),
                       .theme = look.theme,
                       .darkTheme = look.theme,
                       .themeMode = look.mode});
}

void expectGolden(WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

bool enabled(WidgetTester& t, const std::string& k) {
  const auto& element = t.element(find::byKey(key(k)));
  if (const auto* button = dynamic_cast<const kit::Button*>(&element.widget())) return button->enabled();
  return static_cast<bool>(dynamic_cast<const views::TarvikButton&>(element.widget()).props.onPressed);
}

/// The text in the commit message field.
std::string messageText(WidgetTester& t) {
  return t.widget<engine::EditableText>(find::byType<engine::EditableText>()).props.controller->text();
}

GitStatusChanges changes(std::vector<GitChangeEntry> entries) { return GitStatusChanges{std::move(entries)}; }

TEST(ChangeBadges, StatusesAndTheFoldersThatHoldChanges) {
  const auto [statuses, folders] = changeBadgesOf(changes({{"a/b/c.txt", GitChangeKind::modified},
                                                           {"a/d.txt", GitChangeKind::untracked},
                                                           {"top.txt", GitChangeKind::added},
                                                           {"a/d.txt", GitChangeKind::deleted}}));
  EXPECT_EQ(folders, (std::set<std::string>{"a/b", "a"}));
  EXPECT_EQ(statuses, (std::map<std::string, TarvikChangeStatus>{{"a/b/c.txt", TarvikChangeStatus::modified},
                                                                 {"a/d.txt", TarvikChangeStatus::deleted},
                                                                 {"top.txt", TarvikChangeStatus::added}}));
  for (const GitStatus& none : {GitStatus(GitStatusNotRepository{}), GitStatus(GitStatusUnavailable{"x"}),
                                GitStatus(changes({}))}) {
    const auto [s, f] = changeBadgesOf(none);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(f.empty());
  }
  EXPECT_EQ(labelOf(TarvikChangeStatus::untracked), "추적 안 함");
  EXPECT_EQ(labelOf(TarvikChangeStatus::none), std::nullopt);
}

TEST(ChangeBadges, AFolderWithChangesGetsADotAndAnUnchangedRowNothing) {
  WidgetTester t({200, 60});
  t.pumpWidget(app(engine::Row({.children = {TarvikChangeStatusBadge({.key = key("plain")}),
                                             TarvikChangeStatusBadge({.key = key("folder"), .containsChanges = true}),
                                             TarvikChangeStatusBadge({.key = key("file"),
                                                                      .status = TarvikChangeStatus::conflicted})}}),
                   looks().front()));
  t.pump();
  EXPECT_EQ(t.getSize(find::byKey(key("plain"))), (engine::Size{0, 0}));
  EXPECT_TRUE(t.exists(find::text("•")));
  EXPECT_TRUE(t.exists(find::text("!")));
  EXPECT_GT(t.getSize(find::byKey(key("folder"))).width, 0);
}

/// Every body state of the panel side by side, with a selected row, names shared by two
/// folders, a deleted file, an untracked folder and a conflict.
TEST(SourceControlPanelLook, EveryBodyState) {
  views::registerTarvikIcons();
  const GitStatus list = changes({{"lib/a.txt", GitChangeKind::modified},
                                  {"docs/a.txt", GitChangeKind::added},
                                  {"README.md", GitChangeKind::modified},
                                  {"old.txt", GitChangeKind::deleted},
                                  {"assets", GitChangeKind::untracked, true},
                                  {"merge.txt", GitChangeKind::conflicted}});
  const std::vector<std::pair<std::optional<GitStatus>, bool>> states{
      {std::nullopt, true},
      {GitStatus(GitStatusNotRepository{}), false},
      {GitStatus(GitStatusUnavailable{"fatal: detected dubious ownership in repository at '/home/lee/app'\n"
                                      "To add an exception for this directory, call:\n\n"
                                      "\tgit config --global --add safe.directory /home/lee/app"}),
       false},
      {GitStatus(changes({})), false},
      {list, false}};
  auto all = looks();
  all.push_back({"dark_x1.3", views::TarvikTheme::dark(), CoreThemeMode::dark});
  for (const auto& look : all) {
    SCOPED_TRACE(look.name);
    WidgetTester t({1160, 420});
    if (std::string(look.name) == "dark_x1.3") t.host().setMedia({.textScaleFactor = 1.3});
    engine::WidgetList panels;
    for (const auto& [status, busy] : states) {
      panels.push_back(engine::SizedBox(
          {.width = 224,
           .height = 400,
           .child = TarvikSourceControlPanel(
               {.status = status, .busy = busy, .onRefresh = [] {}, .onOpen = [](const std::string&) {},
                .selectedPath = std::string("README.md")})}));
    }
    t.pumpWidget(app(engine::Padding({.padding = engine::EdgeInsets::all(10),
                                      .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                            .spacing = 8,
                                                            .children = std::move(panels)})}),
                     look));
    t.pump(std::chrono::milliseconds(16));
    t.pump(std::chrono::milliseconds(16));
    // Two folders share a.txt, so both rows name their folder; README.md stands alone.
    EXPECT_TRUE(t.exists(find::text("lib")));
    EXPECT_TRUE(t.exists(find::text("docs")));
    EXPECT_TRUE(t.exists(find::text("README.md")));
    EXPECT_FALSE(t.exists(find::text(".")));
    // Without a composer there are no stage toggles and no count line.
    EXPECT_FALSE(t.exists(find::byKey(key("tarvik.git.stage.README.md"))));
    EXPECT_FALSE(t.exists(find::byKey(key("tarvik.source_control.changed_count"))));
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.source_control.refreshing"))));
    expectGolden(t, std::string("source_control_states_") + look.name);
  }
}

TEST(SourceControlPanel, RowsOpenFilesButNotDeletedOnesOrFolders) {
  WidgetTester t({320, 300});
  std::vector<std::string> opened;
  int refreshed = 0;
  t.pumpWidget(app(TarvikSourceControlPanel({.status = GitStatus(changes({{"a.txt", GitChangeKind::modified},
                                                                          {"gone.txt", GitChangeKind::deleted},
                                                                          {"dir", GitChangeKind::untracked, true}})),
                                             .onRefresh = [&] { ++refreshed; },
                                             .onOpen = [&](const std::string& p) { opened.push_back(p); }}),
                   looks().front()));
  t.pump();
  for (const char* path : {"a.txt", "gone.txt", "dir"}) {
    t.tap(find::byKey(key(std::string("tarvik.source_control.row.") + path)));
    t.pump(std::chrono::milliseconds(400));
  }
  EXPECT_EQ(opened, std::vector<std::string>{"a.txt"});
  t.tap(find::byKey(key("tarvik.source_control.refresh_button")));
  t.pump();
  EXPECT_EQ(refreshed, 1);
}

using SourceControlRefusedRepositoryTest = source_control_test::GitRepositoryTest;

/// git refuses a repository another user owns; the panel says so in Korean with the
/// command that trusts the folder, and shows none of git's own English.
TEST_F(SourceControlRefusedRepositoryTest, SaysWhyAndShowsTheSafeDirectoryCommand) {
  if (::geteuid() != 0 || ::getpwnam("tvk") == nullptr) GTEST_SKIP() << "needs root and a user tvk to own the repository";
  initRepository();
  sh("chown -R tvk .");
  GitStatusService reader(*launcher, *clock, root);
  const GitStatus status = run(reader.read());
  const auto* unavailable = std::get_if<GitStatusUnavailable>(&status);
  ASSERT_NE(unavailable, nullptr);
  const GitUnavailableNotice notice = gitUnavailableNotice(unavailable->message);
  EXPECT_EQ(notice.command, "git config --global --add safe.directory " + shellQuoted(root.string()));

  WidgetTester t({260, 480});
  t.pumpWidget(app(TarvikSourceControlPanel({.status = status, .onRefresh = [] {}, .onOpen = [](const std::string&) {}}),
                   looks().front()));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("git 을 실행할 수 없습니다")));
  EXPECT_TRUE(t.exists(find::text(notice.text)));
  const auto& command = t.widget<kit::SelectableText>(find::byType<kit::SelectableText>());
  EXPECT_EQ(command.props.text, *notice.command);
  const auto english = t.findAll(find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text && (text->props.text.find("fatal") != std::string::npos ||
                    text->props.text.find("dubious") != std::string::npos);
  }));
  EXPECT_TRUE(english.empty());
}

/// The panel bound to a real controller of a real repository, on the tester's loop.
class GitWorkspacePanelTest : public source_control_test::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    views::registerTarvikIcons();
  }
  void start(WidgetTester& t) {
    panelLauncher = launcherOn(t.loop());
    panelClock = std::make_unique<platform::SystemClock>(t.loop().context());
    statusReader = std::make_unique<GitStatusService>(*panelLauncher, *panelClock, root);
    auto service = std::make_unique<GitWorkspaceService>(*panelLauncher, *panelClock, root);
    controller = std::make_unique<GitWorkspaceController>(
        t.loop().executor(), std::move(service), [] { return true; },
        [this]() -> awaitable<void> {
          setStatus(co_await statusReader->read());
          ++written;
        });
    refresh(t);
  }
  void TearDown() override {
    controller.reset();
    GitRepositoryTest::TearDown();
  }
  /// Reads the status and the controller's snapshot again, as the workbench does.
  void refresh(WidgetTester& t) {
    bool done = false;
    platform::spawn(t.loop().executor(), refreshBoth(done), "test");
    ASSERT_TRUE(t.runAsync([&] { return done; }));
  }
  awaitable<void> refreshBoth(bool& done) {
    setStatus(co_await statusReader->read());
    co_await controller->refresh();
    done = true;
  }
  /// Taps `k` and waits until the write it starts, its refresh and the workbench's status
  /// read are over.
  void tapAndAwaitWrite(WidgetTester& t, const std::string& k) {
    const int before = written;
    t.tap(find::byKey(key(k)));
    t.pump();
    awaitWrite(t, before);
  }
  void awaitWrite(WidgetTester& t, int before) {
    ASSERT_TRUE(t.runAsync([&] { return written > before; }));
    t.pump();
    t.pump();
  }
  void setStatus(GitStatus read) {
    status = std::move(read);
    statusVersion.setValue(statusVersion.value() + 1);
  }
  /// The panel over the latest status, rebuilt whenever the status is read again.
  WidgetRef panel(int unsaved = 0) {
    return engine::ListenableBuilder(
        {.listenable = &statusVersion, .builder = [this, unsaved](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
           return TarvikGitWorkspacePanel({.controller = controller.get(),
                                           .status = status,
                                           .onRefresh = [] {},
                                           .onOpen = [](const std::string&) {},
                                           .unsavedCount = unsaved});
         }});
  }
  WidgetRef screen(const Look& look, int unsaved = 0) {
    return app(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                               .children = {engine::Expanded({.child = panel(unsaved)}),
                                            TarvikGitWriteNotice({.controller = controller.get(),
                                                                  .openUri = [this](std::string uri) -> awaitable<void> {
                                                                    opened.push_back(uri);
                                                                    if (openFails) throw std::runtime_error("Open failed");
                                                                    co_return;
                                                                  }})}}),
               look);
  }
  void repository() {
    initRepository();
    put("lib/a.txt", "1\n");
    put("docs/a.txt", "1\n");
    commitAll("base");
    put("lib/a.txt", "2\n");
    put("docs/a.txt", "2\n");
    put("README.md", "new\n");
    git("add docs/a.txt");
  }

  std::unique_ptr<ToolchainProcessLauncher> panelLauncher;
  std::unique_ptr<platform::SystemClock> panelClock;
  std::unique_ptr<GitStatusService> statusReader;
  std::unique_ptr<GitWorkspaceController> controller;
  std::optional<GitStatus> status;
  engine::ValueNotifier<int> statusVersion{0};
  std::vector<std::string> opened;
  bool openFails = false;
  int written = 0;
};

TEST_F(GitWorkspacePanelTest, StageTogglesAndTheComposerWhileAKoreanSyllableIsComposing) {
  repository();
  addBareRemote();
  git("push -q -u origin main");
  for (const auto& look : looks()) {
    SCOPED_TRACE(look.name);
    WidgetTester t({340, 460});
    start(t);
    t.pumpWidget(screen(look, 2));
    t.pump();
    EXPECT_EQ(t.widget<engine::Text>(find::byKey(key("tarvik.git.staged_count"))).props.text, "스테이지 1개");
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.git.push"))));
    EXPECT_TRUE(t.exists(find::text("저장하지 않은 편집 2개는 포함되지 않아요.")));
    EXPECT_TRUE(t.exists(find::text("변경 3")));
    EXPECT_FALSE(enabled(t, "tarvik.git.commit"));  // no message yet
    expectGolden(t, std::string("git_workspace_panel_") + look.name);

    t.tap(find::byKey(key("tarvik.git.message")));
    t.pump();
    t.imeCompose("커");
    t.pump();
    EXPECT_FALSE(enabled(t, "tarvik.git.commit"));
    expectGolden(t, std::string("git_workspace_panel_composing_") + look.name);
    t.imeCommit("커밋");
    t.pump();
    EXPECT_TRUE(enabled(t, "tarvik.git.commit"));
    if (look.mode == CoreThemeMode::light) break;

    // The toggle of an unstaged file stages it.
    tapAndAwaitWrite(t, "tarvik.git.stage.lib/a.txt");
    t.pumpWidget(screen(look, 2));
    t.pump();
    EXPECT_EQ(controller->snapshot()->stagedPaths, (std::vector<std::string>{"docs/a.txt", "lib/a.txt"}));
    EXPECT_EQ(t.widget<engine::Text>(find::byKey(key("tarvik.git.staged_count"))).props.text, "스테이지 2개");

    // No changes in the status, but staged paths in the snapshot: the clean state inside
    // the composer and footer. A status that is not a list of changes has neither.
    setStatus(changes({}));
    t.pump();
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.source_control.clean"))));
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.git.message"))));
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.git.staged_count"))));
    setStatus(GitStatusNotRepository{});
    t.pump();
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.source_control.not_repository"))));
    EXPECT_FALSE(t.exists(find::byKey(key("tarvik.git.message"))));
    EXPECT_FALSE(t.exists(find::byKey(key("tarvik.git.staged_count"))));
    controller.reset();
    git("reset -q");
    git("add docs/a.txt");
  }
}

TEST_F(GitWorkspacePanelTest, ACommitClearsTheFieldUnlessTheUserTypedOn) {
  repository();
  WidgetTester t({340, 460});
  start(t);
  t.pumpWidget(screen(looks().front()));
  t.pump();
  t.enterText(find::byKey(key("tarvik.git.message")), "첫 커밋");
  EXPECT_EQ(messageText(t), "첫 커밋");
  tapAndAwaitWrite(t, "tarvik.git.commit");
  t.pumpWidget(screen(looks().front()));
  t.pump();
  EXPECT_EQ(trimmedGit("log -1 --format=%s"), "첫 커밋");
  EXPECT_EQ(messageText(t), "");
  EXPECT_TRUE(t.exists(find::textContaining("커밋했어요 (")));
  EXPECT_TRUE(t.exists(find::text("파일 1개 · main 브랜치")));
  // Nothing staged: the composer stays (there are changes) but cannot commit.
  EXPECT_FALSE(enabled(t, "tarvik.git.commit"));
  EXPECT_FALSE(enabled(t, "tarvik.git.notice.push"));  // no push target

  git("add lib/a.txt");
  refresh(t);
  t.pumpWidget(screen(looks().front()));
  t.pump();
  t.enterText(find::byKey(key("tarvik.git.message")), "둘째");
  const int before = written;
  t.tap(find::byKey(key("tarvik.git.commit")));
  t.pump();
  EXPECT_TRUE(controller->writing());
  // The field is locked while git writes; the user types on while the repository is read
  // again afterwards.
  ASSERT_TRUE(t.runAsync([&] { return !controller->writing(); }));
  ASSERT_EQ(written, before);
  t.pump();
  ASSERT_FALSE(t.widget<engine::EditableText>(find::byType<engine::EditableText>()).props.readOnly);
  t.widget<engine::EditableText>(find::byType<engine::EditableText>()).props.controller->setText("둘째 커밋");
  awaitWrite(t, before);
  EXPECT_EQ(trimmedGit("log -1 --format=%s"), "둘째");
  EXPECT_EQ(messageText(t), "둘째 커밋");
  t.tap(find::byKey(key("tarvik.git.notice.close")));
  t.pump();
  EXPECT_FALSE(controller->notice());
  EXPECT_FALSE(t.exists(find::byKey(key("tarvik.git.notice"))));
}

/// A remote on GitHub's host whose ssh transport is a local script: one that serves a
/// bare repository, or one that refuses the key.
TEST_F(GitWorkspacePanelTest, NoticesOfAPushToGithubAndOfFailures) {
  repository();
  const auto bare = base / "hub.git";
  git("init -q --bare -b main '" + bare.string() + "'", base);
  put("../serve.sh", "#!/bin/sh\nexec git receive-pack '" + bare.string() + "'\n");
  put("../refuse.sh", "#!/bin/sh\necho 'git@github.com: Permission denied (publickey).' >&2\nexit 255\n");
  fs::permissions(base / "serve.sh", fs::perms::owner_all);
  fs::permissions(base / "refuse.sh", fs::perms::owner_all);
  git("remote add origin git@github.com:owner/repo.git");
  git("config core.sshCommand '" + (base / "serve.sh").string() + "'");

  WidgetTester t({420, 520});
  start(t);
  t.pumpWidget(screen(looks().front()));
  t.pump();
  t.enterText(find::byKey(key("tarvik.git.message")), "docs");
  tapAndAwaitWrite(t, "tarvik.git.commit");
  t.pumpWidget(screen(looks().front()));
  t.pump();
  expectGolden(t, "git_notice_committed_dark");

  tapAndAwaitWrite(t, "tarvik.git.notice.push");
  ASSERT_TRUE(std::holds_alternative<GitPushed>(*controller->notice())) << gitNoticeTitle(*controller->notice());
  EXPECT_TRUE(t.exists(find::text("원격에 올렸어요")));
  EXPECT_TRUE(t.exists(find::text("origin/main")));  // a new branch there: not counted
  EXPECT_EQ(trimmedGit("rev-parse main", bare), trimmedGit("rev-parse HEAD"));
  t.tap(find::byKey(key("tarvik.git.notice.remote")));
  t.pump();
  ASSERT_TRUE(t.runAsync([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"https://github.com/owner/repo"});
  openFails = true;
  t.tap(find::byKey(key("tarvik.git.notice.remote")));
  t.pump();
  t.runAsync([&] { return t.exists(find::textContaining("동작을 완료하지 못했어요")); });
  EXPECT_TRUE(t.exists(find::text("origin/main\n동작을 완료하지 못했어요. 다시 시도해 주세요.")));
  expectGolden(t, "git_notice_pushed_dark");
  // Large text: the shorter caption on taller buttons.
  t.host().setMedia({.textScaleFactor = 1.6});
  t.pump();
  const auto& remote = t.widget<views::TarvikButton>(find::byKey(key("tarvik.git.notice.remote")));
  EXPECT_EQ(remote.props.label, "원격 보기");
  EXPECT_EQ(remote.props.height, 56);
  t.host().setMedia({.textScaleFactor = 1.0});
  t.pump();

  // Refused for its key: the retry offers the same snapshot and the copy is GitHub's login.
  git("config core.sshCommand '" + (base / "refuse.sh").string() + "'");
  put("lib/a.txt", "3\n");
  git("add lib/a.txt");
  refresh(t);
  t.pumpWidget(screen(looks().front()));
  t.enterText(find::byKey(key("tarvik.git.message")), "lib");
  tapAndAwaitWrite(t, "tarvik.git.commit");
  tapAndAwaitWrite(t, "tarvik.git.notice.push");
  const auto& problem = std::get<GitWriteProblem>(*controller->notice());
  EXPECT_EQ(problem.failure.kind(), GitWriteFailureKind::authentication);
  EXPECT_TRUE(t.exists(find::text("원격에 올리지 못했어요")));
  EXPECT_TRUE(t.exists(find::text("인증을 확인한 뒤 다시 시도해 주세요. 커밋은 이 컴퓨터에 그대로 있어요.")));
  EXPECT_TRUE(t.exists(find::byKey(key("tarvik.git.notice.retry"))));
  t.tap(find::byKey(key("tarvik.git.notice.copy")));
  t.pump();
  auto& clipboard = dynamic_cast<engine::MemoryClipboard&>(t.dispatcher().clipboard());
  t.runAsync([&] { return clipboard.text().has_value(); });
  EXPECT_EQ(clipboard.text(), "gh auth login");
  expectGolden(t, "git_notice_problem_dark");

  // A failed stage: check again, and copy "git status".
  const int before = written;
  platform::spawn(t.loop().executor(), controller->stage("../outside"), "test");
  awaitWrite(t, before);
  EXPECT_TRUE(t.exists(find::text("Git 작업을 완료하지 못했어요")));
  EXPECT_TRUE(t.exists(find::byKey(key("tarvik.git.notice.refresh"))));
  t.tap(find::byKey(key("tarvik.git.notice.copy")));
  t.pump();
  t.runAsync([&] { return clipboard.text() == "git status"; });
  EXPECT_EQ(clipboard.text(), "git status");
}

}  // namespace
}  // namespace tarvik
