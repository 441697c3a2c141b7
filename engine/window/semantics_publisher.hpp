#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/semantics/semantics.hpp"
#include "platform/atspi/accessible_node.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::platform {
class AtspiBridge;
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
};

/// The semantics tree as the desktop's accessibility service shows it: the window as a
/// frame with the tree's nodes below it, in screen pixels. `actions` gets each node's
/// actions in the order they are published.
platform::AccessibleTree accessibleTree(const SemanticsNode& root, const WindowPlacement& placement,
                                        std::map<int, std::vector<SemanticsAction>>* actions = nullptr);

/// Publishes a window's semantics tree for screen readers and runs what they ask of it.
///
/// Nothing is built while no reader listens: `frameDrawn` then only asks the bridge.
/// While one listens, each drawn frame builds the tree once and the bridge sends what
/// changed; announcements of the tree's `SemanticsOwner` are spoken through it.
class SemanticsPublisher {
 public:
  SemanticsPublisher(WidgetsBinding& binding, boost::asio::any_io_executor executor,
                     std::function<WindowPlacement()> placement);
  ~SemanticsPublisher();
  SemanticsPublisher(const SemanticsPublisher&) = delete;
  SemanticsPublisher& operator=(const SemanticsPublisher&) = delete;

  void start();
  bool publishing() const;
  /// After each frame on screen (and when the window moved).
  void frameDrawn();

 private:
  void publish();
  void doAction(int id, int index);
  void grabFocus(int id);
  void setText(int id, const std::string& text, int selectionStart, int selectionEnd);
  void setSelection(int id, int selectionStart, int selectionEnd);

  WidgetsBinding& binding_;
  std::function<WindowPlacement()> placement_;
  std::map<int, std::vector<SemanticsAction>> actions_;
  std::unique_ptr<platform::AtspiBridge> bridge_;
};

}  // namespace tarvik::engine
