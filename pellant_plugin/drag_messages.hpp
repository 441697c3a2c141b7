#pragma once

#include "engine/embedding/standard_codec.hpp"
#include "engine/services/drop_event.hpp"

#include <optional>
#include <vector>

namespace pellant {

/// Turns the drags that the view reports into the calls the application hears on the
/// plug-in's channel, keeping what it needs between them: whether the application saw a
/// drag enter.
class DragMessages {
 public:
  /// The call for `event`, or none when the application is not told: a drag that carries
  /// neither files nor text, a leave of a drag it never saw. A drop without items ends the
  /// drag it saw with "onDragExited".
  std::optional<tarvik::engine::MethodCall> callFor(const tarvik::engine::DropEvent& event);

 private:
  bool entered_ = false;
};

/// The arguments of "onDragEntered" and "onDragUpdated": the position and what the drag
/// offers (never its paths or text, which are read only at the drop).
tarvik::engine::EncodableValue dragMap(tarvik::engine::Offset position, tarvik::engine::DropOffer offer);

/// The arguments of "onDragDropped": the files, or else the first text, at the position;
/// none when the drop carries neither.
std::optional<tarvik::engine::EncodableValue> dropMap(tarvik::engine::Offset position,
                                                      const std::vector<tarvik::engine::DropItem>& items);

}  // namespace pellant
