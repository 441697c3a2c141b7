#pragma once

#include "engine/foundation/geometry.hpp"

#include <string>
#include <vector>

namespace tarvik::engine {

/// One thing dragged in from another program: a file or folder (by absolute path) or a
/// piece of text.
struct DropItem {
  enum class Kind { file, directory, text };
  Kind kind = Kind::file;
  /// The path for files and folders, the text itself for text.
  std::string value{};
  bool operator==(const DropItem&) const = default;
};

/// What a drag from another program carries, as far as the host knows before the drop.
struct DropOffer {
  bool files = false;
  bool text = false;
  bool operator==(const DropOffer&) const = default;
};

/// A drag from another program over the window. A drag `enter`s, moves `over` the
/// window, and either `leave`s or is dropped (`drop`). Hosts that learn of a drag only
/// when it is dropped send `drop` alone; the engine then treats it as an enter at the
/// same place followed by the drop. Items may be empty before the drop when the host
/// cannot read them yet.
struct DropEvent {
  enum class Kind { enter, over, leave, drop };
  Kind kind = Kind::drop;
  /// Position in the window, logical pixels (unused for `leave`).
  Offset position{};
  std::vector<DropItem> items{};
  /// Set for `enter` and `over` by hosts that see the drag before the drop.
  DropOffer offer{};
  bool operator==(const DropEvent&) const = default;
};

/// What the engine would do with a drag at its position, so the host can show it.
enum class DropOperation { none, copy, move, link };

}  // namespace tarvik::engine
