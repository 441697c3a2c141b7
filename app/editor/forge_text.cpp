#include "app/editor/forge_text.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

ForgeText::ForgeText(std::string_view text) {
  for (std::string& l : CodeLineEditingController::splitLines(text)) {
    lines_.push_back(makeLine(std::move(l)));
    countLength(lines_.back(), 1);
  }
}

ForgeText::ForgeText(const std::vector<std::string>& lines) {
  lines_.reserve(std::max<std::size_t>(lines.size(), 1));
  for (const std::string& l : lines) {
    lines_.push_back(makeLine(l));
    countLength(lines_.back(), 1);
  }
  if (lines_.empty()) {
    lines_.push_back(Line{});
    countLength(lines_.back(), 1);
  }
}

void ForgeText::countLength(const Line& line, int delta) {
  auto [it, added] = lengthCounts_.try_emplace(line.codePoints, 0);
  it->second += delta;
  if (it->second <= 0) lengthCounts_.erase(it);
}

ForgeText::Line ForgeText::makeLine(std::string text) {
  Line l;
  l.codePoints = int(platform::codePointLength(text));
  // A line of ASCII alone, as most code is, has as many UTF-16 units as bytes.
  l.utf16 = std::size_t(l.codePoints) == text.size() ? l.codePoints : int(platform::utf16Length(text));
  l.text = std::move(text);
  return l;
}

void ForgeText::invalidateFrom(int line) {
  // Sums from the shifted line on are summed again, which takes the shift in.
  if (shiftFrom_ >= 0) line = std::min(line, shiftFrom_);
  shiftFrom_ = -1;
  shiftCodePoints_ = 0;
  shiftUtf16_ = 0;
  validSums_ = std::min(validSums_, std::max(0, line));
}

int ForgeText::codePointStart(int line) const {
  return codePointStart_[std::size_t(line)] + (shiftFrom_ >= 0 && line >= shiftFrom_ ? shiftCodePoints_ : 0);
}

int ForgeText::utf16Start(int line) const {
  return utf16Start_[std::size_t(line)] + (shiftFrom_ >= 0 && line >= shiftFrom_ ? shiftUtf16_ : 0);
}

int ForgeText::lineAtCodePoint(int offset) const {
  int lo = 0;
  int hi = lineCount() - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (codePointStart(mid) <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int ForgeText::lineAtUtf16(int offset) const {
  int lo = 0;
  int hi = lineCount() - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (utf16Start(mid) <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void ForgeText::ensureSums(int upToLine) const {
  const int n = lineCount();
  upToLine = std::min(upToLine, n - 1);
  if (upToLine < validSums_) return;
  codePointStart_.resize(std::size_t(n));
  utf16Start_.resize(std::size_t(n));
  for (int i = validSums_; i <= upToLine; ++i) {
    if (i == 0) {
      codePointStart_[0] = 0;
      utf16Start_[0] = 0;
      continue;
    }
    const Line& prev = lines_[std::size_t(i - 1)];
    codePointStart_[std::size_t(i)] = codePointStart_[std::size_t(i - 1)] + prev.codePoints + 1;
    utf16Start_[std::size_t(i)] = utf16Start_[std::size_t(i - 1)] + prev.utf16 + 1;
  }
  validSums_ = upToLine + 1;
}

int ForgeText::length() const {
  const int last = lineCount() - 1;
  ensureSums(last);
  return codePointStart(last) + lines_.back().codePoints;
}

int ForgeText::utf16TotalLength() const {
  const int last = lineCount() - 1;
  ensureSums(last);
  return utf16Start(last) + lines_.back().utf16;
}

ForgePosition ForgeText::clamp(ForgePosition p) const {
  p.line = std::clamp(p.line, 0, lineCount() - 1);
  p.column = std::clamp(p.column, 0, codePointLength(p.line));
  return p;
}

int ForgeText::offsetOf(ForgePosition p) const {
  p = clamp(p);
  ensureSums(p.line);
  return codePointStart(p.line) + p.column;
}

ForgePosition ForgeText::positionOf(int offset) const {
  ensureSums(lineCount() - 1);
  offset = std::clamp(offset, 0, length());
  const int line = lineAtCodePoint(offset);
  return clamp({line, offset - codePointStart(line)});
}

int ForgeText::utf16ColumnOf(int line, int column) const {
  const Line& l = lines_[std::size_t(line)];
  column = std::clamp(column, 0, l.codePoints);
  // Lines of plain ASCII or of characters all inside the basic plane need no walk.
  if (l.utf16 == l.codePoints) return column;
  return int(platform::utf16Length(std::string_view(l.text).substr(0, platform::byteOffsetOfCodePoint(l.text, std::size_t(column)))));
}

int ForgeText::codePointColumnOf(int line, int utf16Column) const {
  const Line& l = lines_[std::size_t(line)];
  utf16Column = std::clamp(utf16Column, 0, l.utf16);
  if (l.utf16 == l.codePoints) return utf16Column;
  return int(platform::codePointOffsetOfByte(l.text, platform::byteOffsetOfUtf16(l.text, std::size_t(utf16Column))));
}

int ForgeText::byteColumnOf(int line, int column) const {
  const Line& l = lines_[std::size_t(line)];
  column = std::clamp(column, 0, l.codePoints);
  if (int(l.text.size()) == l.codePoints) return column;
  return int(platform::byteOffsetOfCodePoint(l.text, std::size_t(column)));
}

int ForgeText::utf16OffsetOf(int offset) const {
  const ForgePosition p = positionOf(offset);
  return utf16Start(p.line) + utf16ColumnOf(p.line, p.column);
}

int ForgeText::codePointOffsetOfUtf16(int utf16Offset) const {
  ensureSums(lineCount() - 1);
  utf16Offset = std::clamp(utf16Offset, 0, utf16TotalLength());
  const int line = lineAtUtf16(utf16Offset);
  return codePointStart(line) + codePointColumnOf(line, utf16Offset - utf16Start(line));
}

std::string ForgeText::text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines_[i].text;
  }
  return out;
}

std::vector<std::string> ForgeText::lines() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const Line& l : lines_) out.push_back(l.text);
  return out;
}

