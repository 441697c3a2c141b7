#include "app/terminal/terminal_emulator.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace tarvik {

namespace {

TerminalColor terminalColorOf(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return {TerminalColor::Kind::indexed, c.indexed.idx};
  return {TerminalColor::Kind::rgb, std::uint32_t(c.rgb.red) << 16 | std::uint32_t(c.rgb.green) << 8 | c.rgb.blue};
}

TerminalCell terminalCellOf(const VTermScreenCell& c) {
  TerminalCell cell;
  if (c.chars[0] == std::uint32_t(-1)) {
    cell.width = 0;
  } else {
    for (std::size_t i = 0; i < cell.chars.size() && i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      cell.chars[i] = char32_t(c.chars[i]);
    }
    cell.width = std::uint8_t(std::max(1, int(c.width)));
  }
  cell.foreground = terminalColorOf(c.fg, true);
  cell.background = terminalColorOf(c.bg, false);
  std::uint8_t a = 0;
  if (c.attrs.bold) a |= TerminalCell::bold;
  if (c.attrs.italic) a |= TerminalCell::italic;
  if (c.attrs.underline) a |= TerminalCell::underline;
  if (c.attrs.reverse) a |= TerminalCell::inverse;
  if (c.attrs.strike) a |= TerminalCell::strike;
  cell.attributes = a;
  return cell;
}

/// "rgb:rrrr/gggg/bbbb", the form terminals answer colour queries in.
std::string terminalColorSpec(std::uint32_t rgb) {
  char buffer[32];
  const unsigned r = rgb >> 16 & 0xFF;
  const unsigned g = rgb >> 8 & 0xFF;
  const unsigned b = rgb & 0xFF;
  std::snprintf(buffer, sizeof buffer, "rgb:%02x%02x/%02x%02x/%02x%02x", r, r, g, g, b, b);
  return buffer;
}

std::optional<int> terminalNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> terminalFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto semicolon = text.find(';');
    fields.push_back(text.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return fields;
    text.remove_prefix(semicolon + 1);
  }
}

/// The scrollback's lines, oldest first, kept in a ring. At its limit the oldest line hands
/// its storage to the newest in place: a flood that scrolls a million lines through a
/// full scrollback moves no line and allocates nothing per line.
class ScrollbackRing {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TerminalLine& operator[](std::size_t i) { return lines_[slotOf(i)]; }
  const TerminalLine& operator[](std::size_t i) const { return lines_[slotOf(i)]; }

  /// Makes room for a line at the end and returns it, holding whatever cells its storage
  /// held before: the caller fills it. True in `droppedOldest` when the oldest line went
  /// to make the room, which happens once the ring holds `limit` lines.
  TerminalLine& pushBack(std::size_t limit, bool& droppedOldest) {
    droppedOldest = size_ >= limit;
    if (droppedOldest) {
      TerminalLine& line = lines_[head_];
      head_ = (head_ + 1) % lines_.size();
      return line;
    }
    if (size_ < lines_.size()) return lines_[slotOf(size_++)];
    // Storage grows until the limit. The ring turns only at the limit, so its oldest line
    // is first here; rotating keeps the order should that ever not hold.
    std::rotate(lines_.begin(), lines_.begin() + std::ptrdiff_t(head_), lines_.end());
    head_ = 0;
    lines_.emplace_back();
    ++size_;
    return lines_.back();
  }
  /// Takes the newest line out.
  TerminalLine popBack() {
    TerminalLine line = std::move(lines_[slotOf(size_ - 1)]);
    --size_;
    return line;
  }

 private:
  std::size_t slotOf(std::size_t i) const { return (head_ + i) % lines_.size(); }
  std::vector<TerminalLine> lines_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

struct TerminalEmulator::Impl {
  TerminalEmulator& owner;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows;
  int columns;
  int maxLines;
  ScrollbackRing scrollback;
  std::int64_t dropped = 0;
  std::vector<TerminalLine> screenLines;
  std::vector<bool> dirty;
  bool anyDirty = true;
  TerminalCursor cursor;
  bool alt = false;
  std::uint64_t version = 0;
  bool changed = false;
  bool feeding = false;
  std::string pendingOutput;
  // The control-sequence scanner that runs beside the engine: it finds the colour-scheme
  // query, and learns whether a scroll region or side margins were set, which rule out
  // the bulk scrolling below.
  enum class Scan { text, escape, csi } scan = Scan::text;
  std::string csiParameters;
  bool scrollRegionSet = false;
  bool marginsEnabled = false;
  // The plain lines of the bulk scroll under way, as (start, length) in its text; kept,
  // with its capacity, from one chunk to the next.
  std::vector<std::pair<std::size_t, std::size_t>> bulkLines;

  Impl(TerminalEmulator& o, int r, int c, int m) : owner(o), rows(r), columns(c), maxLines(std::max(0, m)) {}

  static Impl& of(void* user) { return *static_cast<Impl*>(user); }

