#include "app/run/preview/editor_preview_tab.hpp"

#include "app/run/preview/preview_tab_test_support.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"

#include "app/design/components/components/control/button.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;
using platform::webview::FakeWebViewFactory;

engine::Key tabKey(const std::string& name) { return engine::ValueKey(name); }

/// An inspector that connects at once and reports what the test emits.
class FakePreviewInspector final : public PreviewInspector {
 public:
  platform::Subscription listenEvents(std::function<void(const PreviewInspectorEvent&)> onEvent) override {
    listener = std::move(onEvent);
    return platform::Subscription([this] { listener = nullptr; });
  }
  awaitable<PreviewInspectorStatus> connect() override { co_return PreviewInspectorReady{}; }
  awaitable<void> setSelectMode(bool on) override {
    selectMode = on;
    co_return;
  }
  awaitable<std::optional<PreviewSelection>> select(std::string) override { co_return std::nullopt; }
  awaitable<void> highlight(std::string) override { co_return; }
  awaitable<std::optional<PreviewSelection>> resolve(PreviewResolveQuery) override { co_return std::nullopt; }
  void emit(const PreviewInspectorEvent& event) {
    if (listener) listener(event);
  }
  std::function<void(const PreviewInspectorEvent&)> listener;
  bool selectMode = false;
};

RunTarget flutterTarget(const std::string& name) {
  return RunTarget{.name = name, .kind = RunTargetKind::flutterApp, .directory = "/w/" + name};
}
RunTarget jasprTarget(const std::string& name) {
  return RunTarget{.name = name, .kind = RunTargetKind::jasprWeb, .directory = "/w/" + name};
}

const std::string kVmService = "http://127.0.0.1:40123/s3cr3tT0k3n=/";

class EditorPreviewTabTest : public ::testing::Test {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  void TearDown() override {
    if (mounted) unmount();
  }

  EditorPreviewTab::Props base(std::vector<RunTarget> targets, PreviewRunState state) {
    EditorPreviewTab::Props p;
    p.targets = std::move(targets);
    if (!p.targets.empty()) p.selectedTargetId = p.targets.front().id();
    p.state = std::move(state);
    p.onRun = [this] { ++runs; };
    p.onHide = [] {};
    p.onShowOutput = [this] { ++outputs; };
    p.onStop = [this] { ++stops; };
    p.webViewFactory = &factory;
    p.surface = [](platform::webview::WebViewController&) {
      return engine::WidgetRef(engine::ColoredBox({.key = tabKey("test.page"), .color = engine::Color(0xFF3366CC)}));
    };
    return p;
  }
  void show(EditorPreviewTab::Props p) {
    auto build = [p = std::move(p)] { return engine::WidgetRef(EditorPreviewTab(p)); };
    if (!mounted) {
      t.pumpWidget(host.root(build));
      mounted = true;
    } else {
      host.setBuild(build);
    }
    t.pumpAndSettle();
  }
  void unmount() {
    host.setBuild([] { return engine::WidgetRef(engine::SizedBox({})); });
    t.pumpAndSettle();
  }
  bool enabled(const std::string& key) { return t.widget<kit::Button>(byKey(tabKey(key))).props.enabled.value_or(true); }

  preview_test::Host host;
  engine::WidgetTester t{{900, 760}};
  FakeWebViewFactory factory;
  int runs = 0, outputs = 0, stops = 0;
  bool mounted = false;
};

