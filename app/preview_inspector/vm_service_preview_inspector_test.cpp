#include "app/preview_inspector/vm_service_preview_inspector.hpp"

#include "app/preview_inspector/fake_vm_app.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using testing::fakeNode;
using testing::FakeVmApp;
using testing::FakeVmClient;
using testing::Json;

const std::string kInspectorHome = "file:///home/me/app/lib/home.dart";

class VmServicePreviewInspectorTest : public ::testing::Test {
 protected:
  VmServicePreviewInspectorTest() { inspector = make("http://127.0.0.1:50123/s3cr3t=/"); }
  ~VmServicePreviewInspectorTest() override {
    if (inspector) inspector->dispose();
    clock.advance(5s);
  }

  std::unique_ptr<VmServicePreviewInspector> make(const std::string& uri) {
    auto opener = [this](std::string target) -> awaitable<std::shared_ptr<VmServiceClient>> {
      opened.push_back(target);
      auto client = std::make_shared<FakeVmClient>(app);
      clients.push_back(client);
      co_return client;
    };
    auto made = std::make_unique<VmServicePreviewInspector>("/home/me/app", uri, loop.executor(), clock, opener,
                                                            [this] { return ++tokens; });
    subscription = made->listenEvents([this](const PreviewInspectorEvent& event) { events.push_back(event); });
    return made;
  }

  PreviewInspectorStatus connect() { return loop.runUntilComplete(inspector->connect()); }
  void arm() { loop.runUntilComplete(inspector->setSelectMode(true)); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) clock.advance(250ms);
  }
  /// A project element picked in the app, so that its ids are issued.
  void pickHome() {
    const auto home = fakeNode("home", "HomePage", true, kInspectorHome, 10, 5);
    app.tree = fakeNode("root", "MyApp", true, "file:///home/me/app/lib/main.dart", 5, 3, {home});
    app.nodes["home"] = home;
    app.nodes["root"] = app.tree;
    app.summary = home;
    app.raw = home;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  FakeVmApp app;
  std::vector<std::string> opened;
  std::vector<std::shared_ptr<FakeVmClient>> clients;
  std::uint32_t tokens = 0xa0;
  std::vector<PreviewInspectorEvent> events;
  platform::Subscription subscription;
  std::unique_ptr<VmServicePreviewInspector> inspector;
};

TEST_F(VmServicePreviewInspectorTest, ConnectsToTheNormalisedAddressAndRegistersRootAndMarker) {
  EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_EQ(opened, std::vector<std::string>{"ws://127.0.0.1:50123/s3cr3t=/ws"});
  EXPECT_EQ(app.pubRoots, (std::vector<std::string>{"file:///home/me/app/", "file:///__tarvik_preview_inspector__/000000a2/"}));
  EXPECT_EQ(toString(*inspector), "VmServicePreviewInspector(ws://127.0.0.1:50123/<token>/ws)");
  EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(VmServicePreviewInspectorTest, ConnectNamesWhyTheAppCannotBeInspected) {
  using Cause = PreviewInspectorUnavailableCause;
  using Isolate = FakeVmApp::Isolate;
  struct Case {
    std::vector<Isolate> isolates;
    Json tracked;
    Cause cause;
  };
  const std::vector<std::string> partial{"ext.flutter.inspector.show"};
  const Case cases[] = {
      {{}, true, Cause::noIsolate},
      {{{"isolates/1", "main", partial, false}}, true, Cause::noInspector},
      {{{"isolates/1", "main", testing::kFullInspector, true}}, true, Cause::noInspector},
      {{{"isolates/1", "main", testing::kFullInspector, false}}, false, Cause::widgetCreationNotTracked},
      {{{"isolates/1", "main", testing::kFullInspector, false}}, nullptr, Cause::widgetCreationNotTracked},
  };
  for (const auto& c : cases) {
    app.isolates = c.isolates;
    app.tracked = c.tracked;
    const auto closesBefore = clients.size();
    EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorUnavailable::of(c.cause)))
        << static_cast<int>(c.cause);
    // The client is closed, and the next connect starts afresh.
    ASSERT_EQ(clients.size(), closesBefore + 1);
    EXPECT_EQ(clients.back()->closes, 1);
  }
}

