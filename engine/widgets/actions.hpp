#pragma once

#include "engine/focus/traversal.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace tarvik::engine {

/// Something the user wants done, independent of the key that asked for it.
class Intent {
 public:
  virtual ~Intent() = default;
};

/// Press the focused control (Enter, Space).
class ActivateIntent : public Intent {};
/// Close what is open (Escape).
class DismissIntent : public Intent {};
class NextFocusIntent : public Intent {};
class PreviousFocusIntent : public Intent {};
class DirectionalFocusIntent : public Intent {
 public:
  explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
  TraversalDirection direction;
};
enum class ScrollIncrementType { line, page };
/// Scroll the focused scrollable (arrows and Page Up/Down when nothing else takes them).
class ScrollIntent : public Intent {
 public:
  ScrollIntent(TraversalDirection d, ScrollIncrementType t) : direction(d), type(t) {}
  TraversalDirection direction;
  ScrollIncrementType type;
};
/// Swallow the key and do nothing.
class DoNothingIntent : public Intent {};

/// Carries out intents of one type. Disabled actions are passed over, so the key goes on
/// to the next handler.
class Action {
 public:
  virtual ~Action() = default;
  virtual std::type_index intentType() const = 0;
  virtual bool isEnabled(const Intent& intent) const {
    (void)intent;
    return true;
  }
  /// Whether invoking it consumes the key that triggered it.
  virtual bool consumesKey(const Intent& intent) const {
    (void)intent;
    return true;
  }
  virtual void invoke(const Intent& intent) = 0;
};

/// An action that calls a function (and is enabled while `enabled` says so).
template <class I>
class CallbackAction final : public Action {
 public:
  explicit CallbackAction(std::function<void(const I&)> onInvoke, std::function<bool(const I&)> enabled = {})
      : onInvoke_(std::move(onInvoke)), enabled_(std::move(enabled)) {}
  std::type_index intentType() const override { return typeid(I); }
  bool isEnabled(const Intent& i) const override { return !enabled_ || enabled_(static_cast<const I&>(i)); }
  void invoke(const Intent& i) override {
    if (onInvoke_) onInvoke_(static_cast<const I&>(i));
  }

 private:
  std::function<void(const I&)> onInvoke_;
  std::function<bool(const I&)> enabled_;
};

template <class I>
std::shared_ptr<Action> makeAction(std::function<void(const I&)> onInvoke, std::function<bool(const I&)> enabled = {}) {
  return std::make_shared<CallbackAction<I>>(std::move(onInvoke), std::move(enabled));
}

/// Makes actions available to the widgets below; the nearest action for an intent's
/// type wins.
class Actions final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::vector<std::shared_ptr<Action>> actions{};
    WidgetRef child{};
  };
  explicit Actions(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override { (void)context; return props.child; }
  /// The nearest action for `intent` above `context` (enabled or not).
  static Action* maybeFind(BuildContext& context, const Intent& intent);
  /// Invokes the nearest enabled action; returns whether one was found enabled.
  static bool maybeInvoke(BuildContext& context, const Intent& intent);
  Props props;
};

/// A key (with exact modifiers) that triggers a shortcut.
struct SingleActivator {
  LogicalKeyboardKey trigger{};
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& event) const;
  bool operator==(const SingleActivator&) const = default;
};

/// A typed character (whatever keys made it) that triggers a shortcut.
struct CharacterActivator {
  std::string character{};
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& event) const;
};

struct ShortcutActivator {
  ShortcutActivator(SingleActivator s) : single(s) {}
  ShortcutActivator(CharacterActivator c) : character(std::move(c)) {}
  ShortcutActivator(LogicalKeyboardKey key) : single(SingleActivator{.trigger = key}) {}
  bool accepts(const KeyEvent& event) const {
    return single ? single->accepts(event) : character->accepts(event);
  }
  std::optional<SingleActivator> single;
  std::optional<CharacterActivator> character;
};

using ShortcutMap = std::vector<std::pair<ShortcutActivator, std::shared_ptr<Intent>>>;

template <class I, class... Args>
std::shared_ptr<Intent> intent(Args&&... args) {
  return std::make_shared<I>(std::forward<Args>(args)...);
}

/// Maps key presses that reach it (from the focused node below it, unhandled there) to
/// intents, and invokes the action for the intent found from the primary focus. A key
/// whose intent has no enabled action goes on to the handlers above.
class Shortcuts final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    ShortcutMap shortcuts{};
    std::string debugLabel{};
    WidgetRef child{};
  };
  explicit Shortcuts(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Calls a function for a key press that reaches it.
class CallbackShortcuts final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::vector<std::pair<ShortcutActivator, std::function<void()>>> bindings{};
    WidgetRef child{};
  };
  explicit CallbackShortcuts(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// The keys every window understands: Tab and Shift+Tab move focus, Enter and Space
/// activate, Escape dismisses, arrows move focus by direction (or scroll, where a
/// scrollable takes them), Page Up and Page Down scroll.
ShortcutMap defaultShortcuts();
/// Actions for the default traversal intents, acting on the focus manager.
std::vector<std::shared_ptr<Action>> defaultActions(FocusManager& manager);

/// Puts the default shortcuts and actions around an application's content.
class DefaultShortcutsAndActions final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit DefaultShortcutsAndActions(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
