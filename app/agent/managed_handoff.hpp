#pragma once

#include "app/contracts/agent_runtime.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

enum class ManagedHandoffPhase { receiving, review, ready, failed };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ManagedHandoffPhase> {
  static constexpr std::string_view type = "ManagedHandoffPhase";
  static constexpr std::array<std::string_view, 4> values{"receiving", "review", "ready", "failed"};
};

namespace tarvik {

/// What a receiving agent is told of the work so far. Every part is redacted and trimmed
/// when the packet is built; a packet never changes afterwards.
class ManagedHandoffPacket {
 public:
  static constexpr std::size_t kMaxPartLength = 12000;
  static constexpr std::size_t kMaxEncodedLength = 24000;

  /// `ArgumentError` "Handoff text is too long" when a part or transcript line is over
  /// 12000 characters before redaction; "A bounded, reviewed goal is required" when the
  /// goal ends up empty or the encoded form is over 24000 characters.
  ManagedHandoffPacket(std::string completed, std::string goal, std::string remaining = {}, std::string rules = {},
                       std::vector<std::string> transcript = {});

  const std::string& goal() const { return goal_; }
  const std::string& completed() const { return completed_; }
  const std::string& remaining() const { return remaining_; }
  const std::string& rules() const { return rules_; }
  const std::vector<std::string>& transcript() const { return transcript_; }
  /// Compact JSON: "goal", "completed", "remaining", "rules" and, when not empty, "transcript".
  const std::string& encoded() const { return encoded_; }

  bool operator==(const ManagedHandoffPacket& other) const { return encoded_ == other.encoded_; }

 private:
  std::string goal_;
  std::string completed_;
  std::string remaining_;
  std::string rules_;
  std::vector<std::string> transcript_;
  std::string encoded_;
};

/// The receiving model's acknowledgement of a packet, each text redacted.
struct ManagedHandoffSummary {
  std::string completed;
  std::string remaining;
  std::string rules;
  std::string files;
  bool operator==(const ManagedHandoffSummary&) const = default;
};

/// What the hand-over dialog returns.
struct ManagedHandoffDraft {
  std::pair<AgentBackendKind, std::string> target;
  ManagedHandoffPacket packet;
};

/// The hand-over that a source and a receiving conversation share.
struct ManagedHandoffState {
  std::string sourceSessionId;
  std::string receivingSessionId;
  std::string sourceProviderLabel;
  std::string receivingProviderLabel;
  ManagedHandoffPacket packet;
  ManagedHandoffPhase phase = ManagedHandoffPhase::receiving;
  std::optional<ManagedHandoffSummary> summary{};
  std::optional<std::string> errorText{};
};

namespace handoff_protocol {

inline constexpr std::size_t kMaxReplyLength = 32768;
inline constexpr std::size_t kMaxSummaryLength = 4000;

/// 12 random bytes as 24 lower-case hexadecimal digits.
std::string makeNonce();
/// SHA-256 of the packet's encoded form, lower-case hexadecimal.
std::string digestOf(const ManagedHandoffPacket& packet);
/// The one user turn that asks the receiving model to acknowledge `packet`.
std::string acknowledgementRequest(const std::string& nonce, const std::string& digest,
                                   const ManagedHandoffPacket& packet);
/// Checks the model's reply against the nonce and digest and reads its summary.
/// `StateError` "Handoff response too large", "No matching recipient acknowledgement" or
/// "Incomplete recipient summary"; a reply that is not JSON fails with the parser's error.
ManagedHandoffSummary readAcknowledgement(const std::string& reply, const std::string& nonce,
                                          const std::string& digest);

}  // namespace handoff_protocol

}  // namespace tarvik
