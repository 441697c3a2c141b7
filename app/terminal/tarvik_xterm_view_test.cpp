// The terminal as the user sees it, in the dark and the light scheme: coloured listing
// output, the 256-colour palette, Hangul in wide cells with every text attribute, and a
// selection with the cursor. The bytes are fixed, so the pictures are stable.

#include "app/terminal/tarvik_xterm_view.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/terminal/render_terminal.hpp"
#include "app/terminal/tarvik_terminal_palette.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class ViewBackend final : public TarvikTerminalBackend {
 public:
  platform::Stream<std::string> output() override { return out; }
  void write(const std::string& text) override { written += text; }
  bool resize(int columns, int rows) override {
    size = {columns, rows};
    return true;
  }
  awaitable<int> exitCode() override { return waitFor(exit); }
  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }
  int pid() const override { return 1; }
  awaitable<void> terminate(platform::Duration) override { co_return; }
  awaitable<void> dispose() override {
    out.close();
    co_return;
  }
  platform::Stream<std::string> out;
  platform::SharedResult<int> exit;
  std::string written;
  std::pair<int, int> size{80, 24};
};

struct ViewScheme {
  const char* name;
  const CoreThemeData& theme;
};

const std::vector<ViewScheme>& viewSchemes() {
  static const std::vector<ViewScheme> all{{"dark", CoreThemePresets::dark()}, {"light", CoreThemePresets::light()}};
  return all;
}

class XtermViewTest : public ::testing::Test {
 protected:
  XtermViewTest() {
    auto fake = std::make_unique<ViewBackend>();
    backend = fake.get();
    session = std::make_unique<TarvikXtermSession>(std::move(fake), t.loop().executor(), t.clock());
  }
  ~XtermViewTest() override {
    t.pumpWidget(engine::SizedBox({}));
    t.loop().runUntilComplete(session->dispose());
    session.reset();
    t.pump();
  }
  void show(const CoreThemeData& theme, engine::FocusNode* focus = nullptr) {
    t.pumpWidget(kit::Theme({.data = kit::ThemeData::fromCore(theme),
                             .child = TarvikXtermView({.session = session.get(), .focusNode = focus})}));
    t.pump();
  }
  void feed(const std::string& bytes) {
    backend->out.add(bytes);
    t.pump();
  }
  RenderTerminal& terminalBox() {
    std::function<RenderTerminal*(engine::RenderObject&)> find = [&](engine::RenderObject& r) -> RenderTerminal* {
      if (auto* box = dynamic_cast<RenderTerminal*>(&r)) return box;
      RenderTerminal* found = nullptr;
      r.visitChildren([&](engine::RenderObject& c) {
        if (!found) found = find(c);
      });
      return found;
    };
    RenderTerminal* box = find(t.renderObject(engine::find::byType<TarvikXtermView>()));
    EXPECT_NE(box, nullptr);
    return *box;
  }
  void expectGolden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  engine::WidgetTester t{{560, 200}};
  engine::FocusNode focus{"terminal"};
  ViewBackend* backend = nullptr;
  std::unique_ptr<TarvikXtermSession> session;
};

// What `ls --color=always -l` prints in a small project (GNU ls with the default colours).
const char* const kListing =
    "$ ls --color=always -l\r\n"
    "total 20\r\n"
    "drwxr-xr-x 2 dev dev 4096 Dec 17 09:12 \x1b[0m\x1b[01;34mlib\x1b[0m\r\n"
    "-rwxr-xr-x 1 dev dev  312 Dec 17 09:12 \x1b[01;32mbuild.sh\x1b[0m\r\n"
    "lrwxrwxrwx 1 dev dev   11 Dec 17 09:12 \x1b[01;36mlatest\x1b[0m -> \x1b[01;34mlib\x1b[0m\r\n"
    "-rw-r--r-- 1 dev dev 2048 Dec 17 09:12 \x1b[01;31mrelease.tar.gz\x1b[0m\r\n"
    "-rw-r--r-- 1 dev dev  180 Dec 17 09:12 pubspec.yaml\r\n"
    "drwxrwxrwx 2 dev dev 4096 Dec 17 09:12 \x1b[34;42mshared\x1b[0m\r\n"
    "$ ";

TEST_F(XtermViewTest, ColouredListingInBothSchemes) {
  for (const ViewScheme& s : viewSchemes()) {
    SCOPED_TRACE(s.name);
    show(s.theme);
    feed(std::string("\x1b[H\x1b[2J") + kListing);
    expectGolden(std::string("xterm_listing_") + s.name);
    // The view gave the session the scheme: colour queries answer with its surface.
    EXPECT_EQ(session->theme().background, tarvikXtermTheme(TarvikTerminalPalette(kit::ThemeData::fromCore(s.theme).colorScheme())).background);
  }
  // The grid was fitted to the box and the child told.
  EXPECT_EQ(backend->size.second, session->terminal().rows());
  EXPECT_GT(backend->size.first, 60);
}

