#include "app/shell/workbench_chat_panels.hpp"

#include "app/agent/agent_tools.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/contracts/testing/contract_fakes.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/shell/testing/held_agent_runtime.hpp"
#include "app/terminal/sessions/testing/fake_pty_launcher.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using PanelsTestRuntime = testing::HeldAgentRuntime;

class WorkbenchChatPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");
    root = fs::temp_directory_path() / ("tarvik-panels-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "lib");
    put("lib/a.dart", "void main() {}\nint x = 1;\n");
    put("lib/b.dart", "int b = 2;\n");
    sessions = std::make_unique<ManagedWorkspaceSessions>(
        loop.executor(), [] { return true; }, "owner",
        [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
        [this](const ManagedAgentRequestContext&, std::vector<std::string>) { return panels->requireManagedEditable(); },
        runtime, [] { return false; });
    panels = std::make_unique<WorkbenchChatPanels>(WorkbenchChatPanels::Options{
        .folder = folder,
        .layout = &layout,
        .mounted = [this] { return mounted; },
        .sessions = [this] { return sessions.get(); },
        .managedStartAllowed = [this] { return startAllowed; },
        .editorSession = [this] { return &editor; },
        .registry = [this] { return &registry; },
        .gateForRoot = [this](std::string r) { return gateFor(std::move(r)); },
    });
  }
  void TearDown() override {
    loop.runUntilComplete(sessions->close());
    sessions->dispose();
    settleFor(std::chrono::milliseconds(20));
    sessions.reset();
    editor.close();
    gate.reset();
    fs::remove_all(root);
  }

  awaitable<FileWorkspaceGate*> gateFor(std::string r) {
    if (gateHold) {
      auto hold = *gateHold;
      co_await hold.get();
    }
    if (!gate) gate = co_await FileWorkspaceGate::open(fs::path(r));
    co_return gate.get();
  }

  /// Writes the file on disk and in the editor's store.
  void put(const std::string& path, const std::string& text) {
    std::ofstream(root / path, std::ios::binary) << text;
    store.files[path] = text;
  }
  std::shared_ptr<EditorDocument> open(const std::string& path) {
    EXPECT_TRUE(loop.runUntilComplete(editor.openDocument(fs::path(path).filename().string(), path)));
    return registry.find(path);
  }
  void type(EditorDocument& document, std::vector<std::string> lines) {
    document.controller().setValue(CodeLineEditingValue{std::move(lines)});
    document.settleNow();
  }
  void settle(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
  }
  void settleFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      loop.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  /// The state error's message of an awaitable, or "" when it completed.
  template <class T>
  std::string errorOf(awaitable<T> work) {
    std::string message = "(running)";
    loop.spawn([](awaitable<T> w, std::string& out) -> awaitable<void> {
      try {
        co_await std::move(w);
        out = "";
      } catch (const platform::StateError& e) {
        out = e.message();
      }
    }(std::move(work), message));
    settle([&] { return message != "(running)"; });
    return message;
  }
  std::shared_ptr<const ManagedAgentConversation> startConversation() {
    auto c = loop.runUntilComplete(
        sessions->start(std::nullopt, root.string(), "고쳐 줘", {AgentBackendKind::tarvikAgent, "tarvik"}, true));
    settle([&] { return c->phase == ManagedAgentPhase::responding; });
    return c;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  fs::path root;
  std::optional<fs::path> folder = std::nullopt;
  testing::FakeHumanEditStore store;
  DocumentBufferRegistry registry{clock};
  EditorSessionBloc editor{loop.executor(), registry, store};
  WorkbenchLayoutState layout{TarvikShellMode::code};
  PanelsTestRuntime runtime;
  std::unique_ptr<FileWorkspaceGate> gate;
  std::optional<platform::SharedResult<void>> gateHold;
  bool mounted = true;
  bool startAllowed = true;
  std::unique_ptr<ManagedWorkspaceSessions> sessions;
  std::unique_ptr<WorkbenchChatPanels> panels;
};

/// The fixture with the temporary folder open.
class WorkbenchChatPanelsOpenTest : public WorkbenchChatPanelsTest {
 protected:
  void SetUp() override {
    WorkbenchChatPanelsTest::SetUp();
    folder = root;
    panels = std::make_unique<WorkbenchChatPanels>(WorkbenchChatPanels::Options{
        .folder = folder,
        .layout = &layout,
        .mounted = [this] { return mounted; },
        .sessions = [this] { return sessions.get(); },
        .managedStartAllowed = [this] { return startAllowed; },
        .editorSession = [this] { return &editor; },
        .registry = [this] { return &registry; },
        .gateForRoot = [this](std::string r) { return gateFor(std::move(r)); },
    });
  }
};

TEST_F(WorkbenchChatPanelsTest, WithoutAFolderTheChatAreaOffersToAddAProject) {
  EXPECT_EQ(panels->chatAreaContent(), ChatAreaContent::noProject);
  EXPECT_EQ(panels->chatSidePanelContent(), ChatSidePanelContent::startCard);
  EXPECT_FALSE(panels->canStartFromCodePanel());
}

TEST_F(WorkbenchChatPanelsOpenTest, EachPlaceShowsTheSelectedConversationOrItsFallback) {
  struct Case {
    TarvikShellMode mode;
    bool selected;
    ChatAreaContent area;
    ChatSidePanelContent side;
  };
  auto c = startConversation();
  for (const auto& k : {Case{TarvikShellMode::code, false, ChatAreaContent::builderChat, ChatSidePanelContent::startCard},
                        Case{TarvikShellMode::chat, false, ChatAreaContent::builderChat, ChatSidePanelContent::nothing},
                        Case{TarvikShellMode::code, true, ChatAreaContent::nothing, ChatSidePanelContent::managedChat},
                        Case{TarvikShellMode::chat, true, ChatAreaContent::managedChat, ChatSidePanelContent::nothing}}) {
    layout.setMode(k.mode);
    if (k.selected) {
      sessions->select(c->id);
    } else {
      sessions->showBuilder(root.string());
    }
    EXPECT_EQ(panels->chatAreaContent(), k.area);
    EXPECT_EQ(panels->chatSidePanelContent(), k.side);
  }
  // The conversation's view keeps one key wherever it shows.
  const auto inArea = panels->managedChatInputs(c, false);
  const auto inPanel = panels->managedChatInputs(c, true);
  EXPECT_EQ(inArea.key, inPanel.key);
  EXPECT_TRUE(inArea.active);
  EXPECT_EQ(inPanel.active, layout.rightPanelShown());
  EXPECT_EQ(panels->managedChatInputs(startConversation(), false).key == inArea.key, false);

  EXPECT_TRUE(panels->canStartFromCodePanel());
  startAllowed = false;  // a managed write is in progress
  EXPECT_FALSE(panels->canStartFromCodePanel());
}

TEST_F(WorkbenchChatPanelsOpenTest, UnsavedOrUndecidedDocumentsRefuseAgentEditsAndBuilderApplies) {
  auto a = open("lib/a.dart");
  auto b = open("lib/b.dart");
  EXPECT_EQ(errorOf(panels->requireManagedEditable()), "");
  EXPECT_TRUE(panels->builderMayApply());

  type(*b, {"int b = 3;", ""});
  EXPECT_EQ(errorOf(panels->requireManagedEditable()), "편집 중인 내용을 저장하거나 정리한 뒤 다시 검토해 주세요.");
  EXPECT_FALSE(panels->builderMayApply());
  type(*b, {"int b = 2;", ""});
  EXPECT_EQ(errorOf(panels->requireManagedEditable()), "");
  EXPECT_TRUE(panels->builderMayApply());

  mounted = false;
  EXPECT_EQ(errorOf(panels->requireManagedEditable()), "편집기를 준비한 뒤 다시 요청해 주세요.");
  EXPECT_FALSE(panels->builderMayApply());
}

TEST_F(WorkbenchChatPanelsOpenTest, AnApprovedAgentEditIsNotWrittenWhileAnotherDocumentIsUnsaved) {
  open("lib/a.dart");
  auto b = open("lib/b.dart");
  type(*b, {"int b = 3;", ""});
  auto c = startConversation();
  ToolResultSink sink("call");
  runtime.sessions.back()->emit(std::shared_ptr<FileEditRequested>(std::make_shared<InProcessFileEditRequest>(
      "e1", FileEditOperation(WriteFileOperation{"lib/a.dart", "agent"}), sink)));
  settle([&] {
    auto* bridge = sessions->bridgeFor(*c);
    return bridge && !bridge->proposals().empty() && bridge->proposals().back().pending();
  });
  auto* bridge = sessions->bridgeFor(*c);
  ASSERT_TRUE(bridge->decide(bridge->proposals().back().id, true));
  settle([&] { return sink.isDelivered(); });
  EXPECT_TRUE(loop.runUntilComplete(sink.outcome()).isError);
  EXPECT_EQ(bridge->proposals().back().phase, ManagedEditPhase::failed);
  std::ifstream in(root / "lib/a.dart", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "void main() {}\nint x = 1;\n");
}

TEST_F(WorkbenchChatPanelsOpenTest, TheReviewOpensInTheTaskSlotAndItsCloseReturnsToTheWorkbench) {
  RenewalTaskController slot;
  bool slotShown = false;
  std::vector<RenewalDestination> destinations;
  std::vector<ManagedReviewPageInputs> pages;
  panels = std::make_unique<WorkbenchChatPanels>(WorkbenchChatPanels::Options{
      .folder = folder,
      .layout = &layout,
      .mounted = [this] { return mounted; },
      .sessions = [this] { return sessions.get(); },
      .managedStartAllowed = [this] { return startAllowed; },
      .editorSession = [this] { return &editor; },
      .registry = [this] { return &registry; },
      .gateForRoot = [this](std::string r) { return gateFor(std::move(r)); },
      .taskSlot = [&]() -> RenewalTaskController* { return slotShown ? &slot : nullptr; },
      .reviewPage = [&](ManagedReviewPageInputs in) -> engine::WidgetRef {
        pages.push_back(std::move(in));
        return engine::SizedBox({});
      },
      .navigate = [&](RenewalDestination d) { destinations.push_back(d); },
  });
  auto c = startConversation();
  ToolResultSink sink("call");
  runtime.sessions.back()->emit(std::shared_ptr<FileEditRequested>(std::make_shared<InProcessFileEditRequest>(
      "e1", FileEditOperation(WriteFileOperation{"lib/a.dart", "agent"}), sink)));
  settle([&] {
    auto* bridge = sessions->bridgeFor(*c);
    return bridge && !bridge->proposals().empty();
  });
  // Without a task slot the chat view shows the review itself.
  EXPECT_FALSE(panels->managedChatInputs(c, false).review);

  slotShown = true;
  auto inputs = panels->managedChatInputs(c, false);
  ASSERT_TRUE(inputs.review);
  std::set<std::string> reported;
  inputs.review([&](const std::set<std::string>& ids) { reported = ids; });
  EXPECT_EQ(destinations, std::vector{RenewalDestination::board});
  ASSERT_TRUE(slot.isOpen());
  EXPECT_EQ(slot.value()->id, c->id);
  EXPECT_EQ(slot.value()->navigationLabel, root.filename().string() + " / 고쳐 줘 / 바뀐 부분");

  engine::WidgetTester tester({400, 300});
  tester.pumpWidget(engine::Builder({.builder = [&](engine::BuildContext& context) { return slot.value()->builder(context); }}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].conversationId, c->id);
  EXPECT_EQ(pages[0].bridge, sessions->bridgeFor(*c));
  EXPECT_EQ(pages[0].title, "고쳐 줘 · " + c->provider.label + "가 바꾸려는 파일 1개");
  pages[0].onPresented({"p1"});
  EXPECT_EQ(reported, std::set<std::string>{"p1"});
  pages[0].onClose();
  EXPECT_FALSE(slot.isOpen());
  EXPECT_EQ(destinations, (std::vector{RenewalDestination::board, RenewalDestination::workbench}));
  tester.pumpWidget(engine::SizedBox({}));
}

TEST_F(WorkbenchChatPanelsOpenTest, CaptureGivesTheSelectionOfTheActiveFileAndValidatesIt) {
  auto a = open("lib/a.dart");
  a->controller().setSelection(CodeLineSelection{1, 0, 1, 3});
  auto context = loop.runUntilComplete(panels->captureManagedEditorContext());
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->path(), "lib/a.dart");
  EXPECT_EQ(context->text(), "int");
  EXPECT_EQ(std::tuple(context->startLine(), context->startColumn(), context->endLine(), context->endColumn()),
            std::tuple(2, 1, 2, 4));
  EXPECT_EQ(context->versionToken().rfind("sha256:" + *a->buffer().diskHash + ":null:", 0), 0u);
  EXPECT_EQ(errorOf(panels->validateManagedEditorContext(*context)), "");

  a->controller().setSelection(CodeLineSelection{0, 0, 0, 4});
  EXPECT_EQ(errorOf(panels->validateManagedEditorContext(*context)),
            "선택 코드가 바뀌었습니다. 기준을 새로 읽거나 비운 뒤 보내 주세요.");
}