TEST_F(EditorPreviewTabTest, EmptyStatesFollowTheRunStateAndOfferTheNextStep) {
  struct Case {
    std::vector<RunTarget> targets;
    PreviewRunState state;
    std::string title;
    std::string description;
    std::vector<std::string> buttons;
    std::optional<std::string> noTargetReason{};
  };
  const std::vector<Case> cases = {
      // A Flutter package the detection could not take says what it lacks instead.
      {{}, PreviewIdle{}, "미리보기할 앱이 없어요", "web 폴더가 없어요.", {}, std::string("web 폴더가 없어요.")},
      {{RunTarget{.name = "cli", .kind = RunTargetKind::dartApp, .directory = "/w/cli"}},
       PreviewWaiting{},
       "미리보기할 앱이 없어요",
       "pubspec.yaml 에서 Flutter · Jaspr 앱을 찾지 못했어요.",
       {}},
      {{flutterTarget("app")}, PreviewIdle{}, "앱이 아직 뜨지 않았어요", "미리보기할 앱을 고르고 실행해 주세요", {"tarvik.preview.run"}},
      {{flutterTarget("app")},
       PreviewWaiting{},
       "앱이 뜨는 중이에요",
       "flutter run 이 주소를 알려 주면 바로 보여 드려요",
       {"tarvik.preview.show_output", "tarvik.preview.stop", "tarvik.preview.loading"}},
      {{jasprTarget("site")}, PreviewWaiting{}, "앱이 뜨는 중이에요", "jaspr serve 가 주소를 알려 주면 바로 보여 드려요", {}},
      {{flutterTarget("app")},
       PreviewFailed{"flutter 를 찾을 수 없어요"},
       "미리보기를 실행하지 못했어요",
       "",
       {"tarvik.preview.show_output", "tarvik.preview.run"}},
      {{flutterTarget("app")}, PreviewEnded{1}, "러너가 종료됐어요 (종료 코드 1)", "", {"tarvik.preview.run"}},
      {{flutterTarget("app")}, PreviewEnded{}, "러너가 종료됐어요", "", {"tarvik.preview.run"}},
  };
  for (const auto& c : cases) {
    auto props = base(c.targets, c.state);
    props.noTargetReason = c.noTargetReason;
    show(std::move(props));
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(t.exists(byKey(tabKey("tarvik.preview.empty"))));
    EXPECT_TRUE(t.exists(text(c.title)));
    if (!c.description.empty()) {
      EXPECT_TRUE(t.exists(text(c.description)));
    }
    for (const auto& button : c.buttons) EXPECT_TRUE(t.exists(byKey(tabKey(button)))) << button;
    if (c.buttons.empty()) {
      EXPECT_FALSE(t.exists(byKey(tabKey("tarvik.preview.run"))));
    }
  }
  EXPECT_TRUE(factory.controllers.empty());
}

TEST_F(EditorPreviewTabTest, AFailedReloadKeepsTheLastGoodPageOnlyWhenAsked) {
  const PreviewShowing showing{.url = "http://127.0.0.1:8123/",
                               .lastReload = FlutterReloadFailed{FlutterReloadKind::reload, "lib/main.dart:12"}};
  auto props = base({flutterTarget("app")}, showing);
  show(props);
  EXPECT_TRUE(t.exists(byKey(tabKey("test.page"))));
  EXPECT_TRUE(t.exists(text("반영 실패 · lib/main.dart:12")));
  EXPECT_TRUE(enabled("tarvik.preview.reload"));
  t.tap(byKey(tabKey("tarvik.preview.reload")));
  t.pumpAndSettle();
  ASSERT_EQ(factory.controllers.size(), 1u);

  props.keepLastGood = false;
  show(props);
  EXPECT_FALSE(t.exists(byKey(tabKey("test.page"))));
  EXPECT_TRUE(t.exists(text("변경 사항을 반영하지 못했어요")));
  EXPECT_TRUE(t.exists(textContaining("반영 실패 · lib/main.dart:12\n오류를 고친 뒤")));
  EXPECT_FALSE(enabled("tarvik.preview.reload"));
  EXPECT_FALSE(t.exists(byKey(tabKey("tarvik.preview.inspect.notice"))));
}

TEST_F(EditorPreviewTabTest, TwoPreviewableTargetsGetAnAppSelector) {
  show(base({flutterTarget("app")}, PreviewIdle{}));
  EXPECT_FALSE(t.exists(byKey(tabKey("tarvik.preview.app_selector"))));
  show(base({flutterTarget("app"), jasprTarget("site")}, PreviewIdle{}));
  EXPECT_TRUE(t.exists(byKey(tabKey("tarvik.preview.app_selector"))));
}

/// The workbench's side: one controller per target id and a record of what reached the
/// chat and the clipboard.
struct Workbench {
  explicit Workbench(engine::WidgetTester& t) : t(t) {}
  PreviewInspectController* controllerFor(const std::optional<std::string>& id) {
    if (!id) return nullptr;
    auto& slot = controllers[*id];
    if (!slot) slot = std::make_unique<PreviewInspectController>(t.loop().executor());
    return slot.get();
  }
  engine::WidgetTester& t;
  std::map<std::string, std::unique_ptr<PreviewInspectController>> controllers;
  std::vector<FakePreviewInspector*> inspectors;
  std::vector<std::string> addresses;
  std::optional<std::string> sendError;
  std::vector<std::pair<std::vector<PreviewAnnotation>, PreviewScreenInfo>> sent, copied;
  PreviewInspectRequests requests;
};

