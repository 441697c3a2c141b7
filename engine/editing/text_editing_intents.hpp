#pragma once

#include "engine/widgets/actions.hpp"

namespace tarvik::engine {

/// A caret move or selection change by a unit: with `collapseSelection` the selection
/// becomes a caret at the new place, otherwise its moving end goes there.
class DirectionalTextEditingIntent : public Intent {
 public:
  DirectionalTextEditingIntent(bool forward, bool collapseSelection) : forward(forward), collapseSelection(collapseSelection) {}
  bool forward;
  bool collapseSelection;
};
class ExtendSelectionByCharacterIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};
class ExtendSelectionToNextWordBoundaryIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};
/// Home and End: the start or end of the visual line.
class ExtendSelectionToLineBreakIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};
class ExtendSelectionVerticallyToAdjacentLineIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};
class ExtendSelectionVerticallyToAdjacentPageIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};
class ExtendSelectionToDocumentBoundaryIntent final : public DirectionalTextEditingIntent {
  using DirectionalTextEditingIntent::DirectionalTextEditingIntent;
};

/// Deletes the selection, or from the caret back (or forward) by a unit.
class DeleteCharacterIntent final : public Intent {
 public:
  explicit DeleteCharacterIntent(bool forward) : forward(forward) {}
  bool forward;
};
class DeleteToNextWordBoundaryIntent final : public Intent {
 public:
  explicit DeleteToNextWordBoundaryIntent(bool forward) : forward(forward) {}
  bool forward;
};

class SelectAllTextIntent final : public Intent {};
class CopySelectionTextIntent final : public Intent {
 public:
  explicit CopySelectionTextIntent(bool cut) : cut(cut) {}
  bool cut;
};
class PasteTextIntent final : public Intent {};
class UndoTextIntent final : public Intent {};
class RedoTextIntent final : public Intent {};
/// Enter: a line break in a multi-line field, submission in a single-line one.
class SubmitTextIntent final : public Intent {};
/// A key a focused field takes as typed text (Space): no shortcut above may use it.
class DoNothingAndStopPropagationTextIntent final : public Intent {};

/// The editing keys of a desktop text field (Control-based, as on Linux and Windows):
/// arrows, Home/End, word moves with Control, Shift to extend, Backspace/Delete,
/// Control+A/C/X/V/Z/Y and Control+Shift+Z, Shift+Delete, Control+Insert,
/// Shift+Insert, Enter. Place it above the application's fields and below the
/// application-wide shortcuts: a key whose editing action is not enabled (no field has
/// focus) goes on to them.
ShortcutMap defaultTextEditingShortcuts();

class DefaultTextEditingShortcuts final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit DefaultTextEditingShortcuts(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
