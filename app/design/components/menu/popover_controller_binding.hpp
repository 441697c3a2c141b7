#pragma once

#include <functional>
#include <memory>

namespace tarvik::kit {

class PopoverController;

/// The controller a menu view answers to: the caller's, or one the view makes and owns.
/// The view's close and open handlers stay attached to whichever is in use; a caller's
/// controller is detached but never disposed.
class PopoverControllerBinding {
 public:
  PopoverControllerBinding() = default;
  PopoverControllerBinding(const PopoverControllerBinding&) = delete;
  PopoverControllerBinding& operator=(const PopoverControllerBinding&) = delete;
  ~PopoverControllerBinding();

  /// Takes `given` (none: a new owned controller) and attaches the handlers.
  void adopt(PopoverController* given, std::function<void()> closeHandler, std::function<void()> openHandler);
  /// Moves the handlers to `given` when it is not the controller in use, disposing an owned
  /// one it replaces.
  void update(PopoverController* given, std::function<void()> closeHandler, std::function<void()> openHandler);
  /// Detaches the handlers and disposes an owned controller.
  void release();

  PopoverController& controller() const { return *controller_; }
  bool owns() const { return static_cast<bool>(owned_); }

 private:
  PopoverController* given_ = nullptr;
  PopoverController* controller_ = nullptr;
  std::unique_ptr<PopoverController> owned_;
};

}  // namespace tarvik::kit
