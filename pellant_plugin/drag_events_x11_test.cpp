// Drags from another X11 client, end to end: a drag source of ours talks the drag protocol
// with the window host's target on a private Xvfb; the plug-in reports the drag on its
// channel and the engine's drop regions see it too. Skipped where Xvfb is missing.
#include "pellant_plugin/drag_messages.hpp"
#include "pellant_plugin/pellant_plugin_c_api.hpp"
#include "pellant_plugin/xdnd_test_source.hpp"

#include "engine/dnd/drop_region.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/window/view_controller.hpp"
#include "engine/window/xdnd_target.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace pellant {
namespace {

using namespace tarvik;
using namespace std::chrono_literals;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using testing::runUntil;
using testing::XdndTestSource;

const engine::PrivateDisplay* display = nullptr;

class DragEventsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = &engine::PrivateDisplay::shared();
    if (!display->ready()) return;
    onDisplay = new engine::PrivateDisplay::Use(*display);
  }
  static void TearDownTestSuite() {
    delete onDisplay;
    onDisplay = nullptr;
  }
  void SetUp() override {
    if (!display->ready()) GTEST_SKIP() << display->problem();
  }

  static inline engine::PrivateDisplay::Use* onDisplay = nullptr;
};

/// A window with the plug-in registered, a drop region over all of it and a drag source.
struct Rig {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::ViewController controller{loop, engine::EngineProject{},
                                    {.title = "drop target",
                                     .size = {320, 240},
                                     .origin = engine::Offset{10, 10},
                                     .devicePixelRatio = 1.5,  // 144 dpi
                                     .clock = &clock}};
  engine::MethodChannel app{controller.engine().appMessenger(), "com.ostravane.pellant"};
  std::vector<MethodCall> heard;
  std::vector<std::string> region;
  XdndTestSource source{display->name()};

  Rig() {
    app.setMethodCallHandler([this](const MethodCall& call, engine::MethodResult result) {
      heard.push_back(call);
      result.success();
    });
    PellantPluginCApiRegisterWithRegistrar(controller.engine().registrarForPlugin("PellantPluginCApi").handle());
    auto note = [this](const char* what) {
      return [this, what](const engine::DropRegionEvent& e) { region.push_back(what + std::to_string(e.items.size())); };
    };
    controller.view().setRoot(engine::DropRegion({.onDropEnter = note("enter"),
                                                  .onDropLeave = note("leave"),
                                                  .onPerformDrop = note("drop"),
                                                  .child = engine::SizedBox::expand()}));
    clock.advance(16ms);
    loop.poll();
  }
  std::uint64_t window() { return controller.view().nativeWindowId(); }

  template <class F>
  bool waitFor(F done) {
    return runUntil(loop, source, done);
  }
  /// Lets messages in flight arrive, for checks that nothing more happens.
  void settle() {
    const auto until = std::chrono::steady_clock::now() + 200ms;
    waitFor([&] { return std::chrono::steady_clock::now() >= until; });
  }
  bool heardCount(std::size_t n) {
    return waitFor([&] { return heard.size() >= n; });
  }
};

std::string fileUri(const std::filesystem::path& path) {
  std::string uri = "file://";
  for (char c : path.string()) uri += c == ' ' ? std::string("%20") : std::string(1, c);
  return uri;
}