  static int damage(VTermRect rect, void* user) {
    Impl& self = of(user);
    for (int r = std::max(0, rect.start_row); r < rect.end_row && r < self.rows; ++r) self.dirty[std::size_t(r)] = true;
    self.anyDirty = true;
    return 1;
  }
  /// The engine moved whole rows (a scroll): the rows read before move with them, so that
  /// a scrolling screen reads only its new rows. Moves inside rows are read again.
  static int moveRect(VTermRect dest, VTermRect src, void* user) {
    Impl& self = of(user);
    const int height = dest.end_row - dest.start_row;
    if (dest.start_col != 0 || src.start_col != 0 || dest.end_col != self.columns || src.end_col != self.columns ||
        height != src.end_row - src.start_row || std::min(dest.start_row, src.start_row) < 0 ||
        std::max(dest.end_row, src.end_row) > int(self.screenLines.size())) {
      return 0;
    }
    const auto move = [&](int r) {
      const auto to = std::size_t(dest.start_row + r);
      const auto from = std::size_t(src.start_row + r);
      // Swapped, not copied: the rows left behind are erased, so marked dirty, next.
      std::swap(self.screenLines[to], self.screenLines[from]);
      self.dirty[to] = self.dirty[from];
    };
    if (dest.start_row < src.start_row) {
      for (int r = 0; r < height; ++r) move(r);
    } else {
      for (int r = height - 1; r >= 0; --r) move(r);
    }
    return 1;
  }
  static int moveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    Impl& self = of(user);
    self.cursor.row = pos.row;
    self.cursor.column = pos.col;
    self.cursor.visible = visible != 0;
    self.changed = true;
    return 1;
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    Impl& self = of(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self.cursor.visible = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        self.cursor.blinking = value->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        self.alt = value->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        if (self.owner.onTitle && value->string != nullptr) {
          self.owner.onTitle(platform::decodeUtf8Tolerant(value->string));
        }
        break;
      default:
        return 0;
    }
    self.changed = true;
    return 1;
  }
  static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    Impl& self = of(user);
    self.changed = true;
    if (self.maxLines == 0) {
      ++self.dropped;
      return 1;
    }
    // Lines are kept to their last written cell: most output lines are short, and the
    // scrollback of a long run is then a fraction of full rows.
    int end = cols;
    while (end > 0 && cells[end - 1].chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&cells[end - 1].bg) &&
           !cells[end - 1].attrs.reverse) {
      --end;
    }
    TerminalLine& line = self.pushScrollback();
    line.cells.clear();
    line.cells.reserve(std::size_t(end));
    for (int i = 0; i < end; ++i) line.cells.push_back(terminalCellOf(cells[i]));
    return 1;
  }
  static int popLine(int cols, VTermScreenCell* cells, void* user) {
    Impl& self = of(user);
    if (self.scrollback.empty()) return 0;
    const TerminalLine line = self.scrollback.popBack();
    self.changed = true;
    for (int i = 0; i < cols; ++i) {
      VTermScreenCell& out = cells[i];
      out = VTermScreenCell{};
      out.width = 1;
      out.fg.type = VTERM_COLOR_DEFAULT_FG;
      out.bg.type = VTERM_COLOR_DEFAULT_BG;
      if (i >= int(line.cells.size())) continue;
      const TerminalCell& c = line.cells[std::size_t(i)];
      if (c.width == 0) {
        out.chars[0] = std::uint32_t(-1);
      } else {
        for (std::size_t k = 0; k < c.chars.size(); ++k) out.chars[k] = std::uint32_t(c.chars[k]);
        out.width = char(c.width);
      }
      const auto colorOf = [](const TerminalColor& t, VTermColor& v, bool fg) {
        if (t.kind == TerminalColor::Kind::defaultColor) {
          v.type = fg ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG;
        } else if (t.kind == TerminalColor::Kind::indexed) {
          vterm_color_indexed(&v, std::uint8_t(t.value));
        } else {
          vterm_color_rgb(&v, std::uint8_t(t.value >> 16), std::uint8_t(t.value >> 8), std::uint8_t(t.value));
        }
      };
      colorOf(c.foreground, out.fg, true);
      colorOf(c.background, out.bg, false);
      out.attrs.bold = (c.attributes & TerminalCell::bold) != 0;
      out.attrs.italic = (c.attributes & TerminalCell::italic) != 0;
      out.attrs.underline = (c.attributes & TerminalCell::underline) != 0 ? VTERM_UNDERLINE_SINGLE : 0;
      out.attrs.reverse = (c.attributes & TerminalCell::inverse) != 0;
      out.attrs.strike = (c.attributes & TerminalCell::strike) != 0;
    }
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    Impl& self = of(user);
    // The only device-control string the engine sends is the answer to a status-string
    // request, which repeats state the program set: it is not answered.
    if (self.feeding && length >= 1 &&
        (static_cast<unsigned char>(bytes[0]) == 0x90 || (length >= 2 && bytes[0] == '\x1b' && bytes[1] == 'P'))) {
      return;
    }
    self.pendingOutput.append(bytes, length);
  }
  static int osc(const char* command, std::size_t length, void* user) {
    return of(user).answerColorQuery(std::string_view(command, length)) ? 1 : 0;
  }

  bool answerColorQuery(std::string_view command) {
    const auto fields = terminalFields(command);
    const auto code = terminalNumber(fields[0]);
    if (!code) return false;
    const auto answer = [&](int c, std::optional<int> index) {
      if (!owner.onColorQuery) return;
      const auto rgb = owner.onColorQuery(c, index);
      if (!rgb) return;
      pendingOutput += "\x1b]" + std::to_string(c);
      if (index) pendingOutput += ";" + std::to_string(*index);
      pendingOutput += ";" + terminalColorSpec(*rgb & 0xFFFFFF) + "\x1b\\";
    };
    if (*code == 4) {
      // Pairs of an index and "?" (a query) or a colour (a change, which is not taken).
      for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
        const auto index = terminalNumber(fields[i]);
        if (fields[i + 1] == "?" && index && *index >= 0 && *index <= 255) answer(4, index);
      }
      return true;
    }
    if (*code >= 10 && *code <= 19) {
      // "10;?;?" asks for 10 and then 11.
      for (std::size_t i = 1; i < fields.size() && *code + int(i) - 1 <= 19; ++i) {
        if (fields[i] == "?") answer(*code + int(i) - 1, std::nullopt);
      }
      return true;
    }
    return false;
  }

  void answerColorScheme() {
    if (!owner.onColorSchemeQuery) return;
    if (const auto light = owner.onColorSchemeQuery()) pendingOutput += *light ? "\x1b[?997;2n" : "\x1b[?997;1n";
  }

  void feed(std::string_view text) {
    if (!text.empty()) vterm_input_write(vt, text.data(), text.size());
  }

  /// Room for a line at the end of the scrollback (whose cells the caller sets), counting
  /// the oldest line dropped at the limit. Not with `maxLines` 0.
  TerminalLine& pushScrollback() {
    bool droppedOldest = false;
    TerminalLine& line = scrollback.pushBack(std::size_t(maxLines), droppedOldest);
    if (droppedOldest) ++dropped;
    return line;
  }

  void readRow(int row) {
    TerminalLine& line = screenLines[std::size_t(row)];
    line.cells.resize(std::size_t(columns));
    VTermScreenCell cell;
    for (int c = 0; c < columns; ++c) {
      vterm_screen_get_cell(screen, VTermPos{row, c}, &cell);
      line.cells[std::size_t(c)] = terminalCellOf(cell);
    }
  }

  /// Reads the rows the engine changed since the last read.
  void readRows() {
    vterm_screen_flush_damage(screen);
    if (!anyDirty) return;
    for (int r = 0; r < rows; ++r) {
      if (!dirty[std::size_t(r)]) continue;
      readRow(r);
      dirty[std::size_t(r)] = false;
    }
    anyDirty = false;
  }

  void refresh() {
    vterm_screen_flush_damage(screen);
    // Rows are read when someone looks at them, not after every chunk of output.
    if (anyDirty) changed = true;
  }

  /// Handles one byte of a control sequence; true when it completed the colour-scheme
  /// query.
  bool scanByte(char c) {
    switch (scan) {
      case Scan::text:
        if (c == '\x1b') scan = Scan::escape;
        return false;
      case Scan::escape:
        if (c == '[') {
          scan = Scan::csi;
          csiParameters.clear();
        } else {
          if (c == 'c') scrollRegionSet = marginsEnabled = false;  // full reset
          scan = c == '\x1b' ? Scan::escape : Scan::text;
        }
        return false;
      case Scan::csi:
        if (c >= 0x30 && c <= 0x3F) {
          if (csiParameters.size() < 32) csiParameters += c;
          return false;
        }
        if (c >= 0x20 && c <= 0x2F) return false;
        scan = c == '\x1b' ? Scan::escape : Scan::text;
        if (c == 'r' && (csiParameters.empty() || std::isdigit(static_cast<unsigned char>(csiParameters[0])) ||
                         csiParameters[0] == ';')) {
          scrollRegionSet = !csiParameters.empty();
        } else if ((c == 'h' || c == 'l') && csiParameters == "?69") {
          marginsEnabled = c == 'h';
        }
        return c == 'n' && csiParameters == "?996";
    }
    return false;
  }

  /// Feeds `text` from `from` through the first line feed outside a control sequence (or
  /// to its end) and returns where it stopped.
  std::size_t feedToLineEnd(std::string_view text, std::size_t from) {
    std::size_t start = from;
    std::size_t i = from;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (scan == Scan::text) {
        // Plain text up to the next escape or line feed.
        const auto stop = text.find_first_of("\x1b\n", i);
        if (stop == std::string_view::npos) {
          i = text.size();
          break;
        }
        i = stop;
        if (text[i] == '\n') {
          ++i;
          break;
        }
        scanByte(text[i]);
        continue;
      }
      if (scanByte(c)) {
        feed(text.substr(start, i + 1 - start));
        start = i + 1;
        answerColorScheme();
      }
    }
    feed(text.substr(start, i - start));
    return i;
  }

  /// Output that scrolls more than a screen of plain lines (a build log, `seq`) is taken
  /// in bulk: lines that would only pass through the screen go straight to the
  /// scrollback, and the engine draws just the last screenful, instead of moving its
  /// whole grid once per line. Only where the result is the same: the cursor at the
  /// start of a blank bottom row, no scroll region or margins, the pen without
  /// background or inverse, and lines of printable ASCII that fit a row, each ended by
  /// CR LF. Returns where the bulk ended (`from` when it did not apply).
  std::size_t scrollInBulk(std::string_view text, std::size_t from) {
    if (scan != Scan::text || alt || scrollRegionSet || marginsEnabled || rows < 2) return from;
    VTermState* state = vterm_obtain_state(vt);
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row != rows - 1 || pos.col != 0) return from;
    // Count the plain lines first: most chunks end here.
    auto& lines = bulkLines;
    lines.clear();
    std::size_t j = from;
    while (j < text.size()) {
      std::size_t k = j;
      while (k < text.size() && text[k] >= 0x20 && text[k] <= 0x7E) ++k;
      if (k + 1 >= text.size() || text[k] != '\r' || text[k + 1] != '\n' || int(k - j) >= columns) break;
      lines.emplace_back(j, k - j);
      j = k + 2;
    }
    if (int(lines.size()) < rows) return from;
    VTermValue value;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) return from;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
    if (value.boolean) return from;
    readRows();
    const auto isBlank = [](const TerminalCell& c) {
      return c.chars[0] == 0 && c.width == 1 && c.background == TerminalColor{} &&
             (c.attributes & TerminalCell::inverse) == 0;
    };
    const auto& bottom = screenLines[std::size_t(rows - 1)].cells;
    if (!std::all_of(bottom.begin(), bottom.end(), isBlank)) return from;

    TerminalCell pen;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    pen.foreground = terminalColorOf(value.color, true);
    const auto flag = [&](VTermAttr attr, std::uint8_t bit) {
      vterm_state_get_penattr(state, attr, &value);
      if (attr == VTERM_ATTR_UNDERLINE ? value.number != 0 : value.boolean != 0) pen.attributes |= bit;
    };
    flag(VTERM_ATTR_BOLD, TerminalCell::bold);
    flag(VTERM_ATTR_ITALIC, TerminalCell::italic);
    flag(VTERM_ATTR_UNDERLINE, TerminalCell::underline);
    flag(VTERM_ATTR_STRIKE, TerminalCell::strike);

    // What the engine would push: the screen's rows above the bottom one, then every
    // line but the last screenful less one.
    const auto slot = [&]() -> TerminalLine* {
      changed = true;
      if (maxLines == 0) {
        ++dropped;
        return nullptr;
      }
      return &pushScrollback();
    };
    for (int r = 0; r + 1 < rows; ++r) {
      const auto& cells = screenLines[std::size_t(r)].cells;
      auto end = cells.end();
      while (end != cells.begin() && isBlank(*(end - 1))) --end;
      if (TerminalLine* line = slot()) line->cells.assign(cells.begin(), end);
    }
    const std::size_t kept = std::size_t(rows - 1);
    for (std::size_t l = 0; l + kept < lines.size(); ++l) {
      TerminalLine* line = slot();
      if (line == nullptr) continue;
      line->cells.assign(lines[l].second, pen);
      for (std::size_t c = 0; c < lines[l].second; ++c) line->cells[c].chars[0] = char32_t(text[lines[l].first + c]);
    }
    // The engine draws the last rows - 1 lines from the top of a cleared screen and ends
    // where it would have: at the start of the blank bottom row.
    feed("\x1b[H\x1b[2J");
    const std::size_t first = lines[lines.size() - kept].first;
    feed(text.substr(first, j - first));
    // The rows just drawn are known without asking the engine cell by cell: the pen's
    // text, then blanks as the clear left them. A session no one looks at is never read
    // otherwise, and would read them all again at its next bulk.
    vterm_screen_flush_damage(screen);
    VTermScreenCell engineBlank;
    vterm_screen_get_cell(screen, VTermPos{rows - 1, 0}, &engineBlank);
    const TerminalCell blank = terminalCellOf(engineBlank);
    for (std::size_t r = 0; r <= kept; ++r) {
      auto& cells = screenLines[r].cells;
      cells.assign(std::size_t(columns), blank);
      if (r < kept) {
        const auto& [start, length] = lines[lines.size() - kept + r];
        std::fill_n(cells.begin(), length, pen);
        for (std::size_t c = 0; c < length; ++c) cells[c].chars[0] = char32_t(text[start + c]);
      }
      dirty[r] = false;
    }
    anyDirty = false;
    return j;
  }

  void flushOutput() {
    if (pendingOutput.empty()) return;
    std::string out = std::move(pendingOutput);
    pendingOutput.clear();
    if (owner.onOutput) owner.onOutput(out);
  }

  void finish() {
    refresh();
    flushOutput();
    if (changed) {
      changed = false;
      ++version;
      if (owner.onChange) owner.onChange();
    }
  }
};

