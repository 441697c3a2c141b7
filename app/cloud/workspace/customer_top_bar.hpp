#pragma once

#include "app/cloud/workspace/customer_account_menu.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

namespace kit {
class PopoverController;
}

/// The 48-unit strip above every page of the customer workspace: the sidebar toggle, the
/// workspace button back to the user's apps, the breadcrumb, the search field, the role
/// badge and the account button. Items drop out as the bar narrows: the search field
/// below 1050, the sidebar toggle and the breadcrumb below 700 (the workspace button then
/// narrows from 240 to 180), the badges below 600. The shell owns the state it shows.
class CustomerTopBar final : public engine::StatelessWidget {
 public:
  static constexpr double kHeight = 48;

  struct Props {
    engine::Key key{};
    /// Not owned.
    CustomerController* controller = nullptr;
    bool sidebarCollapsed = false;
    std::function<void()> onToggleSidebar{};
    /// The shell's part of the breadcrumb; `browsing` and `page` are read from the controller.
    CustomerBreadcrumbInput breadcrumb{};
    std::function<void()> onSearch{};
    /// Opens the account menu; the shell's popover is anchored to the account button
    /// (key "customer.account").
    std::function<void()> onAccountMenu{};
    /// With both set, the account button carries the popover that `menu` opens and closes,
    /// showing `accountMenu` below the button's end.
    kit::PopoverController* menu = nullptr;
    engine::WidgetRef accountMenu{};
  };
  explicit CustomerTopBar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
