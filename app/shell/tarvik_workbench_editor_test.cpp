// Opening, editing, saving and closing files, and the language features in the editor.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

TEST_F(TarvikWorkbenchTest, OpensAFileFromTheExplorerSavesItThroughTheCommandAndShowsTheChangeBadge) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  EXPECT_TRUE(t->exists(engine::find::text("lib")));
  EXPECT_TRUE(t->exists(engine::find::text("README.md")));
  EXPECT_EQ(state().explorerTree().outline()->rows().size(), 2u);

  openFromExplorer("README.md", "README.md");
  EXPECT_EQ(state().explorerTree().selectedPath(), "README.md");
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.tab.file:README.md"))));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.body"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.explorer.badge.README.md"))));

  edit("README.md", "# demo\nsaved from the workbench\n");
  // The top bar's badge tells of the unsaved edit once the dirty flag settles.
  t->pump(EditorDocument::kDirtySettle);
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(engine::find::text("변경됨")));

  const auto* save = state().commands().find("editor.save");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isEnabled());
  save->invokeAllowed();
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  EXPECT_EQ(get("README.md"), "# demo\nsaved from the workbench\n");

  // The git status is read again 400 ms after the save, and the row gets its badge.
  t->pump(400ms);
  ASSERT_TRUE(t->runAsync([&] {
    const auto& badges = state().changeBadges().first;
    const auto found = badges.find("README.md");
    return found != badges.end() && found->second == TarvikChangeStatus::modified;
  }));
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.explorer.badge.README.md"))));

  // The tab's close button closes the saved document.
  t->tap(byKey(k("tarvik.editor.tab_close_button.file:README.md")));
  ASSERT_TRUE(t->runAsync([&] { return !state().services().registry()->isOpen("README.md"); }));

  // Closing the folder runs every step, the content search's included; nothing is unsaved,
  // so nothing is asked.
  ASSERT_NE(state().codePanel().searchBloc(), nullptr);
  std::optional<bool> closed;
  int asked = 0;
  platform::spawn(
      t->loop().executor(),
      [](TarvikWorkbenchState& s, std::optional<bool>& out, int& asks) -> awaitable<void> {
        out = co_await s.closeWorkspace([]() -> awaitable<std::optional<bool>> { co_return true; },
                                        [&asks](WorkspaceClosePrompt) -> awaitable<WorkspaceCloseDecision> {
                                          ++asks;
                                          co_return WorkspaceCloseDecision::cancel;
                                        });
      }(state(), closed, asked),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return closed.has_value(); }));
  EXPECT_TRUE(*closed);
  EXPECT_EQ(asked, 0);
  using Step = WorkspaceCloseStep;
  EXPECT_EQ(state().services().scope()->closeSteps(),
            (std::vector<Step>{Step::cancelSearches, Step::stopLanguageServer, Step::terminateSessions,
                               Step::stopWatching, Step::releaseBuffers}));
  EXPECT_EQ(state().codePanel().searchBloc(), nullptr);
}

TEST_F(TarvikWorkbenchTest, CtrlSInTheEditorSavesItsDocumentAndOtherModifiersDoNot) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  openFromExplorer("README.md", "README.md");
  t->tap(byKey(k("tarvik.editor.body")));
  t->pumpAndSettle();
  edit("README.md", "# demo\nsaved by the key\n");

  const auto s = engine::LogicalKeyboardKey::character(U's');
  for (const auto& modifiers : {engine::KeyModifiers{}, engine::KeyModifiers{.shift = true, .control = true},
                                engine::KeyModifiers{.control = true, .alt = true},
                                engine::KeyModifiers{.control = true, .meta = true}}) {
    EXPECT_FALSE(t->sendKeyEvent(s, modifiers)) << modifiers.shift << modifiers.alt << modifiers.meta;
    t->pumpAndSettle();
  }
  EXPECT_EQ(state().services().lastSaveText(), std::nullopt);
  EXPECT_EQ(get("README.md"), "# demo\n");

  EXPECT_TRUE(t->sendKeyEvent(s, {.control = true}));
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  EXPECT_EQ(get("README.md"), "# demo\nsaved by the key\n");
  EXPECT_FALSE(state().services().session()->state().dirtyPathKeys.contains("README.md"));
}