std::string ForgeText::textBetween(ForgePosition from, ForgePosition to) const {
  from = clamp(from);
  to = clamp(to);
  if (to < from) std::swap(from, to);
  if (from.line == to.line) {
    const int a = byteColumnOf(from.line, from.column);
    return line(from.line).substr(std::size_t(a), std::size_t(byteColumnOf(to.line, to.column) - a));
  }
  std::string out = line(from.line).substr(std::size_t(byteColumnOf(from.line, from.column)));
  for (int i = from.line + 1; i < to.line; ++i) out += '\n' + line(i);
  out += '\n' + line(to.line).substr(0, std::size_t(byteColumnOf(to.line, to.column)));
  return out;
}

ForgePosition ForgeText::replace(ForgePosition from, ForgePosition to, std::string_view text) {
  from = clamp(from);
  to = clamp(to);
  if (to < from) std::swap(from, to);
  const int b0 = byteColumnOf(from.line, from.column);
  const int b1 = byteColumnOf(to.line, to.column);
  if (from.line == to.line && text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
    // An edit inside one line, a key as typed: the line is changed in place and its
    // lengths counted from what left and what came, never by walking a long line again.
    Line& old = lines_[std::size_t(from.line)];
    const std::string_view removed = std::string_view(old.text).substr(std::size_t(b0), std::size_t(b1 - b0));
    const int insertedPoints = int(platform::codePointLength(text));
    std::vector<Line> made(1);
    made[0].codePoints = old.codePoints - int(platform::codePointLength(removed)) + insertedPoints;
    made[0].utf16 = old.utf16 - int(platform::utf16Length(removed)) + int(platform::utf16Length(text));
    made[0].text = std::move(old.text);
    made[0].text.replace(std::size_t(b0), std::size_t(b1 - b0), text);
    replaceLineRecords(from.line, 1, std::move(made));
    return {from.line, from.column + insertedPoints};
  }
  const std::string head = line(from.line).substr(0, std::size_t(b0));
  const std::string tail = line(to.line).substr(std::size_t(b1));
  std::vector<std::string> inserted = CodeLineEditingController::splitLines(text);
  const int lastInserted = int(inserted.size()) - 1;
  const ForgePosition end{from.line + lastInserted,
                          int(platform::codePointLength(inserted.back())) + (lastInserted == 0 ? from.column : 0)};
  inserted.front().insert(0, head);
  inserted.back() += tail;
  replaceLines(from.line, to.line - from.line + 1, std::move(inserted));
  return end;
}

void ForgeText::replaceLines(int first, int count, std::vector<std::string> lines) {
  std::vector<Line> made;
  made.reserve(lines.size());
  for (std::string& l : lines) made.push_back(makeLine(std::move(l)));
  replaceLineRecords(first, count, std::move(made));
}

void ForgeText::replaceLineRecords(int first, int count, std::vector<Line> made) {
  first = std::clamp(first, 0, lineCount());
  count = std::clamp(count, 0, lineCount() - first);
  for (const Line& l : made) countLength(l, 1);
  for (int i = first; i < first + count; ++i) countLength(lines_[std::size_t(i)], -1);
  // One line replaced by one, with every sum known: the lines after it move by the
  // change of its length, kept as a shift while the edits stay on that line.
  const bool shift = count == 1 && made.size() == 1 && validSums_ == lineCount() &&
                     (shiftFrom_ < 0 || shiftFrom_ == first + 1);
  const int deltaCodePoints = shift ? made[0].codePoints - lines_[std::size_t(first)].codePoints : 0;
  const int deltaUtf16 = shift ? made[0].utf16 - lines_[std::size_t(first)].utf16 : 0;
  const auto at = lines_.begin() + first;
  if (int(made.size()) == count) {
    std::move(made.begin(), made.end(), at);
  } else {
    lines_.erase(at, at + count);
    lines_.insert(lines_.begin() + first, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  }
  if (lines_.empty()) {
    lines_.push_back(Line{});
    countLength(lines_.back(), 1);
  }
  if (shift) {
    shiftFrom_ = first + 1;
    shiftCodePoints_ += deltaCodePoints;
    shiftUtf16_ += deltaUtf16;
    return;
  }
  invalidateFrom(first + 1);
  if (validSums_ > lineCount()) validSums_ = lineCount();
}

}  // namespace tarvik
