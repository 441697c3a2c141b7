#include "engine/editing/text_editing_intents.hpp"

namespace tarvik::engine {

ShortcutMap defaultTextEditingShortcuts() {
  using K = LogicalKeyboardKey;
  ShortcutMap m;
  auto add = [&](SingleActivator a, std::shared_ptr<Intent> i) { m.emplace_back(a, std::move(i)); };
  for (bool shift : {false, true}) {
    const bool collapse = !shift;
    add({.trigger = K::arrowLeft, .shift = shift}, intent<ExtendSelectionByCharacterIntent>(false, collapse));
    add({.trigger = K::arrowRight, .shift = shift}, intent<ExtendSelectionByCharacterIntent>(true, collapse));
    add({.trigger = K::arrowLeft, .control = true, .shift = shift},
        intent<ExtendSelectionToNextWordBoundaryIntent>(false, collapse));
    add({.trigger = K::arrowRight, .control = true, .shift = shift},
        intent<ExtendSelectionToNextWordBoundaryIntent>(true, collapse));
    add({.trigger = K::home, .shift = shift}, intent<ExtendSelectionToLineBreakIntent>(false, collapse));
    add({.trigger = K::end, .shift = shift}, intent<ExtendSelectionToLineBreakIntent>(true, collapse));
    add({.trigger = K::arrowUp, .shift = shift}, intent<ExtendSelectionVerticallyToAdjacentLineIntent>(false, collapse));
    add({.trigger = K::arrowDown, .shift = shift}, intent<ExtendSelectionVerticallyToAdjacentLineIntent>(true, collapse));
    add({.trigger = K::pageUp, .shift = shift}, intent<ExtendSelectionVerticallyToAdjacentPageIntent>(false, collapse));
    add({.trigger = K::pageDown, .shift = shift}, intent<ExtendSelectionVerticallyToAdjacentPageIntent>(true, collapse));
    add({.trigger = K::home, .control = true, .shift = shift},
        intent<ExtendSelectionToDocumentBoundaryIntent>(false, collapse));
    add({.trigger = K::end, .control = true, .shift = shift},
        intent<ExtendSelectionToDocumentBoundaryIntent>(true, collapse));
  }
  add({.trigger = K::backspace}, intent<DeleteCharacterIntent>(false));
  add({.trigger = K::backspace, .shift = true}, intent<DeleteCharacterIntent>(false));
  add({.trigger = K::delete_}, intent<DeleteCharacterIntent>(true));
  add({.trigger = K::backspace, .control = true}, intent<DeleteToNextWordBoundaryIntent>(false));
  add({.trigger = K::delete_, .control = true}, intent<DeleteToNextWordBoundaryIntent>(true));
  add({.trigger = K::keyA, .control = true}, intent<SelectAllTextIntent>());
  add({.trigger = K::keyC, .control = true}, intent<CopySelectionTextIntent>(false));
  add({.trigger = K::insert, .control = true}, intent<CopySelectionTextIntent>(false));
  add({.trigger = K::keyX, .control = true}, intent<CopySelectionTextIntent>(true));
  add({.trigger = K::delete_, .shift = true}, intent<CopySelectionTextIntent>(true));
  add({.trigger = K::keyV, .control = true}, intent<PasteTextIntent>());
  add({.trigger = K::insert, .shift = true}, intent<PasteTextIntent>());
  add({.trigger = K::keyZ, .control = true}, intent<UndoTextIntent>());
  add({.trigger = K::keyZ, .control = true, .shift = true}, intent<RedoTextIntent>());
  add({.trigger = K::keyY, .control = true}, intent<RedoTextIntent>());
  add({.trigger = K::enter}, intent<SubmitTextIntent>());
  add({.trigger = K::numpadEnter}, intent<SubmitTextIntent>());
  add({.trigger = K::space}, intent<DoNothingAndStopPropagationTextIntent>());
  add({.trigger = K::space, .shift = true}, intent<DoNothingAndStopPropagationTextIntent>());
  return m;
}

WidgetRef DefaultTextEditingShortcuts::build(BuildContext&) const {
  static const ShortcutMap shortcuts = defaultTextEditingShortcuts();
  return Shortcuts({.shortcuts = shortcuts, .debugLabel = "Text editing shortcuts", .child = props.child});
}

}  // namespace tarvik::engine