TEST_F(TarvikWorkbenchTest, ClosingATabWithUnsavedEditsAsksAndFollowsTheAnswer) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  struct Case {
    const char* button;
    bool staysOpen;
    const char* onDisk;
  };
  const Case cases[] = {{"tarvik.disposition.cancel_button", true, "# demo\n"},
                        {"tarvik.disposition.discard_button", false, "# demo\n"},
                        {"tarvik.disposition.save_button", false, "# demo\nkept\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    if (!state().services().registry()->isOpen("README.md")) openDocument("README.md");
    // Closed at once after the edit, before the dirty check settled.
    edit("README.md", "# demo\nkept\n");
    t->tap(byKey(k("tarvik.editor.tab_close_button.file:README.md")));
    t->pumpAndSettle();
    ASSERT_TRUE(t->exists(byKey(k("tarvik.disposition.dialog"))));
    // A second press while it asks opens no second question.
    state().commands().find("editor.closeTab")->invokeAllowed();
    t->pumpAndSettle();
    EXPECT_EQ(t->findAll(byKey(k("tarvik.disposition.dialog"))).size(), 1u);

    t->tap(byKey(k(c.button)));
    ASSERT_TRUE(settleUntil([&] {
      return !t->exists(byKey(k("tarvik.disposition.dialog"))) &&
             state().services().registry()->isOpen("README.md") == c.staysOpen;
    }));
    t->pumpAndSettle();
    EXPECT_EQ(get("README.md"), c.onDisk);
    if (c.staysOpen) {
      EXPECT_EQ(textOf("README.md"), "# demo\nkept\n");
    }
    EXPECT_EQ(t->exists(byKey(k("tarvik.editor.tab.file:README.md"))), c.staysOpen);
  }
}

TEST_F(TarvikWorkbenchTest, TheSaveFailureBannerRetriesTheSave) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  openFromExplorer("README.md", "README.md");
  edit("README.md", "# demo\nretried\n");
  // Changed on disk behind the editor's back: the save is refused.
  put("README.md", "# elsewhere\n");
  state().commands().find("editor.save")->invokeAllowed();
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장 실패"); }));
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.editor.save_retry_button"))));

  // Put back: the retry goes through and the banner goes.
  put("README.md", "# demo\n");
  t->tap(byKey(k("tarvik.editor.save_retry_button")));
  ASSERT_TRUE(t->runAsync([&] { return state().services().lastSaveText() == std::optional<std::string>("저장됨"); }));
  t->pumpAndSettle();
  EXPECT_EQ(get("README.md"), "# demo\nretried\n");
  EXPECT_FALSE(t->exists(byKey(k("tarvik.editor.save_retry_button"))));
}

TEST_F(TarvikWorkbenchTest, TheEmptyEditorsOpenAFileActionFocusesTheExplorer) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().layout().showCodePanel(NavigationTab::sourceControl);
  state().codePanel().selectCodePanelTab(NavigationTab::sourceControl);
  t->pumpAndSettle();
  t->tap(byKey(k("tarvik.editor.empty_state_open_file_button")));
  t->pumpAndSettle();
  EXPECT_EQ(state().layout().navigationTab(), NavigationTab::explore);
  EXPECT_EQ(state().layout().explorerMode(), ExplorerFindMode::name);
  const auto* focused = t->binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  // The tree names its own focus node.
  EXPECT_EQ(focused->debugLabel(), "TarvikFileTree");
}

TEST_F(TarvikWorkbenchTest, GoldenCodeViewWithAFileOpen) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    bool revealed = false;
    platform::spawn(
        t->loop().executor(),
        [](ExplorerTree& tree, bool& done) -> awaitable<void> {
          co_await tree.refreshTreeAfterFileAction(std::nullopt, std::string("lib"));
          done = true;
        }(state().explorerTree(), revealed),
        "test");
    ASSERT_TRUE(t->runAsync([&] { return revealed; }));
    ASSERT_TRUE(t->runAsync([&] { return t->exists(engine::find::text("main.dart")); }));
    openFromExplorer("main.dart", "lib/main.dart");
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_code_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, ADartFileIsColouredByItsGrammarAndAddressedAsTheLanguageServerKnowsIt) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  ASSERT_TRUE(reveal("lib"));
  openFromExplorer("main.dart", "lib/main.dart");
  const auto& dart = t->widget<TarvikEditorView>(engine::find::byType<TarvikEditorView>());
  EXPECT_EQ(dart.props.highlightModes, tarvikHighlightModesOf("dart"));
  EXPECT_FALSE(dart.props.highlightModes.empty());
  EXPECT_EQ(dart.props.documentUri, std::optional(fileUriOfPath((root / "lib" / "main.dart").string())));
  EXPECT_NE(dart.props.tokenSink, nullptr);

  // A file without a grammar of its own is plain text.
  put("notes.txt", "plain\n");
  openDocument("notes.txt");
  const auto& plain = t->widget<TarvikEditorView>(engine::find::byType<TarvikEditorView>());
  EXPECT_EQ(plain.props.highlightModes, tarvikHighlightModesOf("plaintext"));
}

TEST_F(TarvikWorkbenchTest, AProblemRowOpensItsFileAtItsPositionAndSelectsIt) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  auto& sink = dynamic_cast<TarvikDiagnosticsSink&>(contracts.get<DiagnosticsSink>());
  sink.publish(fileUriOfPath((root / "lib" / "main.dart").string()),
               {Diagnostic{.range = {.startLine = 1, .startCharacter = 2, .endLine = 1, .endCharacter = 7},
                           .message = "Undefined name 'print'."}});
  // The keyboard was in the explorer, then in a terminal, when the user turns to the
  // problems.
  openFromExplorer("README.md", "README.md");
  state().layout().resize({views::TarvikPaneId::editorStack, views::TarvikPaneId::terminal}, {0.5, 0.5});
  state().commands().find("terminal.new")->invokeAllowed();
  ASSERT_TRUE(settleUntil([&] { return t->exists(engine::find::byType<TarvikXtermView>()); }));
  t->tap(engine::find::byType<TarvikXtermView>());
  t->pumpAndSettle();
  state().commands().find("view.problems")->invokeAllowed();
  ASSERT_TRUE(settleWithClock(*t, [&] { return t->exists(byKey(k("tarvik.problems.row_open.0"))); }));
  // The source-control panel is shown when the row is tapped: the explorer comes back.
  state().layout().showCodePanel(NavigationTab::sourceControl);
  t->pumpAndSettle();
  ASSERT_TRUE(t->exists(byKey(k("tarvik.problems.row_open.0"))));
  t->tap(byKey(k("tarvik.problems.row_open.0")));
  ASSERT_TRUE(settleUntil([&] { return state().services().registry()->isOpen("lib/main.dart"); }));
  t->pumpAndSettle();

  EXPECT_EQ(state().layout().navigationTab(), NavigationTab::explore);
  const auto& session = state().services().session()->state();
  EXPECT_EQ(session.layout.activeTab(), std::optional<EditorTabId>(EditorFileTabId{"lib/main.dart"}));
  const auto document = state().services().registry()->find("lib/main.dart");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->controller().value().selection, CodeLineSelection::collapsed(1, 2));
  // The keyboard goes to the editor, at the problem.
  const auto* focused = t->binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->debugLabel(), "ForgeEditor");
  const auto& selected = state().services().problems()->state().selected;
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->path, "lib/main.dart");

  // A location outside the folder names none of its documents.
  bool outside = true;
  platform::spawn(
      t->loop().executor(),
      [](TarvikWorkbenchState& s, bool& out) -> awaitable<void> {
        out = co_await s.openAtLocation("/etc/hostname", 1, 1);
      }(state(), outside),
      "test");
  t->runAsync([&] { return !outside; }, 2s);
  EXPECT_FALSE(outside);
}

TEST_F(TarvikWorkbenchTest, AnImageOpenedFromTheExplorerShowsItsPreview) {
  engine::ReducedMotion::Scope motion(true);
  std::filesystem::copy_file(std::string(TARVIK_TEST_DATA_DIR) + "/about_update_notice_500_dark.png", root / "logo.png");
  openFolder();
  t->tap(engine::find::text("logo.png"));
  ASSERT_TRUE(settleUntil([&] { return t->exists(byKey(k((root / "logo.png").string()))); })) << "no picture shown";
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.tab.file:logo.png"))));
  EXPECT_TRUE(t->exists(byKey(k("tarvik.editor.image_fit_button"))));
  EXPECT_FALSE(t->exists(byKey(k("tarvik.editor.image_error_alert"))));
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