TerminalEmulator::TerminalEmulator(int rows, int columns, int maxLines)
    : impl_(std::make_unique<Impl>(*this, std::max(1, rows), std::max(1, columns), maxLines)) {
  Impl& s = *impl_;
  s.screenLines.resize(std::size_t(s.rows));
  s.dirty.assign(std::size_t(s.rows), true);
  s.vt = vterm_new(s.rows, s.columns);
  if (s.vt == nullptr) throw platform::StateError("VTERM_NEW_FAILED");
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, &Impl::output, &s);
  s.screen = vterm_obtain_screen(s.vt);
  static const VTermScreenCallbacks callbacks{
      .damage = &Impl::damage,
      .moverect = &Impl::moveRect,
      .movecursor = &Impl::moveCursor,
      .settermprop = &Impl::setTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = &Impl::pushLine,
      .sb_popline = &Impl::popLine,
  };
  vterm_screen_set_callbacks(s.screen, &callbacks, &s);
  static const VTermParserCallbacks fallbacks{
      .text = nullptr,
      .control = nullptr,
      .escape = nullptr,
      .csi = nullptr,
      .osc = &Impl::osc,
      .dcs = nullptr,
      .resize = nullptr,
  };
  vterm_screen_set_unrecognised_fallbacks(s.screen, &fallbacks, &s);
  vterm_screen_set_damage_merge(s.screen, VTERM_DAMAGE_SCROLL);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);
  s.refresh();
  s.readRows();
  s.changed = false;
}

