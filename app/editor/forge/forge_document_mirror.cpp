#include "app/editor/forge/forge_document_mirror.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace tarvik {

namespace {

/// Sets a flag for a scope and clears it also when the scope is left by an exception.
class MirrorGuard {
 public:
  explicit MirrorGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~MirrorGuard() { flag_ = false; }
  MirrorGuard(const MirrorGuard&) = delete;
  MirrorGuard& operator=(const MirrorGuard&) = delete;

 private:
  bool& flag_;
};

// Two scans for one character each: `find_first_of` would test every character against
// the set one call at a time.
bool mirrorLineHasBreak(const std::string& line) {
  return line.find('\n') != std::string::npos || line.find('\r') != std::string::npos;
}

}  // namespace

bool ForgeDocumentHistory::undo() {
  if (!document_.canUndo()) return false;
  document_.undo();
  return true;
}

bool ForgeDocumentHistory::redo() {
  if (!document_.canRedo()) return false;
  document_.redo();
  return true;
}

ForgeDocumentMirror::ForgeDocumentMirror(CodeLineEditingController& document, ForgeController& control)
    : document_(document), control_(control) {
  documentToControl();
  documentListening_ = document_.addListener([this] { documentToControl(); });
  controlListening_ = control_.addListener([this] { controlToDocument(); });
}

void ForgeDocumentMirror::documentToControl() {
  if (mirroring_) return;
  MirrorGuard guard(mirroring_);
  // Unless the document's text changed (or the control's changed without reaching it),
  // only the selection moves: no line is compared.
  if (mirroredDocumentVersion_ != document_.textVersion() || control_.editVersion() != mirroredVersion_) {
    syncLines();
    mirroredDocumentVersion_ = document_.textVersion();
  }
  const CodeLineSelection& s = document_.selection();
  const ForgeText& text = control_.text();
  control_.setSelection({text.offsetOf({s.baseIndex, s.baseOffset}), text.offsetOf({s.extentIndex, s.extentOffset})});
}

void ForgeDocumentMirror::syncLines() {
  const std::vector<std::string>& lines = document_.lines();
  const ForgeText& shown = control_.text();
  const int n = int(lines.size());
  const int m = shown.lineCount();
  if (m == 1 && shown.line(0).empty() && (n > 1 || !lines.front().empty())) {
    // Every line moves into an empty control: a copy the document holds ready is taken
    // whole. It is made of the document's own lines, so the two stay aligned.
    if (std::shared_ptr<ForgeText> ready = document_.takeControlText(); ready && ready->lineCount() == n) {
      control_.setText(std::move(*ready));
      aligned_ = true;
      mirroredVersion_ = control_.editVersion();
      control_.takeEditedLines();
      return;
    }
  }
  int head = 0;
  while (head < n && head < m && lines[std::size_t(head)] == shown.line(head)) ++head;
  int tail = 0;
  while (tail < n - head && tail < m - head && lines[std::size_t(n - 1 - tail)] == shown.line(m - 1 - tail)) ++tail;
  if (head < n || head < m) {
    std::vector<std::string> changed;
    changed.reserve(std::size_t(n - head - tail));
    for (int i = head; i < n - tail; ++i) {
      const std::string& line = lines[std::size_t(i)];
      if (!mirrorLineHasBreak(line)) {
        changed.push_back(line);
        continue;
      }
      for (std::string& part : CodeLineEditingController::splitLines(line)) changed.push_back(std::move(part));
    }
    if (changed.empty() && m - head - tail == 0) changed.emplace_back();
    control_.replaceLines(head, m - head - tail, std::move(changed));
  }
  aligned_ = n == control_.lineCount();
  mirroredVersion_ = control_.editVersion();
  control_.takeEditedLines();
}

CodeLineSelection ForgeDocumentMirror::documentSelectionOf(const ForgeSelection& selection) const {
  const ForgePosition base = control_.text().positionOf(selection.base);
  const ForgePosition extent = control_.text().positionOf(selection.extent);
  return {base.line, base.column, extent.line, extent.column};
}

void ForgeDocumentMirror::controlToDocument() {
  if (mirroring_) return;
  MirrorGuard guard(mirroring_);
  const CodeLineSelection selection = documentSelectionOf(control_.selection());
  if (control_.editVersion() == mirroredVersion_) {
    if (selection != document_.selection()) document_.setSelection(selection);
    return;
  }
  const std::optional<ForgeEditedLines> edited = control_.editedLines();
  const std::vector<std::string>& old = document_.lines();
  const ForgeText& text = control_.text();
  const int n = int(old.size());
  const int m = text.lineCount();
  mirroredVersion_ = control_.editVersion();
  control_.takeEditedLines();
  if (aligned_ && edited && edited->first + edited->unchangedTail <= std::min(n, m)) {
    // Only the edited lines move; the document never copies the rest.
    std::vector<std::string> changed;
    changed.reserve(std::size_t(m - edited->unchangedTail - edited->first));
    for (int i = edited->first; i < m - edited->unchangedTail; ++i) changed.push_back(text.line(i));
    document_.runRevocableReplaceLines(std::size_t(edited->first), std::size_t(n - edited->unchangedTail - edited->first),
                                       std::move(changed), selection, CodeLineEditGrouping::typing);
  } else {
    CodeLineEditingValue value;
    value.lines = text.lines();
    value.selection = selection;
    aligned_ = true;
    document_.runRevocableReplace(std::move(value));
  }
  mirroredDocumentVersion_ = document_.textVersion();
}

}  // namespace tarvik
