#include "app/preview_inspector/preview_inspect_controller.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tarvik {
namespace {

PreviewSelection controllerSelection(const std::string& id, std::vector<std::string> pathIds = {},
                                     std::optional<std::string> file = "lib/home.dart") {
  PreviewSelection selection;
  selection.valueId = id;
  selection.widgetType = "W" + id;
  if (file) {
    selection.location = PreviewSourceLocation{*file, 1, 1};
    selection.isProject = true;
  }
  for (const auto& node : pathIds) selection.path.push_back({node, "W" + node, std::nullopt});
  return selection;
}

/// An inspector whose answers the test sets.
class ScriptedInspector final : public PreviewInspector {
 public:
  platform::Subscription listenEvents(std::function<void(const PreviewInspectorEvent&)> onEvent) override {
    return events.listen(std::move(onEvent));
  }
  awaitable<PreviewInspectorStatus> connect() override {
    ++connects;
    while (holdConnect) co_await gate.wait();
    co_return status;
  }
  awaitable<void> setSelectMode(bool on) override {
    selectModes.push_back(on);
    co_return;
  }
  awaitable<std::optional<PreviewSelection>> select(std::string valueId) override {
    auto it = selectable.find(valueId);
    co_return it == selectable.end() ? std::nullopt : std::optional(it->second);
  }
  awaitable<void> highlight(std::string valueId) override {
    highlights.push_back(valueId);
    co_return;
  }
  awaitable<std::optional<PreviewSelection>> resolve(PreviewResolveQuery query) override {
    auto it = resolvable.find(query.location.file);
    co_return it == resolvable.end() ? std::nullopt : std::optional(it->second);
  }
  void release() {
    holdConnect = false;
    gate.notifyAll();
  }

  platform::Broadcast<PreviewInspectorEvent> events;
  PreviewInspectorStatus status = PreviewInspectorReady{};
  bool holdConnect = false;
  platform::WaitList gate;
  int connects = 0;
  std::vector<bool> selectModes;
  std::vector<std::string> highlights;
  std::map<std::string, PreviewSelection> selectable;
  std::map<std::string, PreviewSelection> resolvable;
};

class PreviewInspectControllerTest : public ::testing::Test {
 protected:
  PreviewInspectControllerTest() {
    listener = controller.addListener([this] { ++notifications; });
  }
  void run(awaitable<void> task) { loop.runUntilComplete(std::move(task)); }
  void turnOn() {
    controller.attach(inspector);
    run(controller.enable());
    ASSERT_TRUE(std::holds_alternative<PreviewInspectOn>(controller.mode()));
  }
  void pick(PreviewSelection selection) { inspector.events.emit(PreviewSelectionChanged{std::move(selection)}); }
  void annotate(const std::string& id, const std::string& note, std::optional<std::string> file = "lib/home.dart") {
    pick(controllerSelection(id, {}, file));
    controller.addAnnotation(PreviewAnnotationIntent::change, note);
  }

  platform::EventLoop loop;
  ScriptedInspector inspector;
  PreviewInspectController controller{loop.executor()};
  int notifications = 0;
  platform::Subscription listener;
};

TEST_F(PreviewInspectControllerTest, EnableNeedsAnInspectorAndSwitchesSelectModeOn) {
  run(controller.enable());
  EXPECT_TRUE(std::holds_alternative<PreviewInspectOff>(controller.mode()));
  EXPECT_EQ(notifications, 0);
  turnOn();
  EXPECT_EQ(inspector.selectModes, std::vector<bool>{true});
  run(controller.enable());  // already on
  EXPECT_EQ(inspector.connects, 1);
}

TEST_F(PreviewInspectControllerTest, ToggleTwiceQuicklyEndsOff) {
  controller.attach(inspector);
  inspector.holdConnect = true;
  loop.spawn(controller.toggle());
  loop.poll();
  EXPECT_TRUE(std::holds_alternative<PreviewInspectArming>(controller.mode()));
  pick(controllerSelection("early"));  // ignored while arming
  EXPECT_FALSE(controller.draft());
  run(controller.toggle());
  inspector.release();
  loop.poll();
  EXPECT_TRUE(std::holds_alternative<PreviewInspectOff>(controller.mode()));
  EXPECT_EQ(inspector.selectModes, std::vector<bool>{false});
}

TEST_F(PreviewInspectControllerTest, UnavailableAppIsShownUntilTheNextAttach) {
  controller.attach(inspector);
  inspector.status = PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::noInspector);
  run(controller.enable());
  const auto* unavailable = std::get_if<PreviewInspectUnavailable>(&controller.mode());
  ASSERT_TRUE(unavailable);
  EXPECT_EQ(unavailable->cause, PreviewInspectorUnavailableCause::noInspector);
  EXPECT_EQ(unavailable->message, messageOf(PreviewInspectorUnavailableCause::noInspector));
  ScriptedInspector next;
  controller.attach(next);
  EXPECT_TRUE(std::holds_alternative<PreviewInspectOff>(controller.mode()));
}