TerminalEmulator::~TerminalEmulator() { vterm_free(impl_->vt); }

void TerminalEmulator::write(std::string_view text) {
  Impl& s = *impl_;
  s.feeding = true;
  std::size_t i = 0;
  while (i < text.size()) {
    i = s.feedToLineEnd(text, i);
    if (i < text.size()) i = s.scrollInBulk(text, i);
  }
  s.feeding = false;
  s.finish();
}

void TerminalEmulator::resize(int columns, int rows) {
  Impl& s = *impl_;
  if (columns < 1 || rows < 1 || (columns == s.columns && rows == s.rows)) return;
  vterm_set_size(s.vt, rows, columns);
  s.rows = rows;
  s.columns = columns;
  s.screenLines.resize(std::size_t(rows));
  s.dirty.assign(std::size_t(rows), true);
  s.anyDirty = true;
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  s.cursor.row = pos.row;
  s.cursor.column = pos.col;
  s.finish();
  if (onResize) onResize(columns, rows);
}

void TerminalEmulator::sendKey(TerminalKey key, TerminalModifiers modifiers) {
  int mod = VTERM_MOD_NONE;
  if (modifiers.shift) mod |= VTERM_MOD_SHIFT;
  if (modifiers.alt) mod |= VTERM_MOD_ALT;
  if (modifiers.control) mod |= VTERM_MOD_CTRL;
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case TerminalKey::enter: k = VTERM_KEY_ENTER; break;
    case TerminalKey::tab: k = VTERM_KEY_TAB; break;
    case TerminalKey::backspace: k = VTERM_KEY_BACKSPACE; break;
    case TerminalKey::escape: k = VTERM_KEY_ESCAPE; break;
    case TerminalKey::up: k = VTERM_KEY_UP; break;
    case TerminalKey::down: k = VTERM_KEY_DOWN; break;
    case TerminalKey::left: k = VTERM_KEY_LEFT; break;
    case TerminalKey::right: k = VTERM_KEY_RIGHT; break;
    case TerminalKey::insert: k = VTERM_KEY_INS; break;
    case TerminalKey::del: k = VTERM_KEY_DEL; break;
    case TerminalKey::home: k = VTERM_KEY_HOME; break;
    case TerminalKey::end: k = VTERM_KEY_END; break;
    case TerminalKey::pageUp: k = VTERM_KEY_PAGEUP; break;
    case TerminalKey::pageDown: k = VTERM_KEY_PAGEDOWN; break;
    default: k = VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(TerminalKey::f1))); break;
  }
  vterm_keyboard_key(impl_->vt, k, VTermModifier(mod));
  impl_->flushOutput();
}