TEST_F(EditorPreviewTabTest, ARequestTravelsFromAPickToTheChatOrTheClipboard) {
  Workbench bench(t);
  auto props = base({flutterTarget("app")}, PreviewShowing{.url = "http://127.0.0.1:8123/", .vmService = kVmService});
  props.inspectorFactory = [&](const std::string& address) {
    bench.addresses.push_back(address);
    auto inspector = std::make_unique<FakePreviewInspector>();
    bench.inspectors.push_back(inspector.get());
    return std::unique_ptr<PreviewInspector>(std::move(inspector));
  };
  props.inspectControllerFor = [&](const std::optional<std::string>& id) { return bench.controllerFor(id); };
  props.inspectRequests = &bench.requests;
  props.onSendToChat = [&](const std::vector<PreviewAnnotation>& a, const PreviewScreenInfo& info) {
    bench.sent.emplace_back(a, info);
    return bench.sendError;
  };
  props.onCopyAnnotations = [&](const std::vector<PreviewAnnotation>& a, const PreviewScreenInfo& info) {
    bench.copied.emplace_back(a, info);
  };
  show(props);
  ASSERT_EQ(bench.inspectors.size(), 1u);
  EXPECT_EQ(bench.addresses, std::vector<std::string>{kVmService});
  EXPECT_FALSE(t.exists(textContaining("s3cr3t")));

  t.tap(byKey(tabKey("tarvik.preview.inspect.toggle")));
  t.runAsync([&] { return bench.inspectors[0]->selectMode; });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("요소를 눌러 AI에게 보낼 수정 요청을 남겨 보세요")));

  PreviewSelection picked{.valueId = "v1",
                          .widgetType = "ElevatedButton",
                          .text = std::string("저장"),
                          .location = PreviewSourceLocation{"lib/home.dart", 42, 7},
                          .path = {{"v0", "Scaffold", std::nullopt}, {"v1", "ElevatedButton", std::nullopt}},
                          .bounds = std::nullopt,
                          .isProject = true,
                          .substitutedFrom = std::nullopt};
  bench.inspectors[0]->emit(PreviewSelectionChanged{picked});
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKey(tabKey("tarvik.preview.inspect.card"))));
  t.enterText(byKey(tabKey("tarvik.preview.inspect.card.request")), "색을 바꿔 주세요");
  t.tap(byKey(tabKey("tarvik.preview.inspect.card.add")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKey(tabKey("tarvik.preview.inspect.list"))));
  EXPECT_TRUE(t.exists(text("요청 1개 · 더 고르거나 채팅으로 보내세요")));

  bench.sendError = "열린 폴더가 없어요";
  t.tap(byKey(tabKey("tarvik.preview.inspect.list.send")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(tabKey("tarvik.preview.inspect.handoff_error"))));
  EXPECT_TRUE(t.exists(byKey(tabKey("tarvik.preview.inspect.list"))));
  t.tap(byKey(tabKey("tarvik.preview.inspect.handoff_error.dismiss")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(tabKey("tarvik.preview.inspect.handoff_error"))));

  t.tap(byKey(tabKey("tarvik.preview.inspect.list.copy")));
  ASSERT_EQ(bench.copied.size(), 1u);
  EXPECT_EQ(bench.copied[0].first.at(0).note, "색을 바꿔 주세요");
  EXPECT_EQ(bench.copied[0].second, (PreviewScreenInfo{"app", "데스크탑", 1280, 800, ""}));

  bench.sendError.reset();
  t.tap(byKey(tabKey("tarvik.preview.inspect.list.send")));
  t.pumpAndSettle();
  EXPECT_EQ(bench.sent.size(), 2u);
  EXPECT_FALSE(t.exists(byKey(tabKey("tarvik.preview.inspect.list"))));
  EXPECT_TRUE(t.exists(text("요청 1개를 채팅에 담았어요 · 채팅에서 확인하고 보내세요")));

  // The app restarts under another address: picking is reset and the tab attaches anew.
  props.state = PreviewShowing{.url = "http://127.0.0.1:8123/", .vmService = "http://127.0.0.1:40124/other=/"};
  show(props);
  EXPECT_TRUE(t.exists(text("앱이 다시 시작돼 요소 선택이 꺼졌어요")));
  EXPECT_EQ(bench.inspectors.size(), 2u);
  unmount();
}

TEST_F(EditorPreviewTabTest, AnInspectRequestMadeBeforeTheTabWaitsForIt) {
  Workbench bench(t);
  bench.requests.request();
  auto props = base({flutterTarget("app")}, PreviewShowing{.url = "http://127.0.0.1:8123/", .vmService = kVmService});
  props.inspectorFactory = [&](const std::string&) {
    auto inspector = std::make_unique<FakePreviewInspector>();
    bench.inspectors.push_back(inspector.get());
    return std::unique_ptr<PreviewInspector>(std::move(inspector));
  };
  props.inspectControllerFor = [&](const std::optional<std::string>& id) { return bench.controllerFor(id); };
  props.inspectRequests = &bench.requests;
  show(props);
  ASSERT_TRUE(t.runAsync([&] { return bench.inspectors.size() == 1 && bench.inspectors[0]->selectMode; }, 5000ms));
  EXPECT_FALSE(bench.requests.take());

  bench.requests.request();
  t.runAsync([&] { return !bench.inspectors[0]->selectMode; }, 5000ms);
  EXPECT_FALSE(bench.inspectors[0]->selectMode);
  unmount();
}

