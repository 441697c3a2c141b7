#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/semantics/semantics.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/atspi/accessible_node.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class AtspiBridge;
struct AccessibleKeyEvent;
}

namespace tarvik::engine {

class WidgetsBinding;

/// Where the window is and how it shows the tree, for placing nodes on the screen.
struct WindowPlacement {
  std::string title;
  /// The window's top-left corner on the screen, in screen pixels.
  Offset origin{};
  /// Screen pixels per logical pixel.
  double scale = 1;
  /// The window's content, logical.
  Size size{};
  bool focused = true;
  bool operator==(const WindowPlacement&) const = default;
};

/// An action as a published node offers it: run on `node` of the semantics tree.
struct SemanticsActionTarget {
  int node = 0;
  SemanticsAction action = SemanticsAction::tap;
  bool operator==(const SemanticsActionTarget&) const = default;
};
using PublishedActions = std::map<int, std::vector<SemanticsActionTarget>>;

/// The semantics tree as the desktop's accessibility service shows it: the window as a
/// frame with the tree's nodes below it, in screen pixels. `actions` gets each node's
/// actions in the order they are published. A nameless group that only makes its one
/// child pressable (a clickable around a tab or a row) lends the child its actions.
platform::AccessibleTree accessibleTree(const SemanticsNode& root, const WindowPlacement& placement,
                                        PublishedActions* actions = nullptr);

/// Publishes a window's semantics tree for screen readers and runs what they ask of it.
///
/// Nothing is built while no reader listens: `frameDrawn` then only asks the bridge.
/// While one listens, each frame brings the tree up to date (walking again only what the
/// frame changed), and when the tree or the window's placement changed, the bridge sends
/// what changed since the frame before as one batch of events. Announcements of the
/// tree's `SemanticsOwner` are spoken through it at once.
class SemanticsPublisher {
 public:
  /// `onPublishing` hears each start and end of publishing (the tree may then say that
  /// announcements are heard).
  SemanticsPublisher(WidgetsBinding& binding, boost::asio::any_io_executor executor,
                     std::function<WindowPlacement()> placement, std::function<void(bool)> onPublishing = {});
  ~SemanticsPublisher();
  SemanticsPublisher(const SemanticsPublisher&) = delete;
  SemanticsPublisher& operator=(const SemanticsPublisher&) = delete;

  void start();
  bool publishing() const;
  /// After each frame on screen (and when the window moved).
  void frameDrawn();
  platform::AtspiBridge& bridge() { return *bridge_; }
  /// Offers a key to the desktop's key listeners; `then` hears on the loop whether one
  /// consumed it (never after the publisher is gone).
  void offerKey(const platform::AccessibleKeyEvent& key, std::function<void(bool consumed)> then);

 private:
  void publish();
  void doAction(int id, int index);
  void grabFocus(int id);
  void setText(int id, const std::string& text, int selectionStart, int selectionEnd);
  void setSelection(int id, int selectionStart, int selectionEnd);
  void copyText(int id, int start, int end, bool cut);
  void pasteText(int id, int position);

  WidgetsBinding& binding_;
  std::function<WindowPlacement()> placement_;
  std::function<void(bool)> onPublishing_;
  PublishedActions actions_;
  // What the bridge was last given: the tree's generation and the window's placement.
  std::optional<std::uint64_t> publishedGeneration_;
  WindowPlacement publishedPlacement_{};
  std::unique_ptr<platform::AtspiBridge> bridge_;
  // Pastes a reader asked for, waiting on the clipboard.
  platform::TaskSet pastes_;
  // Keys offered to the key listeners, waiting on their answer.
  platform::TaskSet keys_;
  platform::WeakPtrFactory<SemanticsPublisher> weak_{this};
};

}  // namespace tarvik::engine