void TerminalEmulator::sendText(std::string_view text, TerminalModifiers modifiers) {
  int mod = VTERM_MOD_NONE;
  if (modifiers.shift) mod |= VTERM_MOD_SHIFT;
  if (modifiers.alt) mod |= VTERM_MOD_ALT;
  if (modifiers.control) mod |= VTERM_MOD_CTRL;
  for (const char32_t cp : platform::toCodePoints(text)) vterm_keyboard_unichar(impl_->vt, std::uint32_t(cp), VTermModifier(mod));
  impl_->flushOutput();
}

void TerminalEmulator::paste(std::string_view text) {
  // Line breaks arrive as the Enter key sends them, and a pasted end-of-paste mark cannot
  // end the bracket early and run what follows it.
  std::string body;
  body.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 6) == "\x1b[201~") {
      i += 5;
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    body += text[i] == '\n' ? '\r' : text[i];
  }
  vterm_keyboard_start_paste(impl_->vt);
  impl_->pendingOutput += body;
  vterm_keyboard_end_paste(impl_->vt);
  impl_->flushOutput();
}

int TerminalEmulator::rows() const { return impl_->rows; }
int TerminalEmulator::columns() const { return impl_->columns; }
int TerminalEmulator::maxLines() const { return impl_->maxLines; }
int TerminalEmulator::scrollbackSize() const { return int(impl_->scrollback.size()); }
std::int64_t TerminalEmulator::droppedLines() const { return impl_->dropped; }