/// The tab over a real session manager whose `flutter` is a small script on the PATH: it
/// takes a moment, prints its debug service and the served address, then one hot reload.
TEST_F(EditorPreviewTabTest, AFakeFlutterRunGoesFromTheEmptyStatesToAFramedPage) {
  char pattern[] = "/tmp/tarvik-preview-tab-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::filesystem::create_directories(root / "tools");
  std::filesystem::create_directories(root / "app" / "web");
  std::ofstream(root / "app" / "web" / "index.html") << "<button>OK</button>";
  {
    std::ofstream script(root / "tools" / "flutter");
    script << "#!/bin/sh\n"
              "sleep 1\n"
              "echo 'Debug service listening on ws://127.0.0.1:40123/s3cr3tT0k3n=/ws'\n"
              "echo 'lib/main.dart is being served at http://127.0.0.1:8123'\n"
              "sleep 1\n"
              "echo 'Performing hot reload...'\n"
              "echo 'Reloaded 3 of 712 libraries in 1,234ms.'\n"
              "while read line; do :; done\n";
  }
  std::filesystem::permissions(root / "tools" / "flutter", std::filesystem::perms::owner_all);
  const auto executor = t.loop().executor();
  ToolchainProcessLauncher launcher(
      executor, ToolchainProcessLauncher::Options{
                    .ptySpawner = std::make_shared<DesktopPtySpawner>(executor, t.clock()),
                    .parentEnvironment = EnvironmentMap{{"PATH", (root / "tools").string() + ":/usr/bin:/bin"},
                                                        {"HOME", root.string()}}});
  TerminalSessionManager manager(launcher, executor, t.clock(),
                                 {.workspaceRoot = root.string(), .shell = PosixLoginShell{"/bin/sh"}});
  const RunTarget target{.name = "app", .kind = RunTargetKind::flutterApp, .directory = (root / "app").string()};
  auto props = [&] {
    auto p = base({target}, manager.previewStateFor(target.previewRunId()));
    p.onRun = [&] { platform::spawn(executor, [](TerminalSessionManager& m, RunTarget r) -> awaitable<void> {
                      co_await m.openPreview(r);
                    }(manager, target), "test"); };
    return p;
  };
  auto stateIs = [&](auto probe) { return std::visit(probe, manager.previewStateFor(target.previewRunId())); };

  show(props());
  EXPECT_TRUE(t.exists(text("앱이 아직 뜨지 않았어요")));
  t.tap(byKey(tabKey("tarvik.preview.run")));
  ASSERT_TRUE(t.runAsync([&] { return stateIs([](const auto& s) { return std::is_same_v<std::decay_t<decltype(s)>, PreviewWaiting>; }); }, 20000ms));
  show(props());
  EXPECT_TRUE(t.exists(text("flutter run 이 주소를 알려 주면 바로 보여 드려요")));

  ASSERT_TRUE(t.runAsync([&] {
    const auto state = manager.previewStateFor(target.previewRunId());
    const auto* showing = std::get_if<PreviewShowing>(&state);
    return showing && showing->lastReload && std::holds_alternative<FlutterReloadSucceeded>(*showing->lastReload);
  }, 20000ms));
  show(props());
  EXPECT_TRUE(t.exists(byKey(tabKey("test.page"))));
  ASSERT_EQ(factory.controllers.size(), 1u);
  EXPECT_TRUE(t.runAsync([&] { return !factory.controllers[0]->loadedUrls.empty(); }, 5000ms));
  EXPECT_EQ(factory.controllers[0]->loadedUrls.at(0), "http://127.0.0.1:8123");
  EXPECT_TRUE(t.exists(text("반영됨 · 1.2초")));
  EXPECT_TRUE(t.exists(text("127.0.0.1:8123")));
  EXPECT_FALSE(t.exists(textContaining("s3cr3t")));

  unmount();
  mounted = false;
  bool ended = false;
  platform::spawn(executor, [](TerminalSessionManager& m, bool& done) -> awaitable<void> {
    co_await m.terminateAll();
    done = true;
  }(manager, ended), "test");
  for (int i = 0; i < 40 && !ended; ++i) {
    t.runAsync([&] { return ended; }, 250ms);
    t.clock().advance(500ms);
  }
  EXPECT_TRUE(ended);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarvik
