#include "app/design/components/menu/popover_controller_binding.hpp"

#include "app/design/components/overlay/popover.hpp"

namespace tarvik::kit {

PopoverControllerBinding::~PopoverControllerBinding() { release(); }

void PopoverControllerBinding::adopt(PopoverController* given, std::function<void()> closeHandler,
                                     std::function<void()> openHandler) {
  given_ = given;
  if (given) {
    controller_ = given;
  } else {
    owned_ = std::make_unique<PopoverController>();
    controller_ = owned_.get();
  }
  controller_->attachHandlers(std::move(closeHandler), std::move(openHandler));
}

void PopoverControllerBinding::update(PopoverController* given, std::function<void()> closeHandler,
                                      std::function<void()> openHandler) {
  if (given == given_) return;
  release();
  adopt(given, std::move(closeHandler), std::move(openHandler));
}

void PopoverControllerBinding::release() {
  if (!controller_) return;
  controller_->detachHandlers();
  if (owned_) {
    owned_->dispose();
    owned_.reset();
  }
  controller_ = nullptr;
  given_ = nullptr;
}

}  // namespace tarvik::kit
