#pragma once

// Records of the cloud replies. Conversations, full-stack apps, team workspaces, members,
// company usage and the knowledge documents are the customer subsystem's own records.

#include "app/cloud/cloud_json.hpp"
#include "app/customer/records/customer_company_usage.hpp"
#include "app/customer/records/customer_conversation.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/records/customer_ide_workspaces.hpp"
#include "app/customer/records/customer_knowledge.hpp"
#include "app/customer/records/customer_remote_records.hpp"
#include "platform/async/clock.hpp"
