#include "app/customer/guest/customer_guest_pages.hpp"

#include "app/customer/guest/customer_browse_editor.hpp"

namespace tarvik {

CustomerWorkspacePages::Builder<CustomerBrowseEditorArgs> customerBrowseEditorPage() {
  return [](engine::BuildContext&, const CustomerBrowseEditorArgs& args) -> engine::WidgetRef {
    return CustomerBrowseEditor({.onSignUp = args.onSignIn, .onExampleChosen = args.onExample});
  };
}

}  // namespace tarvik
