#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The colour of a cell: the terminal's default, an index of the 256-colour palette, or
/// 24-bit RGB (`value` 0xRRGGBB).
struct TerminalColor {
  enum class Kind : std::uint8_t { defaultColor, indexed, rgb };
  Kind kind = Kind::defaultColor;
  std::uint32_t value = 0;
  bool operator==(const TerminalColor&) const = default;
};

/// One cell of the grid. A wide character (Hangul, most CJK) takes its cell with width 2
/// and the cell right of it with width 0.
struct TerminalCell {
  enum Attribute : std::uint8_t {
    bold = 1,
    italic = 2,
    underline = 4,
    inverse = 8,
    strike = 16,
  };
  /// The character and up to two combining marks; 0 ends them, a blank cell has none.
  std::array<char32_t, 3> chars{};
  TerminalColor foreground{};
  TerminalColor background{};
  std::uint8_t width = 1;
  std::uint8_t attributes = 0;
  bool operator==(const TerminalCell&) const = default;
};

/// One line of cells. Lines kept in the scrollback end at their last written cell.
struct TerminalLine {
  std::vector<TerminalCell> cells;
  bool operator==(const TerminalLine&) const = default;
};

struct TerminalCursor {
  int row = 0;
  int column = 0;
  bool visible = true;
  bool blinking = true;
  bool operator==(const TerminalCursor&) const = default;
};

/// Keys that type no text of their own.
enum class TerminalKey {
  enter,
  tab,
  backspace,
  escape,
  up,
  down,
  left,
  right,
  insert,
  del,
  home,
  end,
  pageUp,
  pageDown,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

struct TerminalModifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
};

/// A terminal emulator: the escape-sequence parser, the screen with its scrollback and the
/// keyboard encoder. Output of the program goes in through `write`; what the terminal
/// sends to the program (typed keys, answers to queries) comes out through `onOutput`.
///
/// It answers only the cursor and device reports of the engine and, through
/// `onColorQuery` and `onColorSchemeQuery`, the colour queries (OSC 4 and 10 to 19) and
/// the colour-scheme query (CSI ? 996 n). It never answers with text the program chose:
/// title reports and status-string requests go unanswered, so output cannot type
/// commands into the shell.
///
/// Loop thread only. Callbacks run inside the call that caused them.
class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int columns, int maxLines);
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  /// Text for the program: keys typed and answers to queries.
  std::function<void(const std::string&)> onOutput;
  /// The grid's new size after `resize`.
  std::function<void(int columns, int rows)> onResize;
  /// A title set by the program.
  std::function<void(const std::string&)> onTitle;
  /// The 24-bit RGB colour of a query code (4 with a palette index, 10 to 19), or none.
  std::function<std::optional<std::uint32_t>(int code, std::optional<int> index)> onColorQuery;
  /// Whether the colour scheme is light; none leaves the query unanswered.
  std::function<std::optional<bool>()> onColorSchemeQuery;
  /// The screen, the scrollback or the cursor changed.
  std::function<void()> onChange;

  /// Feeds output of the program.
  void write(std::string_view text);
  /// A new grid size; sizes below 1 are ignored.
  void resize(int columns, int rows);

  void sendKey(TerminalKey key, TerminalModifiers modifiers = {});
  /// Typed text (a key's character or an input method's commit), one code point at a
  /// time; with control or alt as the terminal encodes them.
  void sendText(std::string_view text, TerminalModifiers modifiers = {});
  /// Pasted text, bracketed when the program asked for it.
  void paste(std::string_view text);

  int rows() const;
  int columns() const;
  int maxLines() const;
  /// Lines in the scrollback above the screen.
  int scrollbackSize() const;
  /// Lines that left the scrollback at its limit since the start: scrollback line i has
  /// the absolute number `droppedLines() + i`, screen row r `droppedLines() +
  /// scrollbackSize() + r`.
  std::int64_t droppedLines() const;
  /// Line `index` of the whole buffer: the scrollback's lines first, then the screen's rows.
  const TerminalLine& line(int index) const;
  TerminalCursor cursor() const;
  bool altScreen() const;
  /// Raised by every change of the screen, the scrollback or the cursor.
  std::uint64_t version() const;

  /// The text of buffer lines [first, last] between columns, trailing blanks of each line
  /// dropped, lines joined by line feeds. `fromColumn` applies to the first line,
  /// `toColumn` (exclusive) to the last.
  std::string text(int first, int fromColumn, int last, int toColumn) const;
  /// Every screen row as text, for tests.
  std::string screenText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik
