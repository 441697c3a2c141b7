#include "app/editor/editor_document.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <numeric>

namespace tarvik {
namespace {

using platform::FormatError;
using platform::StateError;

struct LineSpan {
  std::size_t start;
  std::size_t end;
};

/// Lines of UTF-16 text: a break is "\n", "\r" or "\r\n".
std::vector<LineSpan> lineOffsetsOf(std::u16string_view text) {
  std::vector<LineSpan> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' || text[i] == u'\r') {
      lines.push_back({start, i});
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back({start, text.size()});
  return lines;
}

std::size_t editOffsetOf(std::u16string_view text, const std::vector<LineSpan>& lines, int line, int column) {
  if (line < 0 || static_cast<std::size_t>(line) >= lines.size() || column < 0) {
    throw FormatError("Text edit position is outside the buffer.");
  }
  const auto& span = lines[static_cast<std::size_t>(line)];
  if (static_cast<std::size_t>(column) > span.end - span.start) throw FormatError("Text edit column is outside the line.");
  const std::size_t offset = span.start + static_cast<std::size_t>(column);
  if (offset > span.start && offset < span.end) {
    const char16_t before = text[offset - 1];
    const char16_t at = text[offset];
    if (before >= 0xD800 && before <= 0xDBFF && at >= 0xDC00 && at <= 0xDFFF) {
      throw FormatError("Text edit position splits a UTF-16 surrogate pair.");
    }
  }
  return offset;
}

std::string normalizedLines(const std::string& text) {
  const auto lines = CodeLineEditingController::splitLines(text);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

/// UTF-16 column of a code point offset within a line.
std::size_t utf16ColumnOf(const std::string& line, int codePointOffset) {
  const auto clamped = std::min<std::size_t>(static_cast<std::size_t>(std::max(codePointOffset, 0)),
                                             platform::codePointLength(line));
  return platform::utf16Length(std::string_view(line).substr(0, platform::byteOffsetOfCodePoint(line, clamped)));
}

}  // namespace

std::string contentHashOfText(std::string_view text) { return platform::contentHashOf(text).hex(); }

PreparedDocumentText prepareDocumentText(std::string text, std::string diskHash) {
  PreparedDocumentText prepared{CodeLineEditingController::splitLines(text), std::move(diskHash)};
  // Lines joined with line feeds give the text back byte for byte unless it held a CR.
  if (text.find('\r') != std::string::npos) {
    text = CodeLineEditingController(prepared.lines).text();
    prepared.contentHash = contentHashOfText(text);
  }
  prepared.text = std::move(text);
  return prepared;
}

TarvikEditorSelectionSnapshot TarvikEditorSelectionSnapshot::make(std::string text, std::string documentIdentity,
                                                                  int startLine, int startColumn, int endLine,
                                                                  int endColumn) {
  if (platform::utf16Length(text) > EditorDocument::kSelectionLimit || startLine < 1 || startColumn < 1 ||
      endLine < 1 || endColumn < 1 || endLine < startLine || (endLine == startLine && endColumn < startColumn)) {
    throw FormatError("The selected code is invalid or too large.");
  }
  return {std::move(text), std::move(documentIdentity), startLine, startColumn, endLine, endColumn};
}

EditorDocument::EditorDocument(platform::Clock& clock, std::string pathKey, std::string displayName,
                               std::string diskHash, std::string languageId, std::string_view text)
    : clock_(clock), controller_(text) {
  buffer_.pathKey = std::move(pathKey);
  buffer_.displayName = std::move(displayName);
  buffer_.diskHash = std::move(diskHash);
  buffer_.languageId = std::move(languageId);
  controllerListener_ = controller_.addListener([this] { onEdited(); });
}

EditorDocument::EditorDocument(platform::Clock& clock, std::string pathKey, std::string displayName,
                               std::string diskHash, std::string languageId, PreparedDocumentText text)
    : clock_(clock), controller_(std::move(text.lines)) {
  controller_.offerControlText(std::move(text.controlText));
  controller_.offerText(std::move(text.text));
  hashOfVersion_.emplace(controller_.textVersion(), std::move(text.contentHash));
  buffer_.pathKey = std::move(pathKey);
  buffer_.displayName = std::move(displayName);
  buffer_.diskHash = std::move(diskHash);
  buffer_.languageId = std::move(languageId);
  controllerListener_ = controller_.addListener([this] { onEdited(); });
}

EditorDocument::~EditorDocument() {
  if (!disposed_) dispose();
}

std::string EditorDocument::currentContentHash() const {
  if (!hashOfVersion_ || hashOfVersion_->first != controller_.textVersion()) {
    hashOfVersion_.emplace(controller_.textVersion(), contentHashOfText(controller_.text()));
  }
  return hashOfVersion_->second;
}

bool EditorDocument::hasUnsavedChanges() const {
  if (dirtyTimer_.active()) return currentContentHash() != buffer_.diskHash;
  return buffer_.isDirty();
}

void EditorDocument::onEdited() {
  if (disposed_) return;
  dirtyTimer_ = clock_.callAfter(kDirtySettle, [this] {
    dirtyTimer_.release();
    recomputeDirty();
  });
}

void EditorDocument::recomputeDirty() {
  if (disposed_) return;
  auto hash = currentContentHash();
  if (buffer_.contentHash == hash) return;
  update(buffer_.copyWith({.contentHash = std::move(hash)}));
}

void EditorDocument::settleNow() {
  dirtyTimer_.cancel();
  recomputeDirty();
}

void EditorDocument::update(DocumentBuffer buffer) {
  if (buffer == buffer_) return;
  buffer_ = std::move(buffer);
  if (!disposed_) notifyListeners();
}

void EditorDocument::markSavedAs(std::string diskHash, std::optional<std::string> savedText) {
  dirtyTimer_.cancel();
  const auto current = controller_.text();
  std::string contentHash = !savedText || *savedText == current ? diskHash : contentHashOfText(current);
  update(buffer_.copyWith({.contentHash = std::move(contentHash), .diskHash = std::move(diskHash)}));
}

void EditorDocument::markExternalChange(DocumentExternalChange change) {
  update(buffer_.copyWith({.externalChange = change}));
}

void EditorDocument::keepTextOver(std::string diskHash) {
  dirtyTimer_.cancel();
  update(buffer_.copyWith({.contentHash = currentContentHash(),
                           .diskHash = std::move(diskHash),
                           .externalChange = DocumentExternalChange::none}));
}

void EditorDocument::replaceWithDiskContent(std::string diskHash, std::string_view text) {
  CodeLineEditingValue value;
  value.lines = CodeLineEditingController::splitLines(text);
  value.selection = controller_.selection();
  const int lastLine = static_cast<int>(value.lines.size()) - 1;
  auto clampPosition = [&](int& index, int& offset) {
    index = std::clamp(index, 0, lastLine);
    offset = std::clamp(offset, 0, static_cast<int>(platform::codePointLength(value.lines[index])));
  };
  clampPosition(value.selection.baseIndex, value.selection.baseOffset);
  clampPosition(value.selection.extentIndex, value.selection.extentOffset);
  controller_.runRevocableReplace(std::move(value));
  markSavedAs(std::move(diskHash));
  markExternalChange(DocumentExternalChange::none);
}

void EditorDocument::revealAt(int line, int column) {
  const auto& lines = controller_.lines();
  const int index = std::clamp(line - 1, 0, static_cast<int>(lines.size()) - 1);
  const auto& text = lines[static_cast<std::size_t>(index)];
  const auto utf16Column =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(column - 1, 0)), 0, platform::utf16Length(text));
  const auto codePoints = platform::codePointOffsetOfByte(text, platform::byteOffsetOfUtf16(text, utf16Column));
  controller_.setSelection(CodeLineSelection::collapsed(index, static_cast<int>(codePoints)));
  revealedLine_.setValue(std::nullopt);
  revealedLine_.setValue(index);
}

TarvikEditorSelectionSnapshot EditorDocument::selectionSnapshot() const {
  const auto text = controller_.text();
  const auto units = platform::toUtf16(text);
  const auto lines = lineOffsetsOf(units);
  const auto& selection = controller_.selection();
  const auto& controllerLines = controller_.lines();
  auto offsetOf = [&](int index, int offset) {
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(lines.size()) - 1));
    return lines[i].start + utf16ColumnOf(controllerLines[i], offset);
  };
  const auto base = offsetOf(selection.baseIndex, selection.baseOffset);
  const auto extent = offsetOf(selection.extentIndex, selection.extentOffset);
  std::size_t start = std::min(base, extent);
  std::size_t end = std::max(base, extent);
  auto lineOf = [&](std::size_t offset) {
    std::size_t i = 0;
    while (i + 1 < lines.size() && lines[i + 1].start <= offset) ++i;
    return i;
  };
  std::size_t startLine = lineOf(start);
  std::size_t endLine = lineOf(end);
  if (start == end) {
    start = lines[startLine].start;
    end = lines[startLine].end;
    endLine = startLine;
  }
  if (end - start > kSelectionLimit) throw FormatError("Select a smaller code range.");
  return TarvikEditorSelectionSnapshot::make(platform::fromUtf16(std::u16string_view(units).substr(start, end - start)),
                                             contentHashOfText(text), static_cast<int>(startLine) + 1,
                                             static_cast<int>(start - lines[startLine].start) + 1,
                                             static_cast<int>(endLine) + 1,
                                             static_cast<int>(end - lines[endLine].start) + 1);
}

std::string EditorDocument::previewTextEdits(const std::vector<TextEdit>& edits, std::string_view expectedText) const {
  if (disposed_) throw StateError("The editor document is disposed.");
  const auto current = controller_.text();
  if (current != expectedText) throw StateError("The buffer changed while the Quick Fix was being requested.");
  if (edits.empty()) return current;
  const auto units = platform::toUtf16(current);
  const auto lines = lineOffsetsOf(units);
  struct Placed {
    std::size_t start;
    std::size_t end;
    std::size_t order;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto& r = edits[i].range;
    const auto start = editOffsetOf(units, lines, r.startLine, r.startCharacter);
    const auto end = editOffsetOf(units, lines, r.endLine, r.endCharacter);
    if (end < start) throw FormatError("Text edit range is reversed.");
    placed.push_back({start, end, i});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < placed.size(); ++i) {
    if (placed[i].start < placed[i - 1].end) throw FormatError("Text edits overlap.");
  }
  std::u16string result;
  std::size_t at = 0;
  for (const auto& p : placed) {
    result.append(units, at, p.start - at);
    result += platform::toUtf16(edits[p.order].newText);
    at = p.end;
  }
  result.append(units, at, std::u16string::npos);
  return normalizedLines(platform::fromUtf16(result));
}

bool EditorDocument::applyTextEdits(const std::vector<TextEdit>& edits, std::string_view expectedText) {
  auto result = previewTextEdits(edits, expectedText);
  if (result == expectedText) return false;
  CodeLineEditingValue value;
  value.lines = CodeLineEditingController::splitLines(result);
  value.selection = CodeLineSelection::collapsed(0, 0);
  controller_.runRevocableReplace(std::move(value));
  return true;
}

void EditorDocument::dispose() {
  if (disposed_) return;
  disposed_ = true;
  dirtyTimer_.cancel();
  controllerListener_.cancel();
  controller_.dispose();
  revealedLine_.dispose();
  ChangeNotifier::dispose();
}

}  // namespace tarvik
