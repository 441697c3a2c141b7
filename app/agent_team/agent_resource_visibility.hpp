#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "platform/async/subscription.hpp"

#include <cstdint>
#include <optional>

namespace tarvik::engine {
class PluginView;
}

namespace tarvik {

/// Whether the application's window can be seen: false once it is minimised or hidden,
/// true again when it is restored, shown or gains the keyboard focus.
class ResourceWindowVisibility final : public engine::ValueNotifier<bool> {
 public:
  /// Follows the window events of `view`; the view must outlive this object.
  explicit ResourceWindowVisibility(engine::PluginView& view);

  /// What a window event of the window system (an SDL window event id) says of the
  /// window's visibility; none for events that say nothing of it.
  static std::optional<bool> visibilityAfter(std::uint8_t windowEvent);

 private:
  platform::Subscription hook_;
};

}  // namespace tarvik