const TerminalLine& TerminalEmulator::line(int index) const {
  impl_->readRows();
  const int back = int(impl_->scrollback.size());
  if (index < 0 || index >= back + impl_->rows) throw platform::ArgumentError("index", "outside the buffer");
  return index < back ? impl_->scrollback[std::size_t(index)] : impl_->screenLines[std::size_t(index - back)];
}

TerminalCursor TerminalEmulator::cursor() const { return impl_->cursor; }
bool TerminalEmulator::altScreen() const { return impl_->alt; }
std::uint64_t TerminalEmulator::version() const { return impl_->version; }

std::string TerminalEmulator::text(int first, int fromColumn, int last, int toColumn) const {
  std::string out;
  const int total = scrollbackSize() + rows();
  first = std::clamp(first, 0, total - 1);
  last = std::clamp(last, 0, total - 1);
  for (int l = first; l <= last; ++l) {
    const auto& cells = line(l).cells;
    const int from = l == first ? std::max(0, fromColumn) : 0;
    const int to = l == last ? std::min(int(cells.size()), toColumn) : int(cells.size());
    std::string row;
    for (int c = from; c < to; ++c) {
      const TerminalCell& cell = cells[std::size_t(c)];
      if (cell.width == 0) continue;
      if (cell.chars[0] == 0) {
        row += ' ';
        continue;
      }
      for (const char32_t cp : cell.chars) {
        if (cp == 0) break;
        platform::appendUtf8(row, cp);
      }
    }
    row.erase(row.find_last_not_of(' ') + 1);
    if (l != first) out += '\n';
    out += row;
  }
  return out;
}

std::string TerminalEmulator::screenText() const {
  const int back = scrollbackSize();
  return text(back, 0, back + rows() - 1, columns());
}

}  // namespace tarvik
