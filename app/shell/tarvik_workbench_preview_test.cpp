// The preview panel and the requests it sends to the chat.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/held_agent_runtime.hpp"
#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;
using WorkbenchHeldRuntime = testing::HeldAgentRuntime;

TEST_F(TarvikWorkbenchTest, ThePreviewPanelShowsWithTheOwnersWebViewsAndIsAPlaceholderWithout) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  for (const bool withFactory : {false, true}) {
    SCOPED_TRACE(withFactory ? "with a factory" : "without one");
    webViewFactory = withFactory ? &factory : nullptr;
    openFolder();
    state().runPreview().openPreview();
    t->pumpAndSettle();
    EXPECT_EQ(t->exists(byKey(k("tarvik.preview.host_panel"))), withFactory);
    EXPECT_EQ(t->exists(byKey(k("tarvik.placeholder.preview"))), !withFactory);
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, GoldenDockedPreviewPanel) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  webViewFactory = &factory;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    openFromExplorer("README.md", "README.md");
    state().runPreview().openPreview();
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_preview_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, GoldenTwoEditorGroupsWithThePreviewAsAToolTab) {
  engine::ReducedMotion::Scope motion(true);
  platform::webview::FakeWebViewFactory factory;
  webViewFactory = &factory;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    openFolder(dark);
    openFromExplorer("README.md", "README.md");
    auto* session = state().services().session();
    state().commands().find("editor.splitRight")->invokeAllowed();
    ASSERT_TRUE(settleUntil([&] { return session->state().layout.groupsInOrder().size() == 2; }));
    // The preview's tab in the right group, then in the left one, which is active: the
    // panel shows there, the right group's tab offers to bring it over.
    state().runPreview().showPreviewTab();
    t->pumpAndSettle();
    const int left = session->state().layout.groupsInOrder().front().id;
    const int right = session->state().layout.groupsInOrder().back().id;
    // Dragged over with Alt held: a copy of the tab, active in the left group.
    session->add(MoveTabRequested{EditorToolTabId{}, left, right, std::nullopt, /*copy=*/true});
    session->add(ActivateGroupRequested{left});
    ASSERT_TRUE(languageServerShownAbsent());
    t->pumpAndSettle();
    EXPECT_EQ(state().runPreview().previewHostGroupId(), std::optional<int>(left));
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.host_panel"))).size(), 1u);
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.elsewhere"))).size(), 1u);
    const auto result = t->matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/tarvik_workbench_two_groups_" +
                                         (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;

    // "이 탭에서 보기" there makes the right group the preview's host.
    t->tap(byKey(k("tarvik.preview.show_here")));
    ASSERT_TRUE(settleUntil([&] { return state().runPreview().previewHostGroupId() != std::optional<int>(left); }));
    EXPECT_EQ(t->findAll(byKey(k("tarvik.preview.host_panel"))).size(), 1u);
    t->pumpWidget(engine::SizedBox({}));
    t->runAsync([] { return workbenchChildProcesses().empty(); }, 5s);
  }
}

