#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"

namespace tarvik {

/// The customer workspace's share page: `CustomerShare` over the shell's controller.
CustomerWorkspacePages::Builder<CustomerShareArgs> customerSharePage();

}  // namespace tarvik
