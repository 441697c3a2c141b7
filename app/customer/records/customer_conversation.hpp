#pragma once

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One change request of a conversation. Its times and error code are checked, not kept.
struct CustomerConversationMessage {
  std::string id;
  std::string instruction;
  std::string kind;
  /// "queued", "running", "succeeded", "failed" or "cancelled".
  std::string state;
  std::optional<std::string> revisionId;

  bool active() const { return state == "queued" || state == "running"; }
  bool operator==(const CustomerConversationMessage&) const = default;

  static CustomerConversationMessage fromJson(const Json& object);
};

/// One chat thread of an app. "createdAt" is checked, not kept.
struct CustomerConversation {
  std::string id;
  std::string title;
  Microseconds updatedAt{};
  bool pinned = false;
  /// The conversation has a queued or running request.
  bool active = false;
  /// Oldest first.
  std::vector<CustomerConversationMessage> messages;
  bool operator==(const CustomerConversation&) const = default;

  static CustomerConversation fromJson(const Json& object);
};

/// Pinned first, then the newest `updatedAt`, then ids in ascending UTF-16 order.
void sortCustomerConversations(std::vector<CustomerConversation>& conversations);

/// The "conversations" list of a list reply, in server order.
std::vector<CustomerConversation> customerConversationsFromJson(const Json& reply);

}  // namespace tarvik
