// An editor group in a real SDL window on a private Xvfb display, driven by xdotool: the
// clicks and keys are real X events that travel through SDL, the window host, the focus
// tree and the code control into the document of the editor session. Skipped where Xvfb
// or xdotool is missing. TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/editor/editor_groups_view.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/editor_stack_page.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::editor_group_window_test {

using namespace std::chrono_literals;

/// Every wait ends by this much real time at the latest: xdotool, the X server and an
/// instrumented build share a loaded machine.
constexpr auto kPatience = 60s;

constexpr int kFixtureLines = 10'000;

/// Line `i` (from 0) of the fixture; every line has the same length.
std::string fixtureLine(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "%05d", i + 1);
  return std::string("final item") + id + " = Item(id: 'i" + id + "', name: '상품 " + id + "');";
}

std::string fixture() {
  std::string text;
  for (int i = 0; i < kFixtureLines; ++i) text += fixtureLine(i) + "\n";
  return text;
}

/// The workbench's editor area in a window: the session's layout shown by the groups
/// view, each group a stack page whose ready tabs show the code control; the pages are
/// rebuilt from every new session state.
class EditorWindow {
 public:
  explicit EditorWindow(std::string xdotool) : xdotool_(std::move(xdotool)) {
    views::registerTarvikIcons();
    store.files = {{kPath, fixture()}};
    states_ = session.listen([this](const EditorSessionState&) { version.setValue(version.value() + 1); });
    host.onFocusGained = [this] { focusGained = true; };
    host.setRoot(engine::DefaultShortcutsAndActions({.child = kit::KuvoApp(
        {.home = engine::ListenableBuilder({.listenable = &version,
                                            .builder = [this](engine::BuildContext&, const engine::WidgetRef&) {
                                              return groups();
                                            }}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark})}));
  }

  /// Runs frames and the window's events until `done` holds; false after `kPatience`.
  engine::WindowUnderTest window() { return {&host, loop, clock, xdotool_, kPatience}; }
  bool runUntil(const std::function<bool()>& done) { return window().runUntil(done); }

  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) {
    return window().drive(std::move(arguments), done);
  }

  std::string windowId() const { return std::to_string(host.nativeWindowId()); }

  CodeLineEditingController* document() const {
    const auto doc = registry.find(kPath);
    return doc ? &doc->controller() : nullptr;
  }

  /// The code control's box, none before the editor is laid out.
  RenderForgeEditor* control() {
    RenderForgeEditor* found = nullptr;
    std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
      if (!found && dynamic_cast<const ForgeEditor*>(&e.widget())) found = ForgeEditor::renderBelow(e);
      if (!found) e.visitChildren(visit);
    };
    if (engine::Element* root = host.binding().rootElement()) visit(*root);
    return found && found->hasSize() ? found : nullptr;
  }

  static constexpr const char* kPath = "lib/catalog.dart";

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  // Before the host, so that they outlive the tree that uses them.
  engine::ValueNotifier<int> version{0};
  engine::FocusNode editorFocus{"tarvik.editor.group"};
  testing::FakeHumanEditStore store;
  DocumentBufferRegistry registry{clock};
  EditorSessionBloc session{loop.executor(), registry, store};
  engine::WindowHost host{loop, {.title = "Tarvik editor group", .size = {960, 640}, .devicePixelRatio = 1.0, .clock = &clock}};
  bool focusGained = false;

 private:
  engine::WidgetRef groups() {
    return TarvikEditorGroupsView(
        {.layout = session.state().layout,
         .pageBuilder = [this](engine::BuildContext&, const EditorGroup& g) { return page(g); }});
  }

  engine::WidgetRef page(const EditorGroup& g) {
    const int id = g.id;
    const bool active = id == session.state().layout.activeGroupId();
    // A press anywhere in a group makes it the active one, and still reaches the page.
    return engine::Listener(
        {.onPointerDown = [this, id](const engine::PointerEvent&) { session.add(ActivateGroupRequested{id}); },
         .behavior = engine::HitTestBehavior::translucent,
         .child = TarvikEditorStackPage(
        {.tabs = EditorSessionBloc::editorTabsOfGroup(session.state(), registry, g, nullptr),
         .activeIndex = EditorSessionBloc::activeIndexOfGroup(g),
         .editorFocusNode = active ? &editorFocus : nullptr,
         .editorBody = [](engine::BuildContext& context, const EditorBodyRequest& request) -> engine::WidgetRef {
           const auto& colors = kit::Theme::of(context).colorScheme();
           const auto color = [&](CoreColorToken token) { return kit::CoreColorToToolkit::toValue(colors.resolve(CoreColor(token))); };
           return TarvikEditorView({.document = request.controller,
                                    .chrome = {.primary = color(CoreColorToken::primary),
                                               .secondary = color(CoreColorToken::secondary),
                                               .onSurfaceVariant = color(CoreColorToken::onSurfaceVariant),
                                               .surfaceContainer = color(CoreColorToken::surfaceContainer),
                                               .outline = color(CoreColorToken::outline)},
                                    .syntaxScheme = TarvikSyntaxScheme::dark(),
                                    .focusNode = request.focusNode,
                                    .revealRequests = request.revealedLine});
         },
         .onSelectTab = [this, id, g](int index) {
           if (index >= 0 && index < int(g.tabs.size())) session.add(ActivateTabRequested{g.tabs[std::size_t(index)], id});
         },
         .onCloseTab = [this, id](const EditorTabId& tab) {
           if (const auto* file = std::get_if<EditorFileTabId>(&tab)) session.add(CloseDocumentRequested{file->pathKey, false, id});
         }})});
  }

  std::string xdotool_;
  platform::Subscription states_;
};

TEST(EditorGroupWindow, XdotoolTypesIntoATenThousandLineDocumentAndPagesDown) {
  const std::string xdotool = engine::findExecutableOnPath("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);

  EditorWindow w(xdotool);
  ASSERT_EQ(w.host.videoDriver(), "x11");
  ASSERT_TRUE(w.loop.runUntilComplete(w.session.openDocument("catalog.dart", EditorWindow::kPath)));
  ASSERT_TRUE(w.runUntil([&] { return w.control() != nullptr; })) << "the code control never showed";
  CodeLineEditingController& document = *w.document();
  ASSERT_EQ(int(document.lines().size()), kFixtureLines + 1);
  const int lineLength = int(document.lines()[0].size()) - 4;  // 상품 is two code points in six bytes

  // The window gets the keyboard the way a window manager would give it.
  ASSERT_TRUE(w.drive({"windowfocus", w.windowId()}, [&] { return w.focusGained; }));

  // A click past the end of the third line puts the caret there and the keyboard into the
  // control.
  RenderForgeEditor* box = w.control();
  const double lineHeight = box->lineHeight();
  const engine::Offset click = box->localToGlobal({box->size().width - 24, 2.5 * lineHeight});
  ASSERT_TRUE(w.drive({"mousemove", "--window", w.windowId(), std::to_string(int(click.dx)), std::to_string(int(click.dy)),
                       "click", "1"},
                      [&] { return document.selection() == CodeLineSelection::collapsed(2, lineLength); }))
      << "caret at " << document.selection().extentIndex << ":" << document.selection().extentOffset;
  EXPECT_TRUE(w.editorFocus.hasFocus());

  // Typed text, shifted characters included, lands at the caret as the user typed it.
  const std::string typed = " // checked(\"ok\");";
  ASSERT_TRUE(w.drive({"type", "--delay", "40", typed}, [&] { return document.lines()[2] == fixtureLine(2) + typed; }))
      << "line 3 reads: " << document.lines()[2];
  EXPECT_EQ(document.lines()[1], fixtureLine(1));
  EXPECT_EQ(document.lines()[3], fixtureLine(3));
  EXPECT_EQ(int(document.lines().size()), kFixtureLines + 1);
  ASSERT_TRUE(w.runUntil([&] { return w.session.state().dirtyPathKeys.count(EditorWindow::kPath) == 1; }))
      << "the session marks the document unsaved";

  // Three pages down: the caret moves by the lines that fit the viewport each time, the
  // column held by the shorter lines below, and the view scrolls the least that shows it.
  box = w.control();
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(-box->caretRect(0).top, 0, 1e-9) << "not scrolled yet";
  const double viewport = box->size().height;
  const int rows = std::max(1, int(viewport / lineHeight));
  const int caretLine = 2 + 3 * rows;
  ASSERT_TRUE(w.drive({"key", "--delay", "60", "Page_Down", "Page_Down", "Page_Down"},
                      [&] { return document.selection().extentIndex == caretLine; }))
      << "caret on line " << document.selection().extentIndex << ", " << rows << " rows a page";
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(caretLine, lineLength));
  ASSERT_TRUE(w.runUntil([&] { return w.control() && -w.control()->caretRect(0).top > 0; }));
  box = w.control();
  EXPECT_NEAR(-box->caretRect(0).top, (caretLine + 1) * lineHeight - viewport, 1e-6) << "scrolled the least that shows the caret";
  EXPECT_EQ(document.lines()[2], fixtureLine(2) + typed) << "paging does not edit";

  // The frame as it is on screen: the tab marked unsaved, the caret's line at the bottom.
  for (int frame = 0; frame < 4; ++frame) w.runUntil([] { return true; });
  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-editor-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "editor_group_window.png").string();
  w.host.writePng(png);
  EXPECT_TRUE(std::filesystem::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace tarvik::editor_group_window_test