TEST_F(PreviewInspectControllerTest, AnnotationsAreTrimmedNumberedAndRenumbered) {
  turnOn();
  pick(controllerSelection("a"));
  controller.addAnnotation(PreviewAnnotationIntent::change, " \t\n ");
  EXPECT_TRUE(controller.annotations().empty());
  controller.addAnnotation(PreviewAnnotationIntent::question, "  더 크게  ");
  ASSERT_EQ(controller.annotations().size(), 1u);
  EXPECT_EQ(controller.annotations()[0].note, "더 크게");
  EXPECT_FALSE(controller.draft());
  annotate("b", "two");
  annotate("c", "three");
  controller.hover(3);
  const auto before = notifications;
  controller.removeAnnotation(7);
  EXPECT_EQ(notifications, before);
  controller.removeAnnotation(2);
  const auto list = controller.annotations();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].number, 2);
  EXPECT_EQ(list[1].note, "three");
  EXPECT_EQ(controller.hovered(), std::nullopt);
}

TEST_F(PreviewInspectControllerTest, PickingAChipKeepsThePathAndAnotherElementReplacesIt) {
  turnOn();
  pick(controllerSelection("leaf", {"root", "mid", "leaf"}));
  EXPECT_EQ(controller.draftPath().size(), 3u);
  pick(controllerSelection("mid", {"root", "mid"}));
  EXPECT_EQ(controller.draft()->valueId, "mid");
  EXPECT_EQ(controller.draftPath().size(), 3u);
  pick(controllerSelection("other", {"other"}));
  EXPECT_EQ(controller.draftPath().size(), 1u);
  inspector.selectable["root"] = controllerSelection("root", {"root"});
  run(controller.changeTarget("root"));
  EXPECT_EQ(controller.draft()->valueId, "root");
  EXPECT_EQ(controller.draftPath().size(), 1u);  // the chips stay
}

TEST_F(PreviewInspectControllerTest, HotRestartMarksStaleAndEnablingFindsThemAgain) {
  turnOn();
  annotate("a", "one", "lib/a.dart");
  annotate("b", "two", "lib/b.dart");
  annotate("n", "three", std::nullopt);  // not the project's own: never re-resolved
  inspector.events.emit(PreviewSelectModeReset{PreviewSelectModeResetReason::appRestarted});
  EXPECT_TRUE(std::holds_alternative<PreviewInspectReset>(controller.mode()));
  for (const auto& annotation : controller.annotations()) EXPECT_TRUE(annotation.stale);

  controller.hover(1);
  EXPECT_TRUE(inspector.highlights.empty());  // stale: nothing to highlight

  inspector.resolvable["lib/a.dart"] = controllerSelection("a2", {}, "lib/a.dart");
  run(controller.enable());
  loop.poll();
  const auto list = controller.annotations();
  EXPECT_FALSE(list[0].stale);
  EXPECT_EQ(list[0].selection.valueId, "a2");
  EXPECT_EQ(list[0].note, "one");
  EXPECT_TRUE(list[1].stale);
  EXPECT_TRUE(list[2].stale);
  controller.hover(std::nullopt);
  controller.hover(1);
  loop.poll();
  EXPECT_EQ(inspector.highlights, std::vector<std::string>{"a2"});
}

TEST_F(PreviewInspectControllerTest, EventsOfTheInspectorChangeTheMode) {
  turnOn();
  pick(controllerSelection("a"));
  inspector.events.emit(PreviewSelectModeReset{PreviewSelectModeResetReason::exitedInApp});
  EXPECT_TRUE(std::holds_alternative<PreviewInspectOff>(controller.mode()));
  EXPECT_FALSE(controller.draft());
  run(controller.enable());
  annotate("b", "note");
  inspector.events.emit(PreviewInspectorDisconnected{std::string(kInspectorSocketClosed)});
  EXPECT_EQ(controller.mode(), PreviewInspectMode(PreviewInspectUnavailable{
                                   std::string(kInspectorSocketClosed), PreviewInspectorUnavailableCause::connectionFailed}));
  EXPECT_TRUE(controller.annotations()[0].stale);
}

TEST_F(PreviewInspectControllerTest, DetachOnlyTheGivenInspector) {
  turnOn();
  ScriptedInspector other;
  controller.detach(true, true, &other);
  EXPECT_EQ(controller.inspector(), &inspector);
  controller.detach(false);
  EXPECT_TRUE(std::holds_alternative<PreviewInspectOff>(controller.mode()));
  controller.attach(inspector);
  run(controller.enable());
  controller.detach();
  EXPECT_TRUE(std::holds_alternative<PreviewInspectReset>(controller.mode()));
}

TEST_F(PreviewInspectControllerTest, NothingNotifiesAfterDispose) {
  turnOn();
  controller.dispose();
  const auto before = notifications;
  pick(controllerSelection("a"));
  inspector.events.emit(PreviewSelectModeReset{PreviewSelectModeResetReason::appRestarted});
  controller.hover(1);
  run(controller.enable());
  EXPECT_EQ(notifications, before);
}

TEST(PreviewInspectRequests, TakeClearsWithoutNotifying) {
  PreviewInspectRequests requests;
  int notified = 0;
  auto listener = requests.addListener([&] { ++notified; });
  EXPECT_FALSE(requests.take());
  requests.request();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(requests.take());
  EXPECT_FALSE(requests.take());
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace tarvik
