#pragma once

// Records of the cloud replies. Conversations, full-stack apps, team workspaces, members and
// company usage are the customer subsystem's own records; the knowledge documents are read
// here until their subsystem refines them.

#include "app/cloud/cloud_json.hpp"
#include "app/customer/records/customer_company_usage.hpp"
#include "app/customer/records/customer_conversation.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/records/customer_ide_workspaces.hpp"
#include "app/customer/records/customer_remote_records.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The knowledge documents of one app. A bad shape fails with "Invalid knowledge response".
struct CustomerKnowledge {
  std::string projectId;
  long long version = 0;
  bool canWrite = false;
  std::optional<std::string> sourceRevisionId;
  std::optional<std::string> publicUrl;
  /// The document objects, in reply order.
  Json documents = Json::array();
  bool operator==(const CustomerKnowledge&) const = default;

  static CustomerKnowledge fromJson(const Json& object);
};

}  // namespace tarvik
