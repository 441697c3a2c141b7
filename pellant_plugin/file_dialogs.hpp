#pragma once

#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace tarvik::platform {
class DbusConnection;
struct DbusError;
}  // namespace tarvik::platform

namespace pellant {

/// The application's dialog calls on the plug-in's channel, shown by the desktop portal's
/// file chooser: "pickFile", "pickFiles", "pickDirectory", "pickDirectories",
/// "pickSaveLocation", and the answers "beginScopedAccess" (false) and "endScopedAccess"
/// (true); any other method is not implemented.
///
/// Contract:
///  - Every call is answered exactly once. A dialog's answer comes when the portal's
///    response arrives; nothing waits on the loop meanwhile, so several dialogs may be
///    open at once.
///  - Cancelled by the user: null, or an empty list for the several-item dialogs. No
///    portal (or no session bus): the error "dialog_create_failed"; a dialog the portal
///    ends another way: "dialog_show_failed".
///  - Only local "file:" URIs of the answer become paths; others are dropped.
///  - Loop thread only. Destroying it closes the dialogs still open; their calls are
///    left to the channel's no-reply answer.
class FileDialogs {
 public:
  /// `windowId` gives the X11 window the dialogs belong to (0: none), asked at each call.
  FileDialogs(boost::asio::any_io_executor executor, std::function<std::uint64_t()> windowId);
  ~FileDialogs();
  FileDialogs(const FileDialogs&) = delete;
  FileDialogs& operator=(const FileDialogs&) = delete;

  void handleMethodCall(const tarvik::engine::MethodCall& call, tarvik::engine::MethodResult result);

 private:
  struct Dialog;
  tarvik::awaitable<void> show(Dialog dialog, tarvik::engine::MethodResult result);
  tarvik::awaitable<std::variant<std::shared_ptr<tarvik::platform::DbusConnection>, tarvik::platform::DbusError>>
  connection();

  boost::asio::any_io_executor executor_;
  std::function<std::uint64_t()> windowId_;
  std::shared_ptr<tarvik::platform::DbusConnection> connection_;
  tarvik::platform::TaskSet tasks_;
  tarvik::platform::WeakPtrFactory<FileDialogs> weak_{this};
};

}  // namespace pellant
