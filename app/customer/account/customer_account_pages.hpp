#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/account/customer_settings.hpp"

#include <boost/asio/any_io_executor.hpp>

namespace tarvik {

/// The customer workspace's settings page: `CustomerSettings` for the shell's controller.
CustomerWorkspacePages::Builder<CustomerSettingsArgs> customerSettingsPage(boost::asio::any_io_executor executor,
                                                                           CustomerSettings::UrlOpener openUrl);

}  // namespace tarvik