TEST_F(DragEventsOnX11, ThreeFilesAndAFolderEnterMoveAndDropAtLogicalPositions) {
  Rig r;
  const auto dir = std::filesystem::temp_directory_path() / ("pellant-drag-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "a folder");
  for (const char* name : {"one.txt", "two words.txt", "three.md"}) std::ofstream(dir / name) << name;
  const std::vector<std::filesystem::path> paths{dir / "one.txt", dir / "two words.txt", dir / "three.md", dir / "a folder"};
  std::string list;
  for (const auto& p : paths) list += fileUri(p) + "\r\n";

  // Files with text: only the files count.
  r.source.enter(r.window(), {.data = {{"text/uri-list", list}, {"text/plain;charset=utf-8", "ignored"}}});
  r.source.moveTo(30, 45);
  ASSERT_TRUE(r.heardCount(1));
  r.source.moveTo(300, 150);
  ASSERT_TRUE(r.heardCount(2));
  r.source.drop();
  ASSERT_TRUE(r.waitFor([&] { return r.heard.size() >= 3 && r.source.finished(); }));
  r.settle();
  std::filesystem::remove_all(dir);

  EXPECT_NE(r.source.messageWindow(), r.window()) << "the source talks to the proxy";
  const EncodableValue offer = EncodableMap{{"items", EncodableList{EncodableMap{{"isDirectory", false}, {"isPromised", false}}}},
                                            {"strings", EncodableList{}},
                                            {"isComplete", false}};
  ASSERT_EQ(r.heard.size(), 3u);
  EXPECT_EQ(r.heard[0], (MethodCall{"onDragEntered", EncodableMap{{"x", 20.0}, {"y", 30.0}, {"offer", offer}}}));
  EXPECT_EQ(r.heard[1], (MethodCall{"onDragUpdated", EncodableMap{{"x", 200.0}, {"y", 100.0}, {"offer", offer}}}));
  EncodableList items;
  for (const auto& p : paths) items.push_back(EncodableMap{{"path", p.string()}, {"isDirectory", p == paths.back()}});
  EXPECT_EQ(r.heard[2], (MethodCall{"onDragDropped", EncodableMap{{"x", 200.0}, {"y", 100.0}, {"items", items}}}));

  EXPECT_EQ(r.source.statuses(), (std::vector<XdndTestSource::Answer>(2, {true, "XdndActionCopy"})));
  EXPECT_EQ(r.source.finished(), (XdndTestSource::Answer{true, "XdndActionCopy"}));
  EXPECT_EQ(r.region, (std::vector<std::string>{"enter0", "drop4"}));
}

TEST_F(DragEventsOnX11, DroppedTextIsALinkOnlyWithALowerCaseScheme) {
  Rig r;
  const struct {
    std::string type, text, mime;
  } cases[] = {
      {"text/plain;charset=utf-8", "https://example.org/a?b=c", "text/uri-list"},
      {"UTF8_STRING", "HTTPS://EXAMPLE.ORG", "text/plain"},
      {"text/plain;charset=utf-8", "grüße", "text/plain"},
  };
  for (const auto& c : cases) {
    r.heard.clear();
    r.source.enter(r.window(), {.data = {{c.type, c.text}}});
    r.source.moveTo(3, 3);
    ASSERT_TRUE(r.heardCount(1));
    EXPECT_EQ(r.heard[0].method, "onDragEntered");
    EXPECT_EQ(r.heard[0].arguments, dragMap({2, 2}, {.text = true})) << "the offer says text/plain";
    r.source.drop();
    ASSERT_TRUE(r.heardCount(2)) << c.text;
    EXPECT_EQ(r.heard[1], (MethodCall{"onDragDropped",
                                      EncodableMap{{"x", 2.0},
                                                   {"y", 2.0},
                                                   {"items", EncodableList{EncodableMap{
                                                                 {"kind", "string"}, {"mimeType", c.mime}, {"value", c.text}}}},
                                                   {"rawText", c.text}}}))
        << c.text;
  }
}

TEST_F(DragEventsOnX11, TheSourceIsAnsweredCopyOrLinkAndNeverMove) {
  Rig r;
  const struct {
    std::string requested;
    std::vector<std::string> allowed;
    XdndTestSource::Answer want;
  } cases[] = {
      {"XdndActionCopy", {"XdndActionCopy"}, {true, "XdndActionCopy"}},
      {"XdndActionLink", {"XdndActionLink"}, {true, "XdndActionLink"}},
      {"XdndActionMove", {"XdndActionMove"}, {true, "XdndActionCopy"}},
      {"XdndActionMove", {"XdndActionMove", "XdndActionLink"}, {true, "XdndActionLink"}},
      {"XdndActionMove", {"XdndActionMove", "XdndActionCopy"}, {true, "XdndActionCopy"}},
  };
  for (const auto& c : cases) {
    r.source.enter(r.window(), {.data = {{"text/uri-list", "file:///tmp\r\n"}}, .requested = c.requested, .allowed = c.allowed});
    r.source.moveTo(10, 10);
    ASSERT_TRUE(r.waitFor([&] { return !r.source.statuses().empty(); })) << c.requested;
    EXPECT_EQ(r.source.statuses().back(), c.want) << c.requested << " of " << c.allowed.size();
    r.source.leave();
  }
  // Neither files nor text: refused, and the application hears nothing of it.
  r.settle();
  r.heard.clear();
  r.source.enter(r.window(), {.data = {{"image/png", "png"}}});
  r.source.moveTo(10, 10);
  ASSERT_TRUE(r.waitFor([&] { return !r.source.statuses().empty(); }));
  EXPECT_EQ(r.source.statuses().back(), (XdndTestSource::Answer{false, ""}));
  r.source.drop();
  ASSERT_TRUE(r.waitFor([&] { return r.source.finished().has_value(); }));
  EXPECT_EQ(r.source.finished(), (XdndTestSource::Answer{false, ""}));
  r.settle();
  EXPECT_TRUE(r.heard.empty());
}

TEST_F(DragEventsOnX11, ALeaveAnEmptyDropOrAStalledTransferEndsTheDragAsExited) {
  Rig r;
  const MethodCall exited{"onDragExited", {}};
  // The pointer leaves.
  r.source.enter(r.window(), {.data = {{"text/uri-list", "file:///tmp\r\n"}}});
  r.source.moveTo(5, 5);
  ASSERT_TRUE(r.heardCount(1));
  r.source.leave();
  ASSERT_TRUE(r.heardCount(2));
  EXPECT_EQ(r.heard[1], exited);

  // A drop whose list holds no local file and which offers no text.
  r.heard.clear();
  r.source.enter(r.window(), {.data = {{"text/uri-list", "https://example.org/\r\n"}}});
  r.source.moveTo(5, 5);
  r.source.drop();
  ASSERT_TRUE(r.waitFor([&] { return r.heard.size() >= 2 && r.source.finished(); }));
  EXPECT_EQ(r.heard[1], exited);
  EXPECT_EQ(r.source.finished(), (XdndTestSource::Answer{false, ""}));

  // A source that never sends the data: given up after the time-out, not before.
  r.heard.clear();
  r.source.enter(r.window(), {.data = {{"text/plain;charset=utf-8", "never sent"}}, .stall = true});
  r.source.moveTo(5, 5);
  r.source.drop();
  ASSERT_TRUE(r.heardCount(1));
  r.settle();
  EXPECT_EQ(r.heard.size(), 1u);
  EXPECT_FALSE(r.source.finished());
  r.clock.advance(6s);
  ASSERT_TRUE(r.waitFor([&] { return r.heard.size() >= 2 && r.source.finished(); }));
  EXPECT_EQ(r.heard[1], exited);
  EXPECT_EQ(r.source.finished(), (XdndTestSource::Answer{false, ""}));
  EXPECT_EQ(r.region, (std::vector<std::string>{"enter0", "leave0", "enter0", "leave0", "enter0", "leave0"}));

  // A source that goes away in the middle of the drag.
  r.heard.clear();
  r.region.clear();
  {
    XdndTestSource gone{display->name()};
    gone.enter(r.window(), {.data = {{"text/uri-list", "file:///tmp\r\n"}}});
    gone.moveTo(5, 5);
    ASSERT_TRUE(r.heardCount(1));
  }
  ASSERT_TRUE(r.heardCount(2));
  EXPECT_EQ(r.heard[1], exited);
  EXPECT_EQ(r.region, (std::vector<std::string>{"enter0", "leave0"}));

  // The target takes the next drag as usual.
  r.heard.clear();
  r.source.enter(r.window(), {.data = {{"UTF8_STRING", "after"}}});
  r.source.moveTo(5, 5);
  r.source.drop();
  ASSERT_TRUE(r.heardCount(2));
  EXPECT_EQ(r.heard[1].method, "onDragDropped");
}

TEST_F(DragEventsOnX11, DroppedDataComesWholeOrInPiecesUpToTheLimit) {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  XdndTestSource source{display->name()};
  std::vector<engine::DropEvent> events;
  const std::uint64_t window = source.makeWindow();
  auto target = engine::XdndTarget::open(
      loop, clock, display->name(), window, [] { return 1.0; },
      [&](const engine::DropEvent& e) { events.push_back(e); }, {.maxTransferBytes = 64 * 1024});
  ASSERT_TRUE(target);
  const struct {
    std::size_t size, pieceSize;
    bool dropped;
  } cases[] = {
      {50000, 0, true}, {50000, 4096, true}, {64 * 1024, 4096, true}, {70000, 0, false}, {70000, 4096, false},
  };
  for (const auto& c : cases) {
    events.clear();
    std::string text(c.size, 'x');
    text.front() = 'a';
    text.back() = 'z';
    source.enter(window, {.data = {{"UTF8_STRING", text}}, .pieceSize = c.pieceSize});
    source.moveTo(0, 0);
    source.drop();
    ASSERT_TRUE(runUntil(loop, source, [&] { return events.size() >= 2 && source.finished(); }))
        << c.size << " in pieces of " << c.pieceSize;
    EXPECT_EQ(events[0].kind, engine::DropEvent::Kind::enter);
    EXPECT_EQ(source.finished()->accepted, c.dropped);
    if (c.dropped) {
      ASSERT_EQ(events[1].kind, engine::DropEvent::Kind::drop);
      EXPECT_EQ(events[1].items, (std::vector<engine::DropItem>{{engine::DropItem::Kind::text, text}}))
          << c.size << " in pieces of " << c.pieceSize;
    } else {
      EXPECT_EQ(events[1].kind, engine::DropEvent::Kind::leave) << c.size;
    }
  }
}

}  // namespace
}  // namespace pellant
