#include "engine/window/window_host.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/painting/image.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/window/view_controller.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/fs/atomic_file.hpp"

#include <SDL.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

/// Without a display the tests use SDL's offscreen driver; under Xvfb (DISPLAY set)
/// they open real X11 windows.
struct Environment : ::testing::Environment {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

std::shared_ptr<PageRouteBuilder> page(WidgetRef content) {
  return std::make_shared<PageRouteBuilder>(PageRouteBuilder::Options{
      .pageBuilder = [content](BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&) { return content; }});
}

struct Window {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  WindowHost host{loop, {.title = "Tarvik window test", .size = {320, 240}, .devicePixelRatio = 1.0, .clock = &clock}};
  /// Moves time by `d` in frame steps, drawing the frames that fall due.
  void run(std::chrono::milliseconds d) {
    for (auto left = d; left > 0ms; left -= 16ms) {
      clock.advance(std::min<std::chrono::milliseconds>(left, 16ms));
      loop.poll();
    }
    clock.flush();
  }
};

TEST(WindowHost, ShowsAnAnimatedDialogOverAScrimAndSavesAScreenshot) {
  Window w;
  int framesAtFirstShow = -1;
  w.host.addNextFrameCallback([&] { framesAtFirstShow = w.host.frameCount(); });
  w.host.setRoot(Navigator({.initialRoutes = {page(ColoredBox({.key = ValueKey("home"), .color = Color(0xFFFFFFFF)}))}}));
  w.run(16ms);
  EXPECT_EQ(framesAtFirstShow, 1);
  EXPECT_EQ(w.host.snapshot().pixel(5, 5), 0xFFFFFFFFu);

  // Find the home page's element to open the dialog from.
  Element* home = nullptr;
  std::function<void(Element&)> visit = [&](Element& e) {
    if (e.widget().key() == ValueKey("home")) home = &e;
    e.visitChildren(visit);
  };
  visit(*w.host.binding().rootElement());
  ASSERT_TRUE(home);
  auto dialog = showGeneralDialog(*home, {.pageBuilder = [](BuildContext&, const AnimationRef<double>&,
                                                            const AnimationRef<double>&) -> WidgetRef {
                                            return Center({.child = ColoredBox({.color = Color(0xFF00A050),
                                                                                .child = SizedBox({.width = 120, .height = 80})})});
                                          },
                                          .barrierColor = Color(0x99000000),
                                          .transitionDuration = 200ms});
  w.run(100ms);
  const Image mid = w.host.snapshot();
  const std::uint32_t midCentre = mid.pixel(160, 120), midCorner = mid.pixel(5, 5);
  w.run(200ms);
  const Image end = w.host.snapshot();
  // Fully in: the dialog is opaque green, the page behind is darkened by the scrim.
  EXPECT_EQ(end.pixel(160, 120), 0xFF00A050u);
  const std::uint32_t corner = end.pixel(5, 5);
  EXPECT_LT(corner & 0xFF, 0x80u);
  EXPECT_EQ(corner >> 24, 0xFFu);
  // Half-way both were fading: lighter scrim, dialog blended with the page.
  EXPECT_GT(midCorner & 0xFF, corner & 0xFF);
  EXPECT_NE(midCentre, 0xFF00A050u);

  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "dialog.png").string();
  w.host.writePng(png);
  const std::string bytes = platform::readFileBytes(png);
  const Image saved = decodeImageSync(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(saved.width(), 320);
  EXPECT_EQ(saved.pixel(160, 120), 0xFF00A050u);
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(dir);

  // Nothing animates now: no frame is pending and nothing waits on the clock.
  EXPECT_EQ(w.clock.pendingTimers(), 0u);
  const int frames = w.host.frameCount();
  w.run(500ms);
  EXPECT_EQ(w.host.frameCount(), frames);
}

class Client final : public TextInputClient {
 public:
  void commitText(const TextCommitEvent& e) override { commits.push_back(e.text); }
  void updateComposing(const TextComposingEvent& e) override { composing.push_back(e); }
  std::vector<std::string> commits;
  std::vector<TextComposingEvent> composing;
};

TEST(WindowHost, DeliversKeysTextImeAndDropsThroughTheDispatcher) {
  Window w;
  w.host.setRoot(SizedBox({}));
  w.run(16ms);
  PlatformDispatcher& d = w.host.dispatcher();
  std::vector<KeyEvent> keys;
  d.onKeyEvent = [&](const KeyEvent& k) {
    keys.push_back(k);
    return k.modifiers.control;  // shortcuts are handled
  };
  Client client;
  d.setTextInputClient(&client, {});
  d.setCandidateRect(Rect::fromLTWH(10, 20, 30, 16));

  auto key = [&](SDL_Keycode sym, SDL_Scancode code, Uint16 mod, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(SDL_GetWindowFromID(1)) ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
  };
  auto text = [&](const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    return e;
  };
  const Uint32 id = [&] {
    Uint32 found = 0;
    for (Uint32 i = 1; i < 16 && !found; ++i)
      if (SDL_GetWindowFromID(i)) found = i;
    return found;
  }();
  auto ours = [&](SDL_Event e) {
    e.key.windowID = id;  // windowID sits at the same place in every window-bound event
    return e;
  };
  // A plain key types its text; a handled shortcut does not.
  w.host.handleEvent(ours(key(SDLK_a, SDL_SCANCODE_A, KMOD_NONE)));
  w.host.handleEvent(ours(text("a")));
  w.host.handleEvent(ours(key(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL)));
  w.host.handleEvent(ours(text("a")));
  w.host.handleEvent(ours(key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, SDL_KEYUP)));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].logicalKey, LogicalKeyboardKey::keyA);
  EXPECT_EQ(keys[0].physicalKey, PhysicalKeyboardKey::fromHidUsage(SDL_SCANCODE_A));
  EXPECT_TRUE(keys[1].modifiers.control);
  EXPECT_EQ(keys[2].logicalKey, LogicalKeyboardKey::enter);
  EXPECT_EQ(keys[2].type, KeyEventType::up);
  EXPECT_EQ(client.commits, std::vector<std::string>{"a"});

  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  edit.edit.windowID = id;
  std::strncpy(edit.edit.text, "한", sizeof edit.edit.text - 1);
  edit.edit.start = 1;
  edit.edit.length = 0;
  w.host.handleEvent(edit);
  ASSERT_EQ(client.composing.size(), 1u);
  EXPECT_EQ(client.composing[0], (TextComposingEvent{"한", 1, 0}));

  // Drops: a folder, a file and a text, reported together at the drop.
  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-drop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.txt") << "x";
  std::string folder = dir.string(), file = (dir / "a.txt").string(), words = "https://example.org";
  std::vector<DropEvent> drops;
  d.onDropEvent = [&](const DropEvent& e) {
    drops.push_back(e);
    return DropOperation::copy;
  };
  auto drop = [&](Uint32 type, char* payload) {
    SDL_Event e{};
    e.type = type;
    e.drop.file = payload;
    e.drop.windowID = id;
    w.host.handleEvent(e);
  };
  std::vector<DropEvent> heard;
  auto listening = w.host.addDragListener([&](const DropEvent& e) { heard.push_back(e); });
  drop(SDL_DROPBEGIN, nullptr);
  drop(SDL_DROPFILE, folder.data());
  drop(SDL_DROPFILE, file.data());
  drop(SDL_DROPTEXT, words.data());
  drop(SDL_DROPCOMPLETE, nullptr);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].kind, DropEvent::Kind::drop);
  EXPECT_EQ(drops[0].items, (std::vector<DropItem>{{DropItem::Kind::directory, folder},
                                                   {DropItem::Kind::file, file},
                                                   {DropItem::Kind::text, words}}));
  EXPECT_EQ(heard, drops) << "without the drag protocol, plug-ins hear the drop alone";

  // A raw hook sees events first and may keep them from the widgets.
  auto hook = w.host.addRawEventHook([](const SDL_Event& e) { return e.type == SDL_KEYDOWN; });
  w.host.handleEvent(ours(key(SDLK_b, SDL_SCANCODE_B, KMOD_NONE)));
  EXPECT_EQ(keys.size(), 3u);
  hook.cancel();
  w.host.handleEvent(ours(key(SDLK_b, SDL_SCANCODE_B, KMOD_NONE)));
  EXPECT_EQ(keys.size(), 4u);
  d.clearTextInputClient(&client);
}

