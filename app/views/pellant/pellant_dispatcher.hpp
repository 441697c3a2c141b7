#pragma once

#include "app/views/pellant/drop_records.hpp"

#include "platform/async/awaitable_fwd.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class BinaryMessenger;
class EncodableValue;
class MethodChannel;
struct MethodCall;
class MethodResult;
}  // namespace tarvik::engine

namespace tarvik::pellant {

class DropTargetNode;

/// The application's end of the file-drop plug-in's channel "com.ostravane.pellant": one
/// per process. It keeps the registered drop targets, follows a drag from the plug-in's
/// hover calls, finds the one target under the pointer that takes what is dragged
/// (innermost first) and tells it; at the drop it hands that target the dropped items and
/// then releases the plug-in's drop session.
///
/// The channel lives on the messenger given to `attach`; before that, targets register
/// but hear nothing, and calls to the plug-in fail as not implemented.
class PellantDispatcher {
 public:
  static constexpr const char* kChannel = "com.ostravane.pellant";
  static PellantDispatcher& instance();

  PellantDispatcher();
  ~PellantDispatcher();
  PellantDispatcher(const PellantDispatcher&) = delete;
  PellantDispatcher& operator=(const PellantDispatcher&) = delete;

  /// Talks to the plug-in over `messenger` (the application's end) from now on; the hover
  /// state of an earlier messenger is forgotten.
  void attach(engine::BinaryMessenger& messenger);
  /// Leaves the messenger: the channel handler is removed and the hover state forgotten.
  void detach();

  /// Installs the channel handler (when attached).
  void init();
  bool initialized() const { return initialized_; }
  void registerTarget(DropTargetNode& target);
  void unregisterTarget(DropTargetNode& target);
  /// A hovered target that was hidden hears its exit at the last position.
  void notifyTargetDisabled(DropTargetNode& target);

  /// Handles one call of the plug-in and answers it.
  void handleMethodCall(const engine::MethodCall& call, engine::MethodResult result);
  /// Calls the plug-in. MissingPluginException when not attached or not implemented there.
  awaitable<engine::EncodableValue> invokeMethod(std::string method, engine::EncodableValue arguments);

  bool isHovered(const DropTargetNode& target) const;

 private:
  struct Hit;
  void onEnter(const engine::EncodableValue& arguments);
  void onUpdate(const engine::EncodableValue& arguments);
  void onExit(const engine::EncodableValue& arguments);
  void onDrop(const engine::EncodableValue& arguments);
  std::optional<Hit> hitTest(engine::Offset global, bool complete, const std::vector<DropItemPreview>& previews);
  void dispatchHover(engine::Offset global);
  void exitAll(engine::Offset global);
  void sendExit(DropTargetNode& target, engine::Offset global);
  void releaseSession(const std::string& sessionId);

  std::unique_ptr<engine::MethodChannel> channel_;
  std::vector<DropTargetNode*> targets_;
  std::vector<DropTargetNode*> hovered_;
  std::optional<engine::Offset> lastPosition_;
  std::optional<std::vector<DropItemPreview>> lastPreviews_;
  bool lastComplete_ = false;
  bool initialized_ = false;
};

/// The path a file dialog of the plug-in answered: a text ("pickFile", "pickDirectory") or a
/// map with "path" ("pickSaveLocation"); none for a cancelled dialog.
std::optional<std::filesystem::path> pickedPath(const engine::EncodableValue& answer);

}  // namespace tarvik::pellant
