#pragma once

#include "engine/embedding/method_channel.hpp"
#include "engine/embedding/plugin_registrar.hpp"
#include "pellant_plugin/drag_messages.hpp"
#include "platform/async/subscription.hpp"

#include <memory>
#include <string>

namespace pellant {

/// The file-drop plug-in: reports the drags of files and text over the view to the
/// application on the channel "com.ostravane.pellant" ("onDragEntered", "onDragUpdated",
/// "onDragExited", "onDragDropped", sent without waiting for an answer), and answers the
/// application's calls on the same channel.
///
/// Without a view (a headless engine) no drag is ever reported; the channel still serves
/// the calls.
class PellantPlugin final : public tarvik::engine::Plugin {
 public:
  PellantPlugin(tarvik::engine::PluginView* view, std::shared_ptr<tarvik::engine::MethodChannel> channel);
  ~PellantPlugin() override;
  PellantPlugin(const PellantPlugin&) = delete;
  PellantPlugin& operator=(const PellantPlugin&) = delete;

  /// Answers one call of the application, exactly once: the dialog methods go to the
  /// dialog handler; without one, and for any other method, not implemented.
  void handleMethodCall(const tarvik::engine::MethodCall& call, tarvik::engine::MethodResult result);
  /// Serves the dialog methods ("pickFile", "pickFiles", "pickDirectory",
  /// "pickDirectories", "pickSaveLocation", "beginScopedAccess", "endScopedAccess").
  void setDialogHandler(tarvik::engine::MethodCallHandler handler) { dialogs_ = std::move(handler); }

 private:
  void onDrag(const tarvik::engine::DropEvent& event);

  std::shared_ptr<tarvik::engine::MethodChannel> channel_;
  tarvik::engine::MethodCallHandler dialogs_;
  DragMessages messages_;
  tarvik::platform::Subscription drags_;
};

/// Whether `method` is one of the dialog methods the plug-in forwards.
bool isDialogMethod(const std::string& method);

}  // namespace pellant
