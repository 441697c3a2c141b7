#include "app/customer/account/customer_account_pages.hpp"

#include "app/customer/account/customer_file_dialogs.hpp"
#include "app/customer/account/customer_issue_form.hpp"

namespace tarvik {

CustomerWorkspacePages::Builder<CustomerSettingsArgs> customerSettingsPage(boost::asio::any_io_executor executor,
                                                                           CustomerSettings::UrlOpener openUrl) {
  return [executor, openUrl](engine::BuildContext&, const CustomerSettingsArgs& args) -> engine::WidgetRef {
    return CustomerSettings({.controller = args.controller, .openUrl = openUrl, .executor = executor});
  };
}

CustomerWorkspacePages::Builder<CustomerFeedbackArgs> customerFeedbackPage(boost::asio::any_io_executor executor,
                                                                           CustomerFeedback::IssueFormOpener showIssueForm) {
  return [executor, showIssueForm](engine::BuildContext&, const CustomerFeedbackArgs& args) -> engine::WidgetRef {
    return CustomerFeedback({.server = args.server, .showIssueForm = showIssueForm, .executor = executor});
  };
}

CustomerWorkspacePages::Builder<CustomerFeedbackArgs> customerFeedbackPage(boost::asio::any_io_executor executor) {
  CustomerFeedback::IssueFormOpener opener = [](engine::BuildContext& context, CustomerServerService& server,
                                                std::string kind) {
    CustomerIssueForm::PickFile pick = [] { return pickCustomerFile("PNG / JPEG", {"png", "jpg", "jpeg"}); };
    return showCustomerIssueForm(context, server, std::move(kind), std::move(pick));
  };
  return customerFeedbackPage(std::move(executor), std::move(opener));
}

}  // namespace tarvik
