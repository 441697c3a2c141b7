#include "app/customer/apps/customer_apps_pages.hpp"

#include "app/customer/apps/customer_share.hpp"

namespace tarvik {

CustomerWorkspacePages::Builder<CustomerShareArgs> customerSharePage() {
  return [](engine::BuildContext&, const CustomerShareArgs& args) -> engine::WidgetRef {
    return CustomerShare({.controller = args.controller});
  };
}

}  // namespace tarvik