// The application state awaits a capture that the workbench may not outlive.
TEST_F(WorkbenchChatPanelsOpenTest, ACaptureWhosePanelsWentAwayFailsWithoutTouchingThem) {
  open("lib/a.dart");
  gateHold.emplace();
  std::string outcome = "(running)";
  loop.spawn([](awaitable<std::optional<ManagedEditorContext>> capture, std::string& out) -> awaitable<void> {
    try {
      co_await std::move(capture);
      out = "";
    } catch (const platform::StateError& e) {
      out = e.message();
    }
  }(panels->captureManagedEditorContext(), outcome));
  settleFor(std::chrono::milliseconds(5));
  panels.reset();
  gateHold->set();
  settle([&] { return outcome != "(running)"; });
  EXPECT_EQ(outcome, "현재 편집기와 작업 공간 권한을 확인해 주세요.");
  gateHold.reset();
}

TEST_F(WorkbenchChatPanelsOpenTest, CaptureFailsForAStaleEditorAndGivesNothingForAToolTab) {
  auto a = open("lib/a.dart");
  open("lib/b.dart");
  // Switching tabs while the capture waits for the gate.
  gateHold.emplace();
  std::string switched = "(running)";
  loop.spawn([](WorkbenchChatPanels& p, std::string& out) -> awaitable<void> {
    try {
      co_await p.captureManagedEditorContext();
      out = "";
    } catch (const platform::StateError& e) {
      out = e.message();
    }
  }(*panels, switched));
  settleFor(std::chrono::milliseconds(5));
  editor.add(ActivateTabRequested{EditorFileTabId{"lib/a.dart"}, editor.state().layout.activeGroupId()});
  gateHold->set();
  settle([&] { return switched != "(running)"; });
  EXPECT_EQ(switched, "선택한 파일이 바뀌었습니다.");
  gateHold.reset();

  // The file changed on disk since the editor read it.
  std::ofstream(root / "lib/a.dart", std::ios::binary) << "changed outside\n";
  EXPECT_EQ(errorOf(panels->captureManagedEditorContext()),
            "디스크의 파일이 바뀌었습니다. 변경 내용을 먼저 확인해 주세요.");

  startAllowed = false;
  EXPECT_EQ(errorOf(panels->captureManagedEditorContext()), "현재 편집기와 작업 공간 권한을 확인해 주세요.");
  startAllowed = true;

  editor.add(OpenToolTabRequested{});
  settle([&] { return editor.state().activeTab() && std::holds_alternative<EditorToolTabId>(*editor.state().activeTab()); });
  EXPECT_FALSE(loop.runUntilComplete(panels->captureManagedEditorContext()).has_value());
  (void)a;
}