TEST_F(XtermViewTest, TheColourCube) {
  std::string bytes = "\x1b[H\x1b[2J";
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 32; ++column) {
      const int index = row * 32 + column;
      bytes += "\x1b[48;5;" + std::to_string(index) + "m  ";
    }
    bytes += "\x1b[0m\r\n";
  }
  bytes += "\x1b[38;2;255;128;0mtruecolor\x1b[0m";
  show(CoreThemePresets::dark());
  feed(bytes);
  expectGolden("xterm_256_colours_dark");
}

TEST_F(XtermViewTest, HangulWideCellsAndAttributes) {
  show(CoreThemePresets::dark());
  feed("\x1b[H\x1b[2J"
       "안녕하세요 터미널|wide cells end here\r\n"
       "abcdefghij|0123456789|\r\n"
       "\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m \x1b[7minverse\x1b[0m \x1b[9mstrike\x1b[0m "
       "\x1b[1;3;4;31m굵은 기울임\x1b[0m\r\n");
  const TerminalLine& first = session->terminal().line(session->terminal().scrollbackSize());
  EXPECT_EQ(first.cells[0].width, 2);
  EXPECT_EQ(first.cells[1].width, 0);
  expectGolden("xterm_hangul_attributes_dark");
}

TEST_F(XtermViewTest, SelectionAndFocusedCursor) {
  show(CoreThemePresets::dark(), &focus);
  feed("\x1b[H\x1b[2J$ echo selected words\r\nselected words\r\n$ ");
  focus.requestFocus();
  t.pump();
  RenderTerminal& box = terminalBox();
  const double cw = box.cellWidth();
  const double lh = box.lineHeight();
  const engine::Offset origin = t.getRect(engine::find::byType<TarvikXtermView>()).topLeft();
  t.dragFrom(origin + engine::Offset{2 * cw + 1, lh / 2}, {14 * cw, lh});
  t.pump();
  expectGolden("xterm_selection_cursor_dark");
  // Typing goes to the child and clears the selection.
  t.typeText("ls");
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  t.sendKeyEvent(engine::LogicalKeyboardKey::character(U'c'), {.control = true});
  EXPECT_EQ(backend->written, "ls\r\x03");
}

// A row lays out only through its last character unless its text could show the blanks
// after it: the same rows with spaces written after their text must paint the same pixels.
TEST_F(XtermViewTest, BlankCellsAfterARowsTextChangeNoPixel) {
  const std::vector<std::string> rows{
      "$ seq 1 3", "1", "22", "\x1b[31mred\x1b[0m then plain", "\x1b[1;32mbold green",
      "\x1b[0m\x1b[44mon blue\x1b[0m", "tab\tafter", "\x1b[4munderlined\x1b[0m", "\x1b[9mstruck\x1b[0m"};
  const auto screen = [&](const std::string& after) {
    std::string bytes = "\x1b[?25l\x1b[H\x1b[2J";
    for (const std::string& row : rows) bytes += row + after + "\x1b[0m\r\n";
    return bytes;
  };
  show(CoreThemePresets::dark());
  feed(screen(""));
  const auto trimmed = t.host().encodePng();
  feed(screen("\x1b[0m" + std::string(12, ' ')));
  EXPECT_EQ(session->terminal().line(session->terminal().scrollbackSize()).cells[9].chars[0], U' ');
  EXPECT_TRUE(t.host().encodePng() == trimmed);
}

TEST_F(XtermViewTest, KeysTypedBeforeTheSessionComesAreWrittenToItInOrder) {
  auto view = [&](TarvikXtermSession* given) {
    return kit::Theme({.data = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                       .child = TarvikXtermView({.session = given,
                                                 .waiting = engine::Text("starting"),
                                                 .autofocus = true})});
  };
  t.pumpWidget(view(nullptr));
  ASSERT_TRUE(t.exists(engine::find::text("starting")));
  // Typed in the frame the view first showed, as the display hands over each key and then
  // its text.
  for (const char c : std::string("ls")) {
    t.sendKeyEvent(engine::LogicalKeyboardKey::character(char32_t(c)));
    t.typeText(std::string(1, c));
  }
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  t.sendKeyEvent(engine::LogicalKeyboardKey::character(U'c'), {.control = true});
  t.pump();
  EXPECT_EQ(backend->written, "");

  t.pumpWidget(view(session.get()));
  EXPECT_FALSE(t.exists(engine::find::text("starting")));
  EXPECT_EQ(backend->written, "ls\r\x03");
  // The view kept the keyboard across the change: later keys follow at once.
  t.typeText("x");
  EXPECT_EQ(backend->written, "ls\r\x03x");
}

}  // namespace
}  // namespace tarvik
