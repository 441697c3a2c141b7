// The editor session over the real workspace services, in a temporary git repository.

#include "app/editor/editor_session_bloc.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/file_change_watcher.hpp"
#include "app/workspace/git_status_service.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "app/workspace/workspace_search.hpp"

#include <cstdlib>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

class EditorWorkspaceTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    root = fs::canonical(root);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    git("init -q -b main");
    put(".gitignore", "build/\n*.log\n");
    put("lib/main.dart", "void main() {\n  print('hello');\n}\n");
    put("lib/util.dart", "int twice(int x) => x * 2;\n");
    put("README.md", "Hello World\nhello again\n");
    git("add -A");
    git("-c user.name=t -c user.email=t@t -c commit.gpgsign=false commit -qm first");

    watcher = std::make_unique<FileChangeWatcher>(loop.executor(), root);
    writer = std::make_unique<HumanEditWriter>(root, [this](const std::string& path, const std::string& hash) {
      watcher->expectHashAfterWrite(path, hash);
    });
    registry = std::make_unique<DocumentBufferRegistry>(*clock);
    session = std::make_unique<EditorSessionBloc>(loop.executor(), *registry, *writer);
    // The workbench's wiring: watched documents follow the open ones, changes go to the session.
    syncing = registry->addListener([this] {
      const auto plan = watcherSyncPlan(registry->openPathKeys(), watcher->watchedDocuments());
      for (const auto& key : plan.stopWatching) spawn(watcher->unwatchDocument(key));
      for (const auto& key : plan.startWatching) spawn(watcher->watchDocument(key));
    });
    following = watcher->changes().listen([this](const FileChange& change) {
      session->add(ExternalChangeDetected{change});
    });
  }
  void TearDown() override {
    following.cancel();
    syncing.cancel();
    session.reset();
    registry.reset();
    watcher.reset();
    TempWorkspace::TearDown();
  }

  void git(const std::string& arguments) const {
    const std::string command = "cd '" + root.string() + "' && git " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
  }
  void spawn(awaitable<void> task) { loop.spawn(std::move(task)); }
  /// Runs the loop until `done` holds (at most five seconds).
  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      run(clock->sleepFor(std::chrono::milliseconds(5)));
    }
    return true;
  }
  void type(const std::string& key, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    registry->find(key)->controller().setValue(value);
  }
  std::string textOf(const std::string& key) const { return registry->find(key)->controller().text(); }
  ::testing::AssertionResult saved(const std::string& key) {
    const auto result = run(session->saveDocument(key));
    if (std::holds_alternative<HumanWriteApplied>(result)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::get<HumanWriteFailed>(result).message;
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<FileChangeWatcher> watcher;
  std::unique_ptr<HumanEditWriter> writer;
  std::unique_ptr<DocumentBufferRegistry> registry;
  std::unique_ptr<EditorSessionBloc> session;
  platform::Subscription syncing;
  platform::Subscription following;
};

TEST_F(EditorWorkspaceTest, OpensSplitsEditsSavesAndFollowsTheDisk) {
  ASSERT_TRUE(run(session->openDocument("main.dart", "lib/main.dart")));
  ASSERT_TRUE(run(session->openDocument("util.dart", "lib/util.dart")));
  ASSERT_TRUE(waitUntil([&] { return watcher->watchedDocuments().size() == 2; }));
  EXPECT_EQ(registry->find("lib/main.dart")->buffer().languageId, "dart");

  // Split the active tab into a second group on the right.
  const EditorTabId util = EditorFileTabId{"lib/util.dart"};
  session->add(SplitTabRequested{util, 1, EditorSplitDirection::right, 1, true});
  EXPECT_EQ(session->state().layout.root(), split(EditorSplitAxis::horizontal, {leaf(1), leaf(2)}));
  EXPECT_EQ(session->state().layout.groupsOf(util), (std::vector<int>{1, 2}));

  // Edit and save: on disk, clean, and our own save is not reported back.
  type("lib/util.dart", "int twice(int x) => 2 * x;\n");
  EXPECT_TRUE(registry->find("lib/util.dart")->hasUnsavedChanges());
  EXPECT_TRUE(std::holds_alternative<HumanWriteApplied>(run(session->saveDocument("lib/util.dart"))));
  EXPECT_EQ(get("lib/util.dart"), "int twice(int x) => 2 * x;\n");
  EXPECT_FALSE(registry->find("lib/util.dart")->hasUnsavedChanges());
  run(clock->sleepFor(std::chrono::milliseconds(100)));
  EXPECT_TRUE(session->state().externalChangePending.empty());

  // Another program writes a clean document: it is reloaded without a mark.
  put("lib/main.dart", "void main() {}\n");
  ASSERT_TRUE(waitUntil([&] { return textOf("lib/main.dart") == "void main() {}\n"; }));
  EXPECT_TRUE(session->state().externalChangePending.empty());

  // Another program's atomic save (a temporary file moved over the document).
  put("lib/.main.dart.swp", "void main() => run();\n");
  fs::rename(root / "lib/.main.dart.swp", root / "lib/main.dart");
  ASSERT_TRUE(waitUntil([&] { return textOf("lib/main.dart") == "void main() => run();\n"; }));

  // A dirty document is marked and keeps its text; keeping the edits makes the next save
  // write them over the file that changed.
  type("lib/util.dart", "mine\n");
  put("lib/util.dart", "theirs\n");
  ASSERT_TRUE(waitUntil([&] { return session->state().externalChangePending.contains("lib/util.dart"); }));
  EXPECT_EQ(textOf("lib/util.dart"), "mine\n");
  session->add(KeepMyEditsRequested{"lib/util.dart"});
  EXPECT_TRUE(session->state().externalChangePending.empty());
  EXPECT_TRUE(registry->find("lib/util.dart")->hasUnsavedChanges());
  EXPECT_TRUE(saved("lib/util.dart"));
  EXPECT_EQ(get("lib/util.dart"), "mine\n");
  EXPECT_FALSE(registry->find("lib/util.dart")->hasUnsavedChanges());

  // A change that lands after the choice is still not overwritten.
  type("lib/util.dart", "mine again\n");
  put("lib/util.dart", "theirs\n");
  ASSERT_TRUE(waitUntil([&] { return session->state().externalChangePending.contains("lib/util.dart"); }));
  session->add(KeepMyEditsRequested{"lib/util.dart"});
  put("lib/util.dart", "theirs, later\n");
  const auto refused = run(session->saveDocument("lib/util.dart"));
  ASSERT_TRUE(std::holds_alternative<HumanWriteFailed>(refused));
  EXPECT_EQ(std::get<HumanWriteFailed>(refused).refusal, HumanWriteRefusal::changedOnDisk);
  EXPECT_EQ(get("lib/util.dart"), "theirs, later\n");
  session->add(ReloadDocumentRequested{"lib/util.dart"});
  ASSERT_TRUE(waitUntil([&] { return textOf("lib/util.dart") == "theirs, later\n"; }));
  registry->find("lib/util.dart")->controller().undo();
  EXPECT_EQ(textOf("lib/util.dart"), "mine again\n");
  session->add(ReloadDocumentRequested{"lib/util.dart"});
  ASSERT_TRUE(waitUntil([&] { return textOf("lib/util.dart") == "theirs, later\n"; }));

  // A rename in the explorer re-keys the document and its tabs in place, text and all.
  type("lib/util.dart", "renamed but unsaved\n");
  const auto renamed = run(writer->renameEntry("lib/util.dart", "helpers.dart"));
  ASSERT_TRUE(std::holds_alternative<HumanFileMutationApplied>(renamed));
  run(session->followRename("lib/util.dart", "lib/helpers.dart"));
  EXPECT_FALSE(registry->isOpen("lib/util.dart"));
  EXPECT_EQ(textOf("lib/helpers.dart"), "renamed but unsaved\n");
  EXPECT_TRUE(registry->find("lib/helpers.dart")->buffer().isDirty());
  EXPECT_EQ(session->state().layout.groupsOf(EditorFileTabId{"lib/helpers.dart"}), (std::vector<int>{1, 2}));
  ASSERT_TRUE(waitUntil([&] {
    const auto watched = watcher->watchedDocuments();
    return std::find(watched.begin(), watched.end(), "lib/helpers.dart") != watched.end();
  }));

  // A rename outside the editor marks the document; a save writes it at its path again.
  fs::rename(root / "lib/main.dart", root / "lib/entry.dart");
  ASSERT_TRUE(waitUntil([&] { return session->state().externalChangePending.contains("lib/main.dart"); }));
  EXPECT_EQ(registry->find("lib/main.dart")->buffer().externalChange, DocumentExternalChange::renamed);
  EXPECT_TRUE(saved("lib/main.dart"));
  EXPECT_EQ(get("lib/main.dart"), "void main() => run();\n");
  EXPECT_EQ(registry->find("lib/main.dart")->buffer().externalChange, DocumentExternalChange::none);

  // Closing a dirty document's last tab without discarding keeps it; discarding closes it.
  session->add(CloseDocumentRequested{"lib/helpers.dart", false, 2});
  EXPECT_EQ(session->state().layout.groupsOf(EditorFileTabId{"lib/helpers.dart"}), std::vector<int>{1});
  session->add(CloseDocumentRequested{"lib/helpers.dart", false, 1});
  EXPECT_TRUE(registry->isOpen("lib/helpers.dart"));
  session->add(CloseDocumentRequested{"lib/helpers.dart", true, 1});
  EXPECT_FALSE(registry->isOpen("lib/helpers.dart"));
}

TEST_F(EditorWorkspaceTest, ADocumentWhoseFileWasDeletedOutsideIsSavedBack) {
  ASSERT_TRUE(run(session->openDocument("README.md", "README.md")));
  ASSERT_TRUE(waitUntil([&] { return watcher->watchedDocuments().size() == 1; }));
  type("README.md", "Hello World\nedited\n");
  fs::remove(root / "README.md");
  ASSERT_TRUE(waitUntil([&] { return session->state().externalChangePending.contains("README.md"); }));
  EXPECT_EQ(registry->find("README.md")->buffer().externalChange, DocumentExternalChange::deleted);
  EXPECT_TRUE(saved("README.md"));
  EXPECT_EQ(get("README.md"), "Hello World\nedited\n");
  EXPECT_FALSE(registry->find("README.md")->hasUnsavedChanges());
  EXPECT_EQ(registry->find("README.md")->buffer().externalChange, DocumentExternalChange::none);

  // Kept after the delete: the text is not on disk, so it is unsaved until saved back.
  // (The watcher's report of our own save settles first.)
  run(clock->sleepFor(std::chrono::milliseconds(100)));
  fs::remove(root / "README.md");
  ASSERT_TRUE(waitUntil([&] { return registry->find("README.md")->buffer().externalChange == DocumentExternalChange::deleted; }));
  session->add(KeepMyEditsRequested{"README.md"});
  EXPECT_TRUE(registry->find("README.md")->hasUnsavedChanges());
  EXPECT_TRUE(saved("README.md"));
  EXPECT_EQ(get("README.md"), "Hello World\nedited\n");

  // A file that took the deleted one's place meanwhile is left alone.
  run(clock->sleepFor(std::chrono::milliseconds(100)));
  type("README.md", "mine\n");
  fs::remove(root / "README.md");
  ASSERT_TRUE(waitUntil([&] { return registry->find("README.md")->buffer().externalChange == DocumentExternalChange::deleted; }));
  put("README.md", "someone else's\n");
  const auto refused = run(session->saveDocument("README.md"));
  ASSERT_TRUE(std::holds_alternative<HumanWriteFailed>(refused));
  EXPECT_EQ(std::get<HumanWriteFailed>(refused).refusal, HumanWriteRefusal::changedOnDisk);
  EXPECT_EQ(get("README.md"), "someone else's\n");
}

TEST_F(EditorWorkspaceTest, AnswersIgnoreRulesGitStatusSearchAndRepositoryKeys) {
  ToolchainProcessLauncher launcher(loop.executor(), ToolchainProcessLauncher::Options{});
  put("build/out.js", "hello");
  put("debug.log", "hello");
  put("lib/new.dart", "// Hello, world\n");
  put("README.md", "Hello World\nhello again\nsay hello_world\n");

  auto matcher = run(IgnoreMatcher::open(launcher, *clock, root));
  EXPECT_EQ(matcher->mode(), IgnoreMode::gitAuthoritative);
  EXPECT_EQ(run(matcher->ignoredAmong({"build", "debug.log", "lib", "README.md"}, {"build", "lib"})),
            (std::set<std::string>{"build", "debug.log"}));

  GitStatusService status(launcher, *clock, root);
  const auto changes = run(status.read());
  ASSERT_TRUE(std::holds_alternative<GitStatusChanges>(changes));
  EXPECT_EQ(std::get<GitStatusChanges>(changes).entries,
            (std::vector<GitChangeEntry>{{"README.md", GitChangeKind::modified, false},
                                         {"lib/new.dart", GitChangeKind::untracked, false}}));
  EXPECT_EQ(run(status.readBranch()), "main");

  // Candidates as the explorer walk gives them: ignored entries left out.
  WorkspaceSearch search(
      loop.executor(),
      [&]() -> awaitable<std::vector<std::string>> {
        co_return std::vector<std::string>{"README.md", "lib/main.dart", "lib/new.dart", "lib/util.dart"};
      },
      root);
  const auto hitsOf = [&](SearchRequest request) {
    auto stream = run(search.search(std::move(request)));
    std::vector<std::string> out;
    auto drain = [](platform::Stream<SearchHit> s, std::vector<std::string>& into) -> awaitable<void> {
      while (auto hit = co_await s.next()) {
        into.push_back(hit->path + ":" + std::to_string(hit->line) + ":" + std::to_string(hit->column));
      }
    };
    run(drain(stream, out));
    return out;
  };
  EXPECT_EQ(hitsOf({"hello"}), (std::vector<std::string>{"README.md:1:1", "README.md:2:1", "README.md:3:5",
                                                         "lib/main.dart:2:10", "lib/new.dart:1:4"}));
  EXPECT_EQ(hitsOf({"Hello", false, true}), (std::vector<std::string>{"README.md:1:1", "lib/new.dart:1:4"}));
  EXPECT_EQ(hitsOf({"hello", false, false, true}),
            (std::vector<std::string>{"README.md:1:1", "README.md:2:1", "lib/main.dart:2:10", "lib/new.dart:1:4"}));
  EXPECT_EQ(hitsOf({"twice\\(\\w+", true}), std::vector<std::string>{"lib/util.dart:1:5"});
  EXPECT_EQ(search.lastSummary(), (SearchSummary{1, 0, 0}));

  FileRepositoryResolver resolver;
  const auto atRoot = run(resolver.locate(root.string()));
  const auto inLib = run(resolver.locate((root / "lib").string()));
  EXPECT_EQ(inLib.key, atRoot.key);
  EXPECT_EQ(atRoot.key.path, root.string());
  EXPECT_EQ(atRoot.key, RepositoryKey::fromRoot(root.string()));
}

}  // namespace
}  // namespace tarvik
