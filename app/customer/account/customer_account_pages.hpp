#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/account/customer_feedback.hpp"
#include "app/customer/account/customer_settings.hpp"

#include <boost/asio/any_io_executor.hpp>

namespace tarvik {

/// The customer workspace's settings page: `CustomerSettings` for the shell's controller.
CustomerWorkspacePages::Builder<CustomerSettingsArgs> customerSettingsPage(boost::asio::any_io_executor executor,
                                                                           CustomerSettings::UrlOpener openUrl);

/// The customer workspace's feedback page: `CustomerFeedback` for the shell's client, filing
/// issues through `showIssueForm`.
CustomerWorkspacePages::Builder<CustomerFeedbackArgs> customerFeedbackPage(boost::asio::any_io_executor executor,
                                                                           CustomerFeedback::IssueFormOpener showIssueForm);

/// The feedback page of the program: issues are filed through the issue form, whose
/// screenshot comes from the file-drop plug-in's open dialog.
CustomerWorkspacePages::Builder<CustomerFeedbackArgs> customerFeedbackPage(boost::asio::any_io_executor executor);

}  // namespace tarvik
