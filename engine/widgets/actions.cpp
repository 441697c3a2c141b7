#include "engine/widgets/actions.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

Action* Actions::maybeFind(BuildContext& context, const Intent& intent) {
  const std::type_index type = typeid(intent);
  Action* found = nullptr;
  auto check = [&](Element& e) {
    if (auto* a = dynamic_cast<const Actions*>(&e.widget())) {
      for (const auto& action : a->props.actions) {
        if (action && action->intentType() == type) {
          found = action.get();
          return false;
        }
      }
    }
    return true;
  };
  if (check(context)) context.visitAncestorElements(check);
  return found;
}

bool Actions::maybeInvoke(BuildContext& context, const Intent& intent) {
  Action* action = maybeFind(context, intent);
  if (!action || !action->isEnabled(intent)) return false;
  action->invoke(intent);
  return true;
}

bool SingleActivator::accepts(const KeyEvent& event) const {
  if (event.type == KeyEventType::up) return false;
  if (event.type == KeyEventType::repeat && !includeRepeats) return false;
  if (!(event.logicalKey == trigger)) return false;
  const KeyModifiers& m = event.modifiers;
  return m.control == control && m.shift == shift && m.alt == alt && m.meta == meta;
}

bool CharacterActivator::accepts(const KeyEvent& event) const {
  if (event.type == KeyEventType::up) return false;
  if (event.type == KeyEventType::repeat && !includeRepeats) return false;
  if (!event.character || *event.character != character) return false;
  const KeyModifiers& m = event.modifiers;
  return m.control == control && m.alt == alt && m.meta == meta;
}

namespace {

KeyEventResult dispatchShortcut(Element& context, const ShortcutMap& shortcuts, const KeyEvent& event) {
  for (const auto& [activator, intent] : shortcuts) {
    if (!intent || !activator.accepts(event)) continue;
    FocusNode* primary = context.binding().focusManager().primaryFocus();
    Element* from = primary && primary->context() && primary->context()->mounted() ? primary->context() : &context;
    Action* action = Actions::maybeFind(*from, *intent);
    if (action && action->isEnabled(*intent)) {
      action->invoke(*intent);
      return action->consumesKey(*intent) ? KeyEventResult::handled : KeyEventResult::skipRemainingHandlers;
    }
    // The first matching shortcut decides; without an enabled action the key goes on.
    return KeyEventResult::ignored;
  }
  return KeyEventResult::ignored;
}

}  // namespace

WidgetRef Shortcuts::build(BuildContext& context) const {
  ShortcutMap map = props.shortcuts;
  Element* element = &context;
  return Focus({.onKeyEvent = [map, element](FocusNode&, const KeyEvent& e) { return dispatchShortcut(*element, map, e); },
                .canRequestFocus = false,
                .skipTraversal = true,
                .includeSemantics = false,
                .debugLabel = props.debugLabel.empty() ? std::string("Shortcuts") : props.debugLabel,
                .child = props.child});
}

WidgetRef CallbackShortcuts::build(BuildContext&) const {
  auto bindings = props.bindings;
  return Focus({.onKeyEvent =
                    [bindings](FocusNode&, const KeyEvent& e) {
                      for (const auto& [activator, callback] : bindings) {
                        if (activator.accepts(e)) {
                          if (callback) callback();
                          return KeyEventResult::handled;
                        }
                      }
                      return KeyEventResult::ignored;
                    },
                .canRequestFocus = false,
                .skipTraversal = true,
                .includeSemantics = false,
                .child = props.child});
}

ShortcutMap defaultShortcuts() {
  using K = LogicalKeyboardKey;
  return {
      {SingleActivator{.trigger = K::tab}, intent<NextFocusIntent>()},
      {SingleActivator{.trigger = K::tab, .shift = true}, intent<PreviousFocusIntent>()},
      {SingleActivator{.trigger = K::enter}, intent<ActivateIntent>()},
      {SingleActivator{.trigger = K::numpadEnter}, intent<ActivateIntent>()},
      {SingleActivator{.trigger = K::space}, intent<ActivateIntent>()},
      {SingleActivator{.trigger = K::escape}, intent<DismissIntent>()},
      {SingleActivator{.trigger = K::arrowUp}, intent<DirectionalFocusIntent>(TraversalDirection::up)},
      {SingleActivator{.trigger = K::arrowDown}, intent<DirectionalFocusIntent>(TraversalDirection::down)},
      {SingleActivator{.trigger = K::arrowLeft}, intent<DirectionalFocusIntent>(TraversalDirection::left)},
      {SingleActivator{.trigger = K::arrowRight}, intent<DirectionalFocusIntent>(TraversalDirection::right)},
      {SingleActivator{.trigger = K::pageUp}, intent<ScrollIntent>(TraversalDirection::up, ScrollIncrementType::page)},
      {SingleActivator{.trigger = K::pageDown}, intent<ScrollIntent>(TraversalDirection::down, ScrollIncrementType::page)},
  };
}

namespace {
/// Directional focus that falls back to scrolling when no node lies in that direction.
class DirectionalFocusAction final : public Action {
 public:
  explicit DirectionalFocusAction(FocusManager& m) : manager_(m) {}
  std::type_index intentType() const override { return typeid(DirectionalFocusIntent); }
  void invoke(const Intent& i) override {
    const auto& d = static_cast<const DirectionalFocusIntent&>(i);
    if (focusInDirection(manager_, d.direction)) return;
    if (FocusNode* primary = manager_.primaryFocus(); primary && primary->context() && primary->context()->mounted())
      Actions::maybeInvoke(*primary->context(), ScrollIntent(d.direction, ScrollIncrementType::line));
  }

 private:
  FocusManager& manager_;
};
}  // namespace

std::vector<std::shared_ptr<Action>> defaultActions(FocusManager& manager) {
  FocusManager* m = &manager;
  return {
      makeAction<NextFocusIntent>([m](const NextFocusIntent&) { nextFocus(*m); }),
      makeAction<PreviousFocusIntent>([m](const PreviousFocusIntent&) { previousFocus(*m); }),
      std::make_shared<DirectionalFocusAction>(manager),
      makeAction<DoNothingIntent>([](const DoNothingIntent&) {}),
  };
}

WidgetRef DefaultShortcutsAndActions::build(BuildContext& context) const {
  return Actions({.actions = defaultActions(context.binding().focusManager()),
                  .child = Shortcuts({.shortcuts = defaultShortcuts(),
                                      .debugLabel = "Default shortcuts",
                                      .child = props.child})});
}

}  // namespace tarvik::engine