TEST_F(TarvikWorkbenchTest, PreviewRequestsReachTheBuilderChatAndTheClipboardAsScreenFeedback) {
  engine::ReducedMotion::Scope motion(true);
  builderSessions = std::make_unique<BuilderSessionStore>(std::make_unique<WorkbenchMemoryRows>());
  openFolder();
  PreviewSelection picked;
  picked.valueId = "v1";
  picked.widgetType = "Text";
  picked.text = "주문하기";
  picked.location = PreviewSourceLocation{"lib/main.dart", 2, 3};
  picked.path.resize(2);
  picked.path[0].widgetType = "MaterialApp";
  picked.path[1].widgetType = "Text";
  picked.bounds = PreviewBounds{120, 48};
  const std::vector<PreviewAnnotation> annotations{{.number = 1,
                                                    .intent = PreviewAnnotationIntent::question,
                                                    .note = "왜 두 줄이죠?",
                                                    .selection = picked}};
  const PreviewScreenInfo screen{.appName = "cafe", .device = "Pixel 7", .width = 412, .height = 915, .theme = "다크"};

  const auto panel = state().runPreview().previewPanelProps();
  ASSERT_TRUE(panel.onSendToChat);
  ASSERT_TRUE(panel.onCopyAnnotations);
  EXPECT_EQ(panel.onSendToChat(annotations, screen), std::nullopt);
  auto& chat = builderSessions->workspaceChatFor(builderSessions->activeFor(root.string()));
  ASSERT_TRUE(chat.pendingFeedback());
  EXPECT_EQ(chat.pendingFeedback()->selections(), PreviewFeedbackBridge::selections(annotations));
  EXPECT_EQ(chat.pendingFeedback()->context(), PreviewFeedbackBridge::context(screen));
  EXPECT_EQ(state().layout().mode(), TarvikShellMode::chat);

  panel.onCopyAnnotations(annotations, screen);
  t->pumpAndSettle();
  auto* clipboard = dynamic_cast<engine::MemoryClipboard*>(&t->binding().platformDispatcher().clipboard());
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(clipboard->text(), std::optional(PreviewFeedbackBridge::text(annotations, screen)));
}

TEST_F(TarvikWorkbenchTest, PreviewRequestsGoToTheFoldersManagedConversationUntilItEnds) {
  engine::ReducedMotion::Scope motion(true);
  WorkbenchHeldRuntime runtime;
  auto sessions = std::make_unique<ManagedWorkspaceSessions>(
      t->loop().executor(), [] { return true; }, "owner",
      [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
      [](const ManagedAgentRequestContext&, std::vector<std::string>) -> awaitable<void> { co_return; }, runtime,
      [] { return false; });
  managed = sessions.get();
  openFolder();
  std::shared_ptr<const ManagedAgentConversation> conversation;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, std::string folder,
         std::shared_ptr<const ManagedAgentConversation>& out) -> awaitable<void> {
        out = co_await s.start(std::nullopt, std::move(folder), "고쳐 줘", {AgentBackendKind::tarvikAgent, "tarvik"}, true);
      }(*sessions, root.string(), conversation),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return conversation && conversation->phase == ManagedAgentPhase::responding; }, 10s));

  PreviewSelection picked;
  picked.valueId = "v1";
  picked.widgetType = "Text";
  const std::vector<PreviewAnnotation> annotations{
      {.number = 1, .intent = PreviewAnnotationIntent::change, .note = "크게", .selection = picked}};
  const PreviewScreenInfo screen{.appName = "cafe", .device = "", .width = 0, .height = 0, .theme = ""};
  EXPECT_EQ(state().addFeedbackToChat(root, annotations, screen), std::nullopt);
  const auto live = sessions->host().conversation(conversation->id);
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(live->pendingScreenFeedback);
  EXPECT_EQ(live->pendingScreenFeedback->selections(), PreviewFeedbackBridge::selections(annotations));

  bool stopped = false;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, std::string id, bool& out) -> awaitable<void> {
        co_await s.host().stop(std::move(id));
        out = true;
      }(*sessions, conversation->id, stopped),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return stopped; }, 10s));
  EXPECT_EQ(state().addFeedbackToChat(root, annotations, screen),
            std::optional<std::string>(TarvikWorkbenchState::kFeedbackSessionEnded));

  t->pumpWidget(engine::SizedBox({}));
  managed = nullptr;
  bool closed = false;
  platform::spawn(
      t->loop().executor(),
      [](ManagedWorkspaceSessions& s, bool& out) -> awaitable<void> {
        co_await s.close();
        out = true;
      }(*sessions, closed),
      "test");
  ASSERT_TRUE(t->runAsync([&] { return closed; }, 10s));
  // The host's disposal finishes on the loop and needs the host until then.
  sessions->dispose();
  t->runAsync([] { return false; }, 100ms);
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