// A click into another field and the keys typed after it can be read in one batch: the
// first key moves the focus, and its text, already read, goes to the field that took it.
TEST(WindowHost, TextReadBeforeTheFocusMovedReachesTheFieldThatTookIt) {
  Window w;
  w.host.setRoot(SizedBox({}));
  w.run(16ms);
  // On from the start, before any field takes the text: the keys typed right after the
  // first click keep theirs.
  EXPECT_TRUE(SDL_IsTextInputActive());
  PlatformDispatcher& d = w.host.dispatcher();
  Client before, after;
  d.setTextInputClient(&before, {});
  ASSERT_TRUE(SDL_IsTextInputActive());
  Uint32 id = 0;
  for (Uint32 i = 1; i < 16 && !id; ++i)
    if (SDL_GetWindowFromID(i)) id = i;
  d.onKeyEvent = [&](const KeyEvent& k) {
    if (k.type == KeyEventType::down) {
      d.clearTextInputClient(&before);
      d.setTextInputClient(&after, {});
    }
    return false;
  };
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.windowID = id;
  down.key.keysym.sym = SDLK_m;
  down.key.keysym.scancode = SDL_SCANCODE_M;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::strncpy(text.text.text, "M", sizeof text.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  w.host.pumpEvents();
  EXPECT_TRUE(before.commits.empty());
  EXPECT_EQ(after.commits, std::vector<std::string>{"M"});
  EXPECT_TRUE(SDL_IsTextInputActive());

  // With no field left the text input stays on: the keys typed right after the next click
  // into a field are read before that click is handled, and they keep their text.
  d.onKeyEvent = {};
  d.clearTextInputClient(&after);
  w.host.pumpEvents();
  EXPECT_TRUE(SDL_IsTextInputActive());
}


TEST(WindowHost, FollowsTheDisplayScaleAndClosesOnRequest) {
  Window w;
  MediaQueryData seen;
  w.host.setRoot(Builder({.builder = [&](BuildContext& c) -> WidgetRef {
    seen = MediaQuery::of(c);
    return SizedBox({});
  }}));
  w.run(16ms);
  EXPECT_EQ(seen.size, (Size{320, 240}));
  w.host.setDevicePixelRatio(2.0);
  w.run(16ms);
  EXPECT_EQ(seen.devicePixelRatio, 2.0);
  EXPECT_EQ(seen.size, (Size{160, 120})) << "the same pixels hold half the logical size";
  EXPECT_EQ(w.host.binding().renderView().configuration().devicePixelRatio, 2.0);

  bool allow = false, closed = false;
  w.host.onCloseRequested = [&] { return allow; };
  w.host.onClosed = [&] { closed = true; };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  w.host.handleEvent(quit);
  EXPECT_FALSE(w.host.closed());
  allow = true;
  w.host.handleEvent(quit);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(w.host.closed());
}

TEST(WindowHost, AViewControllerGivesPluginsTheViewAndStartsTheApplication) {
  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  bool started = false;
  ViewController controller(loop,
                            EngineProject{.entryPoint = [&](Engine& e) {
                              started = true;
                              e.view()->setRoot(ColoredBox({.color = Color(0xFF112233)}));
                            }},
                            {.size = {100, 80}, .visible = false, .devicePixelRatio = 1.0, .clock = &clock});
  EXPECT_EQ(controller.engine().registrarForPlugin("PellantPluginCApi").view(), &controller.view());
  EXPECT_FALSE(controller.view().visible());
  controller.setNextFrameCallback([&] { controller.view().show(); });
  EXPECT_TRUE(controller.engine().run());
  EXPECT_TRUE(started);
  clock.advance(16ms);
  loop.poll();
  EXPECT_TRUE(controller.view().visible()) << "shown once the first frame is drawn";
  EXPECT_EQ(controller.view().snapshot().pixel(50, 40), 0xFF112233u);
}

/// An open window with nothing to do costs no CPU: run the real loop for a while and
/// compare the process's CPU time. TARVIK_IDLE_SECONDS sets the span (1 s by default).
TEST(WindowHost, AFrameThatSendsNothingDoesNotHoldBackTheNextOne) {
  Window w;
  struct Model final : ChangeNotifier {
    void changed() { notifyListeners(); }
  } model;
  Color colour(0xFF112233);
  w.host.setRoot(ListenableBuilder({.listenable = &model, .builder = [&](BuildContext&, const WidgetRef&) -> WidgetRef {
                                      return ColoredBox({.color = colour});
                                    }}));
  w.run(100ms);
  // Fires what is due now, without moving time; gives the frames drawn so far.
  auto frames = [&] {
    w.clock.advance(0ms);
    return w.host.frameCount();
  };
  const int start = frames();
  colour = Color(0xFF445566);
  model.changed();
  EXPECT_EQ(frames(), start + 1) << "a change after a quiet spell is drawn at once";
  model.changed();
  EXPECT_EQ(frames(), start + 1) << "the next frame waits for the interval";
  w.clock.advance(16ms);
  EXPECT_EQ(frames(), start + 2) << "a rebuild that changes no pixel";
  colour = Color(0xFF778899);
  model.changed();
  EXPECT_EQ(frames(), start + 3) << "the empty frame does not hold back the change";

  // Empty frames asked for over and over: only the first of two in a row goes unpaced.
  model.changed();
  EXPECT_EQ(frames(), start + 3);
  w.clock.advance(16ms);
  EXPECT_EQ(frames(), start + 4);
  model.changed();
  EXPECT_EQ(frames(), start + 5);
  model.changed();
  EXPECT_EQ(frames(), start + 5) << "the second empty frame in a row is paced";
  w.clock.advance(16ms);
  EXPECT_EQ(frames(), start + 6);
}

TEST(WindowHost, AnIdleWindowCostsNoCpu) {
  platform::EventLoop loop;
  WindowHost host(loop, {.title = "idle", .size = {320, 240}});
  host.setRoot(ColoredBox({.color = Color(0xFFEEEEEE)}));
  // Let the first frame and the window system's start-up events pass.
  platform::SystemClock clock(loop.context());
  {
    auto settle = clock.callAfter(300ms, [&] { loop.stop(); });
    loop.run();
    loop.context().restart();
  }
  auto cpu = [] {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
      fields >> f;
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  };
  const double seconds = std::getenv("TARVIK_IDLE_SECONDS") ? std::atof(std::getenv("TARVIK_IDLE_SECONDS")) : 1.0;
  const int framesBefore = host.frameCount();
  const double before = cpu();
  auto stop = clock.callAfter(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)),
                              [&] { loop.stop(); });
  loop.run();
  const double used = cpu() - before;
  std::printf("idle window (%s): %.3f s of CPU over %.1f s\n", host.videoDriver().c_str(), used, seconds);
  EXPECT_EQ(host.frameCount(), framesBefore);
  EXPECT_LT(used, 0.02 * seconds + 0.02);
}

}  // namespace
}  // namespace tarvik::engine
