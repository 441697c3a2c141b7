#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"

namespace tarvik {

/// The customer workspace's editor page while a guest looks around: `CustomerBrowseEditor`
/// with the shell's sign-in and example actions.
CustomerWorkspacePages::Builder<CustomerBrowseEditorArgs> customerBrowseEditorPage();

}  // namespace tarvik
