#include "app/customer/records/customer_conversation.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

using namespace customer_fields;

CustomerConversationMessage CustomerConversationMessage::fromJson(const Json& json) {
  object(json, "message");
  CustomerConversationMessage message;
  message.id = text(json, "id");
  message.instruction = text(json, "instruction");
  message.kind = text(json, "kind");
  message.state = text(json, "state");
  time(json, "createdAt");
  time(json, "updatedAt");
  optionalText(json, "errorCode");
  message.revisionId = optionalText(json, "revisionId");
  return message;
}

CustomerConversation CustomerConversation::fromJson(const Json& json) {
  object(json, "conversation");
  CustomerConversation conversation;
  conversation.id = text(json, "id");
  conversation.title = text(json, "title");
  time(json, "createdAt");
  conversation.updatedAt = time(json, "updatedAt");
  conversation.pinned = boolean(json, "pinned");
  conversation.active = boolean(json, "active");
  for (const Json& message : objects(json, "messages")) {
    conversation.messages.push_back(CustomerConversationMessage::fromJson(message));
  }
  return conversation;
}

void sortCustomerConversations(std::vector<CustomerConversation>& conversations) {
  // UTF-8 byte order is code point order, which differs from UTF-16 order only above U+FFFF.
  std::stable_sort(conversations.begin(), conversations.end(), [](const auto& a, const auto& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return platform::toUtf16(a.id) < platform::toUtf16(b.id);
  });
}

std::vector<CustomerConversation> customerConversationsFromJson(const Json& reply) {
  object(reply, "reply");
  std::vector<CustomerConversation> conversations;
  for (const Json& conversation : objects(reply, "conversations")) {
    conversations.push_back(CustomerConversation::fromJson(conversation));
  }
  return conversations;
}

}  // namespace tarvik
