#pragma once

#include "platform/async/broadcast.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Why the egress proxy refused a target.
enum class BlockedHostReason { notAllowed, port, ipLiteral, nonPublicAddress };

/// One refusal of the egress proxy for policy reasons.
struct BlockedHostEvent {
  /// Normalised as the allow list normalises hosts.
  std::string host;
  platform::WallTime at;
  /// The label of the proxy that refused.
  std::string label;
  BlockedHostReason reason = BlockedHostReason::notAllowed;
  std::int64_t port = 0;

  /// "BlockedHostEvent(" host ":" port " · " reason " · " label ")".
  std::string toString() const;
  bool operator==(const BlockedHostEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BlockedHostEvent& e) { return out << e.toString(); }

/// The newest 512 refusals of one or more proxies, with a broadcast of each new one.
/// Loop thread only.
class BlockedHostLog {
 public:
  static constexpr std::size_t capacity = 512;

  void record(BlockedHostEvent event);
  /// The kept events, oldest first.
  std::vector<BlockedHostEvent> events() const { return {events_.begin(), events_.end()}; }
  /// Events recorded from now on; nothing is replayed.
  platform::Broadcast<BlockedHostEvent>& onRecord() { return onRecord_; }

 private:
  std::deque<BlockedHostEvent> events_;
  platform::Broadcast<BlockedHostEvent> onRecord_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::BlockedHostReason> {
  static constexpr std::string_view type = "BlockedHostReason";
  static constexpr std::array<std::string_view, 4> values{"notAllowed", "port", "ipLiteral", "nonPublicAddress"};
};

template <>
struct std::hash<tarvik::BlockedHostEvent> {
  std::size_t operator()(const tarvik::BlockedHostEvent& e) const {
    return tarvik::platform::hashOf(e.host, e.at.time_since_epoch().count(), e.label, e.reason, e.port);
  }
};