struct PanelsTheme {
  std::string name;
  kit::ThemeData theme;
  bool dark;
};

engine::WidgetRef panelsPage(const PanelsTheme& theme, engine::WidgetRef child) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  return kit::KuvoApp({.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(
                                                       theme.theme.colorScheme().surface()),
                                                   .child = std::move(child)}),
                       .theme = theme.theme,
                       .darkTheme = theme.theme,
                       .themeMode = theme.dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

TEST(WorkbenchChatPanelsGolden, TheAddProjectStateAndTheStartCard) {
  engine::ReducedMotion::Scope motion(true);
  WorkbenchLayoutState layout{TarvikShellMode::code};
  for (const auto& theme : {PanelsTheme{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false},
                            PanelsTheme{"dark", views::TarvikTheme::dark(), true}}) {
    SCOPED_TRACE(theme.name);
    WorkbenchChatPanels noFolder({.layout = &layout, .addProject = [] {}});
    engine::WidgetTester area({480, 320});
    area.pumpWidget(panelsPage(theme, noFolder.chatArea()));
    area.pumpAndSettle();
    auto result = area.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/chat_no_project_" + theme.name + ".png");
    EXPECT_TRUE(result.matches) << result.message;

    WorkbenchChatPanels withFolder({.folder = fs::path("/work/app"),
                                    .layout = &layout,
                                    .managedStartAllowed = [] { return true; },
                                    .startFromCodePanel = [] {}});
    engine::WidgetTester side({340, 320});
    side.pumpWidget(panelsPage(theme, withFolder.chatSidePanel()));
    side.pumpAndSettle();
    result = side.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/chat_start_card_" + theme.name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(WorkbenchChatPanelsBuilder, TheBuilderChatIsKeyedByTheActiveBuilderSession) {
  WorkbenchLayoutState layout{TarvikShellMode::chat};
  std::string active = "s1";
  fs::path shownFor;
  WorkbenchChatPanels panels({.folder = fs::path("/work/app"),
                              .layout = &layout,
                              .builderChat = [&](const fs::path& f, std::function<bool()>) -> engine::WidgetRef {
                                shownFor = f;
                                return engine::Text("builder");
                              },
                              .activeBuilderSessionId = [&] { return std::optional<std::string>(active); }});
  const PanelsTheme theme{"dark", views::TarvikTheme::dark(), true};
  for (const char* id : {"s1", "s2"}) {
    active = id;
    engine::WidgetTester t({320, 200});
    t.pumpWidget(panelsPage(theme, panels.chatArea()));
    EXPECT_TRUE(t.exists(engine::find::byKey(engine::ValueKey("workspace-chat-" + active)))) << id;
  }
  EXPECT_EQ(shownFor, fs::path("/work/app"));
}

TEST(WorkbenchChatPanelsHosting, TheWorkbenchShowsThePanelsInItsChatPlaces) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const auto dir = fs::temp_directory_path() / ("tarvik-panels-host-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    engine::WidgetTester t({1100, 680});
    auto preferences = platform::PreferencesStore::openBlocking(t.loop().executor(), dir / "preferences.json");
    ContractRegistry contracts;
    contracts.registerContract<ProcessLauncher>(std::make_shared<testing::FakeLauncher>());
    contracts.registerContract<DiagnosticsSink>(std::make_shared<TarvikDiagnosticsSink>());
    contracts.registerContract<SemanticTokenSink>(std::make_shared<TarvikSemanticTokenSink>());
    bool allowed = true;
    const auto theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp({.home = TarvikWorkbench({.key = engine::ValueKey(std::string("test.workbench")),
                                                        .executor = t.loop().executor(),
                                                        .clock = &t.clock(),
                                                        .contracts = &contracts,
                                                        .preferences = preferences.get(),
                                                        .initialMode = TarvikShellMode::chat,
                                                        .managedStartAllowed = [&] { return allowed; }}),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    using engine::find::byKey;
    EXPECT_TRUE(t.exists(byKey(engine::ValueKey(std::string("tarvik.chat.no_project_empty_state")))));

    auto& state = t.state<TarvikWorkbenchState>(byKey(engine::ValueKey(std::string("test.workbench"))));
    state.layout().setMode(TarvikShellMode::code);
    state.layout().toggleRightPanel();
    t.pumpAndSettle();
    const auto start = byKey(engine::ValueKey(std::string("managed.code.start")));
    ASSERT_TRUE(t.exists(start));
    // Without a folder the start stays disabled, whatever the rights say.
    EXPECT_FALSE(t.widget<views::TarvikButton>(start).props.onPressed);
    t.pumpWidget(engine::SizedBox({}));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvik
