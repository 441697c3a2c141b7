#pragma once

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/forge/forge_controller.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <cstdint>
#include <optional>

namespace tarvik {

/// The code control's undo and redo, answered by the document's history.
class ForgeDocumentHistory final : public ForgeUndoController {
 public:
  explicit ForgeDocumentHistory(CodeLineEditingController& document) : document_(document) {}
  bool canUndo() const override { return document_.canUndo(); }
  bool canRedo() const override { return document_.canRedo(); }
  bool undo() override;
  bool redo() override;

 private:
  CodeLineEditingController& document_;
};

/// Keeps a code control and a document's editing controller in step both ways. Only the
/// lines that changed move: a change of the control is found by its edit version and
/// its edited-lines record, a change of the document by its text version and then by
/// comparing lines from both ends.
/// Each change of the control's text becomes one revocable edit of the document; keys
/// typed one after the other join one undo step per word. What an input method is composing stays in the control and never reaches
/// the document; the committed text arrives as one edit. The document's selection
/// columns are code points, as the control's.
class ForgeDocumentMirror {
 public:
  ForgeDocumentMirror(CodeLineEditingController& document, ForgeController& control);
  ForgeDocumentMirror(const ForgeDocumentMirror&) = delete;
  ForgeDocumentMirror& operator=(const ForgeDocumentMirror&) = delete;

  void documentToControl();
  void controlToDocument();

 private:
  CodeLineSelection documentSelectionOf(const ForgeSelection& selection) const;
  /// Moves the document's changed lines into the control.
  void syncLines();

  CodeLineEditingController& document_;
  ForgeController& control_;
  bool mirroring_ = false;
  int mirroredVersion_ = -1;
  // The document's text version the control last showed: while it stays, a change of
  // the document is a change of its selection alone.
  std::optional<std::uint64_t> mirroredDocumentVersion_;
  // Whether the document's lines are the control's lines one for one (a document line
  // holding a line break is several lines of the control).
  bool aligned_ = true;
  engine::Subscription documentListening_;
  engine::Subscription controlListening_;
};

}  // namespace tarvik
