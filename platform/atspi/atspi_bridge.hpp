#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/atspi/accessible_node.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::platform {

class DbusConnection;

/// What a reader asks the application to do. Each runs later on the loop, never inside
/// the bridge's own D-Bus handling (an action may close the window that owns the bridge).
struct AccessibleRequests {
  /// Runs action `index` of the node's `actions`.
  std::function<void(int id, int index)> doAction;
  /// Gives the node the keyboard focus.
  std::function<void(int id)> grabFocus;
  /// Replaces a text field's text; the selection after it in characters.
  std::function<void(int id, const std::string& text, int selectionStart, int selectionEnd)> setText;
  /// Moves a text field's selection (characters).
  std::function<void(int id, int selectionStart, int selectionEnd)> setSelection;
  /// Puts the characters [start, end) of a text field on the clipboard; `cut` also takes
  /// them out of the field.
  std::function<void(int id, int start, int end, bool cut)> copyText;
  /// Inserts the clipboard's text into a text field at character `position`.
  std::function<void(int id, int position)> pasteText;
  /// The bridge began publishing: send a first tree soon.
  std::function<void()> published;
  /// The bridge stopped publishing (the reader went).
  std::function<void()> withdrawn;
};

/// A key as the desktop's key listeners (a screen reader's commands, its key echo) hear
/// it, in the X server's terms.
struct AccessibleKeyEvent {
  bool pressed = true;
  std::uint32_t keysym = 0;
  /// The hardware key code (the X server's key code).
  std::uint32_t keycode = 0;
  /// The X modifier mask (Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16, Mod4 64).
  std::uint32_t modifiers = 0;
  std::uint32_t timestamp = 0;
  /// The character the key types, or the key's name ("Insert", "BackSpace").
  std::string text;
  bool isText = false;
};

/// Publishes an application's accessible objects on the desktop's accessibility bus, the
/// way toolkits without their own bridge do: the service's D-Bus interfaces exported
/// directly over GDBus.
///
/// Contract:
///  - `start()` connects to the session bus and follows the accessibility service's
///    `IsEnabled` and `ScreenReaderEnabled`. It never starts the service itself. While
///    both are false (or there is no service) nothing is connected or exported and
///    `publishing()` is false; callers build no tree then.
///  - Once enabled it connects to the accessibility bus, exports the objects under
///    `/org/a11y/atspi/accessible`, and embeds the application in the registry.
///    Disabled again it withdraws everything.
///  - `update` replaces the published snapshot. The differences to the last one go out as
///    events, all at once (children added and removed, states, names, focus, text and
///    caret), and only the kinds of event some reader registered for.
///  - A value a reader sets is reached the way arrow keys reach it: the node's increment
///    or decrement action runs, and runs again after each update that shows the value
///    moved but not yet there. It stops once the value reaches or passes the goal, moves
///    away from it, stays put for a few updates, or the node goes.
///  - `announce` speaks a message through the service's announcement event when a reader
///    registered for it; otherwise it does nothing.
///  - Loop thread only. Destroying the bridge withdraws everything it exported.
class AtspiBridge {
 public:
  AtspiBridge(boost::asio::any_io_executor executor, std::string applicationName, AccessibleRequests requests);
  ~AtspiBridge();
  AtspiBridge(const AtspiBridge&) = delete;
  AtspiBridge& operator=(const AtspiBridge&) = delete;

  /// Starts once; later calls do nothing.
  void start();
  /// The objects are on the bus (a reader may be looking).
  bool publishing() const;
  void update(AccessibleTree tree);
  const AccessibleTree& tree() const { return tree_; }
  /// The application's name on the accessibility bus; empty while nothing is published.
  std::string busName() const;
  /// `assertive` interrupts what the reader is saying.
  void announce(const std::string& message, bool assertive = false);

  /// Whether a reader registered for the event or for a family it belongs to
  /// ("object:state-changed:focused", "focus:"). A family ("object:text-changed") is
  /// wanted also when a reader listens to only some of its members.
  bool wants(std::string_view event) const;
  /// Offers a key to the key listeners of the desktop's registry before the program takes
  /// it; true when one of them consumed it (the program then ignores the key). False at
  /// once while nothing is published, and false when the registry does not answer in time.
  awaitable<bool> notifyKey(AccessibleKeyEvent key);

  struct Exported;

 private:
  friend struct AtspiCalls;
  // Each task takes its weak reference when it is made: a task starts later, possibly
  // after the bridge is gone, and looks at nothing else before checking it.
  awaitable<void> run(WeakPtr<AtspiBridge> weak);
  awaitable<void> readStatus(WeakPtr<AtspiBridge> weak);
  void want(bool enabled);
  awaitable<void> reconcile(WeakPtr<AtspiBridge> weak);
  awaitable<bool> publish();
  void withdraw();
  void emitDifferences(const AccessibleTree& before);
  void followValueGoal();
  void emit(int id, const char* interface, const char* member, const std::string& detail, int detail1, int detail2,
            void* anyData);

  boost::asio::any_io_executor executor_;
  std::string applicationName_;
  AccessibleRequests requests_;
  AccessibleTree tree_;
  /// Each node's parent and its index there.
  std::map<int, std::pair<int, int>> parents_;
  /// Nodes a reader asked the parent of while they were gone (a reader keeps what it was
  /// told, no parent): told their parent again when they come back.
  std::set<int> parentAskedWhileGone_;
  bool started_ = false;
  bool wanted_ = false;
  bool busy_ = false;
  /// A value a reader set that the node has not reached yet.
  struct ValueGoal {
    int id = 0;
    double wanted = 0;
    int action = 0;
    bool up = true;
    double last = 0;
    int stalls = 0;
    int steps = 0;
  };
  std::optional<ValueGoal> valueGoal_;
  std::shared_ptr<DbusConnection> session_;
  Subscription ownerChanged_;
  Subscription statusChanged_;
  std::unique_ptr<Exported> exported_;
  TaskSet tasks_;
  WeakPtrFactory<AtspiBridge> weak_{this};
};

}  // namespace tarvik::platform
