#include "pellant_plugin/pellant_plugin.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace pellant {

PellantPlugin::PellantPlugin(tarvik::engine::PluginView* view, std::shared_ptr<tarvik::engine::MethodChannel> channel)
    : channel_(std::move(channel)) {
  if (view) drags_ = view->addDragListener([this](const tarvik::engine::DropEvent& e) { onDrag(e); });
}

PellantPlugin::~PellantPlugin() {
  // Nothing reaches the application once the plug-in goes: calls first, then drags.
  if (channel_) channel_->setMethodCallHandler(nullptr);
  drags_.cancel();
  channel_.reset();
}

bool isDialogMethod(const std::string& method) {
  static constexpr std::array<std::string_view, 7> methods = {
      "pickFile", "pickFiles", "pickDirectory", "pickDirectories", "pickSaveLocation", "beginScopedAccess",
      "endScopedAccess"};
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

void PellantPlugin::handleMethodCall(const tarvik::engine::MethodCall& call, tarvik::engine::MethodResult result) {
  if (dialogs_ && isDialogMethod(call.method)) {
    dialogs_(call, std::move(result));
    return;
  }
  result.notImplemented();
}

void PellantPlugin::onDrag(const tarvik::engine::DropEvent& event) {
  if (!channel_) return;
  if (auto call = messages_.callFor(event)) channel_->invokeMethod(call->method, call->arguments);
}

}  // namespace pellant