TEST_F(VmServicePreviewInspectorTest, MainIsolateIsTriedFirst) {
  app.isolates = {{"isolates/2", "worker", testing::kFullInspector, false},
                  {"isolates/1", "main.dart", testing::kFullInspector, false}};
  EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_EQ(app.isolateOfCalls.front(), "isolates/1");
}

TEST_F(VmServicePreviewInspectorTest, OnlyLoopbackAddressesAreOpened) {
  inspector = make("http://10.1.2.3:50123/s3cr3t=/");
  EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorUnavailable::of(
                           PreviewInspectorUnavailableCause::connectionFailed)));
  EXPECT_TRUE(opened.empty());
}

TEST_F(VmServicePreviewInspectorTest, RelativeProjectRootIsRefused) {
  EXPECT_THROW(VmServicePreviewInspector("app", "ws://127.0.0.1:1/t/ws", loop.executor(), clock),
               platform::ArgumentError);
}

TEST_F(VmServicePreviewInspectorTest, ConnectAfterDisposeTouchesNothing) {
  inspector->dispose();
  inspector->dispose();
  EXPECT_EQ(connect(), PreviewInspectorStatus(PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::disposed)));
  EXPECT_TRUE(opened.empty());
  loop.runUntilComplete(inspector->setSelectMode(true));
  EXPECT_TRUE(events.empty());
}

TEST_F(VmServicePreviewInspectorTest, ConcurrentConnectsShareOneClient) {
  std::vector<PreviewInspectorStatus> answers;
  for (int i = 0; i < 2; ++i) {
    loop.spawn([](VmServicePreviewInspector& in, std::vector<PreviewInspectorStatus>& out) -> awaitable<void> {
      out.push_back(co_await in.connect());
    }(*inspector, answers));
  }
  clock.flush();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(VmServicePreviewInspectorTest, ArmingWithoutAConnectionSaysSo) {
  arm();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], PreviewInspectorEvent(PreviewInspectorDisconnected{std::string(kInspectorNotConnected)}));
}

TEST_F(VmServicePreviewInspectorTest, PickIsReportedOnce) {
  connect();
  arm();
  EXPECT_TRUE(app.selectMode);
  pickHome();
  ticks(3);
  ASSERT_EQ(events.size(), 1u);
  const auto& picked = std::get<PreviewSelectionChanged>(events[0]).selection;
  EXPECT_EQ(picked.valueId, "home");
  EXPECT_EQ(picked.location, (PreviewSourceLocation{"lib/home.dart", 10, 5}));
  EXPECT_EQ(picked.path.size(), 2u);
}

TEST_F(VmServicePreviewInspectorTest, SevenFailedPollsKeepTheSessionTheEighthDisconnects) {
  connect();
  arm();
  app.failSummaries = 100;
  ticks(7);
  EXPECT_TRUE(events.empty());
  ticks(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], PreviewInspectorEvent(PreviewInspectorDisconnected{std::string(kInspectorAppUnresponsive)}));
  const auto polls = app.count("getSelectedSummaryWidget");
  ticks(8);
  EXPECT_EQ(app.count("getSelectedSummaryWidget"), polls);  // no longer polled
}

TEST_F(VmServicePreviewInspectorTest, HotRestartResetsOnceAndTheNextSelectAttachesAnew) {
  connect();
  arm();
  pickHome();
  ticks(1);
  const auto firstMarker = app.pubRoots.back();
  const auto firstGroup = app.groups.back();
  app.restart();
  clients.back()->emitEvent({"Isolate", "IsolateReload", "", ""});
  clock.flush();
  ticks(8);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], PreviewInspectorEvent(PreviewSelectModeReset{PreviewSelectModeResetReason::appRestarted}));

  // The old id means nothing in the new generation; the session is new.
  EXPECT_EQ(loop.runUntilComplete(inspector->select("home")), std::nullopt);
  EXPECT_NE(app.pubRoots.back(), firstMarker);
  EXPECT_EQ(opened.size(), 1u);  // the client was kept
  arm();
  ticks(1);
  EXPECT_NE(app.groups.back(), firstGroup);
}

TEST_F(VmServicePreviewInspectorTest, ResolveFindsTheElementAgainAfterARestart) {
  connect();
  arm();
  pickHome();
  ticks(1);
  const auto query = PreviewResolveQuery::fromSelection(std::get<PreviewSelectionChanged>(events[0]).selection);
  app.restart();
  pickHome();
  app.tree = fakeNode("root2", "MyApp", true, "file:///home/me/app/lib/main.dart", 5, 3,
                      {fakeNode("home2", "HomePage", true, kInspectorHome, 10, 5)});
  const auto found = loop.runUntilComplete(inspector->resolve(*query));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->valueId, "home2");
  EXPECT_EQ(found->path.size(), 2u);
}

TEST_F(VmServicePreviewInspectorTest, LeavingSelectModeInTheAppIsReported) {
  connect();
  arm();
  app.selectMode = false;
  ticks(4);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], PreviewInspectorEvent(PreviewSelectModeReset{PreviewSelectModeResetReason::exitedInApp}));
}

TEST_F(VmServicePreviewInspectorTest, NonProjectPickIsReportedWithinFourPollsAndOnlyOnce) {
  connect();
  arm();
  app.raw = fakeNode("raw1", "DebugBanner", false, "file:///sdk/flutter/lib/banner.dart", 1, 1);
  ticks(4);
  ASSERT_EQ(events.size(), 1u);
  const auto& picked = std::get<PreviewSelectionChanged>(events[0]).selection;
  EXPECT_EQ(picked.valueId, "raw1");
  EXPECT_EQ(picked.widgetType, "DebugBanner");
  EXPECT_FALSE(picked.isProject);
  EXPECT_TRUE(picked.path.empty());
  ticks(8);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(VmServicePreviewInspectorTest, BurstOfHighlightsIsOneCallForTheNewest) {
  connect();
  arm();
  pickHome();
  ticks(1);
  ASSERT_EQ(events.size(), 1u);
  clients.back()->pause();  // a select keeps the queue busy meanwhile
  loop.spawn([](VmServicePreviewInspector& in) -> awaitable<void> { co_await in.select("home"); }(*inspector));
  for (const char* id : {"root", "home", "root"}) {
    loop.spawn([](VmServicePreviewInspector& in, std::string target) -> awaitable<void> {
      co_await in.highlight(std::move(target));
    }(*inspector, id));
  }
  clock.flush();
  clients.back()->resume();
  clock.flush();
  ASSERT_EQ(app.selections.size(), 2u);  // the select's own, then one highlight
  EXPECT_EQ(app.selections[0].first, "home");
  EXPECT_EQ(app.selections[1].first, "root");
}

TEST_F(VmServicePreviewInspectorTest, TickWhileASelectRunsDoesNotPoll) {
  connect();
  arm();
  pickHome();
  ticks(1);
  clients.back()->pause();
  loop.spawn([](VmServicePreviewInspector& in) -> awaitable<void> { co_await in.select("home"); }(*inspector));
  clock.flush();
  const auto polls = app.count("getSelectedSummaryWidget");
  ticks(1);
  clients.back()->resume();
  clock.flush();
  // Only the select's own read-back reached the app.
  EXPECT_EQ(app.count("getSelectedSummaryWidget"), polls + 1);
  ticks(1);
  EXPECT_EQ(app.count("getSelectedSummaryWidget"), polls + 2);
}

TEST_F(VmServicePreviewInspectorTest, EndOfConnectionIsReportedOnceAndDisposeReportsNothing) {
  connect();
  arm();
  clients.back()->end();
  clients.back()->end();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], PreviewInspectorEvent(PreviewInspectorDisconnected{std::string(kInspectorSocketClosed)}));

  // A new connect opens a new client; disposing it releases the app's state quietly.
  connect();
  arm();
  const auto marker = app.pubRoots.back();
  inspector->dispose();
  clock.advance(5s);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(app.selectMode);
  EXPECT_EQ(app.count("disposeGroup"), 1);
  EXPECT_EQ(std::find(app.pubRoots.begin(), app.pubRoots.end(), marker), app.pubRoots.end());
  EXPECT_EQ(clients.back()->closes, 1);
}

}  // namespace
}  // namespace tarvik
