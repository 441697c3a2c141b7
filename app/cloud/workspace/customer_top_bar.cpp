#include "app/cloud/workspace/customer_top_bar.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/design/components/components/control/command_search.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_navigation_item.hpp"
#include "engine/widgets/text.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kTopBarLine{0xFF31353C};
constexpr engine::Color kTopBarMuted{0xFF6B7077};

engine::Key topBarKey(std::string_view name) { return engine::ValueKey(std::string(name)); }

engine::WidgetRef workspaceButton(const std::string& name, bool browsing, double maxWidth,
                                  std::function<void()> onPressed) {
  engine::WidgetRef mark = engine::Opacity(
      {.opacity = browsing ? 0.5 : 1.0, .child = CustomerWorkspaceIcon({.name = "brand", .size = 20})});
  return engine::ConstrainedBox(
      {.constraints = {.maxWidth = maxWidth},
       .child = CustomerButton({.key = topBarKey("customer.workspace"),
                                .label = name,
                                .onPressed = browsing ? std::function<void()>{} : std::move(onPressed),
                                .quiet = true,
                                .height = 32,
                                .leading = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                        .spacing = 6,
                                                        .children = {std::move(mark)}})})});
}

engine::WidgetRef breadcrumbView(const CustomerBreadcrumbInput& input) {
  const std::string label = customerBreadcrumbLabel(input);
  const CustomerPublishingLocation* publishing = input.publishing;
  if (input.page == CustomerPage::share && publishing && publishing->projectId == input.currentProjectId &&
      publishing->back) {
    return kit::Tooltip({.message = "공유 · 출시로 돌아가기",
                         .child = CustomerButton({.key = topBarKey("customer.publishing.back"),
                                                  .label = label,
                                                  .onPressed = publishing->back,
                                                  .quiet = true,
                                                  .height = 32}),
                         .position = CoreTooltipPosition::bottom});
  }
  return customerText(label, {.size = 14, .weight = engine::FontWeight::w600});
}

}  // namespace

engine::WidgetRef CustomerTopBar::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::Container(
      {.height = kHeight,
       .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{kTopBarLine, 1, engine::BorderStyle::solid}}},
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::only(0, 0, 16, 0),
            .child = engine::LayoutBuilder({.builder = [p](engine::BuildContext&,
                                                           const engine::BoxConstraints& constraints) -> engine::WidgetRef {
              const double w = constraints.maxWidth;
              const CustomerController& c = *p.controller;
              const bool browsing = c.browsing();
              const CustomerSnapshot* snapshot = c.snapshot();
              const std::string name = customerWorkspaceName(snapshot ? &snapshot->account : nullptr, browsing);
              engine::WidgetList row{engine::SizedBox({.width = 70})};
              if (w >= 700) {
                row.push_back(views::TarvikSidebarToggle(
                    {.key = topBarKey("customer.sidebar.toggle"), .collapsed = p.sidebarCollapsed, .onPressed = p.onToggleSidebar}));
              }
              CustomerController* controller = p.controller;
              row.push_back(workspaceButton(name, browsing, w >= 700 ? 240 : 180,
                                            [controller] { controller->navigate(CustomerPage::apps); }));
              // The breadcrumb fills the first flexible gap itself, so a long label is cut
              // before anything to its right moves.
              if (w >= 700 && (c.page() != CustomerPage::editor || browsing)) {
                CustomerBreadcrumbInput crumb = p.breadcrumb;
                crumb.browsing = browsing;
                crumb.page = c.page();
                row.push_back(customerText("/", {.color = kTopBarMuted}));
                row.push_back(engine::Expanded(
                    {.child = engine::Align({.alignment = engine::Alignment::centerLeft(), .child = breadcrumbView(crumb)})}));
              } else {
                row.push_back(engine::Spacer());
              }
              if (w >= 1050) {
                row.push_back(engine::SizedBox(
                    {.width = 380,
                     .child = kit::CommandSearch({.key = topBarKey("customer.search"),
                                                  .placeholder = browsing ? "앱, 세션, 파일 검색 · 명령 실행" : "앱 검색 · 메뉴 이동",
                                                  .icon = CustomerWorkspaceIcon({.name = "search", .size = 16}),
                                                  .shortcut = kit::Kbd({.keys = {"Ctrl", "K"}}),
                                                  .onPressed = p.onSearch})}));
                row.push_back(engine::Spacer());
              }
              if (browsing) {
                if (w >= 600) {
                  row.push_back(kit::Badge({.key = topBarKey("customer.browse"),
                                            .label = engine::Text("둘러보기"),
                                            .icon = CustomerWorkspaceIcon({.name = "browse-guest-dot", .size = 8})}));
                }
                row.push_back(kit::Avatar({.initials = std::string("?"), .size = CoreComponentSize::sm}));
              } else {
                if (w >= 600 && snapshot) {
                  const bool admin = snapshot->account.role == CustomerRole::admin;
                  row.push_back(kit::Badge({.key = topBarKey("customer.role"),
                                            .tone = admin ? CoreBadgeTone::warning : CoreBadgeTone::success,
                                            .label = engine::Text(admin ? "Admin" : "고객")}));
                }
                engine::WidgetRef account = engine::Semantics(
                    {.properties = {.label = std::string("계정 메뉴"), .button = true},
                     .child = CustomerButton({.key = topBarKey("customer.account"),
                                              .onPressed = p.onAccountMenu,
                                              .quiet = true,
                                              .height = 32,
                                              .leading = kit::Avatar({.initials = views::TarvikAccountHeader::avatarLetter(name),
                                                                      .size = CoreComponentSize::sm})})});
                if (p.menu && p.accountMenu) {
                  account = kit::Popover(
                      {.placement = CorePopoverPlacement::bottomEnd,
                       .controller = p.menu,
                       .trigger = CorePopoverTrigger::manual,
                       .modal = true,
                       .closeOnAncestorScroll = false,
                       .style = CorePopoverStyle{.popupStyle = CorePopupStyle{.borderRadius = CoreBorderRadius::circular(14)},
                                                 .offset = 12},
                       .content = p.accountMenu,
                       .child = std::move(account)});
                }
                row.push_back(std::move(account));
              }
              return engine::Row({.spacing = 14, .children = std::move(row)});
            }})})});
}

}  // namespace tarvik
