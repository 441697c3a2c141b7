#include "app/cloud/workspace/customer_app_sidebar.hpp"

#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/views/tarvik_admin_account_section.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kAppSidebarLine{0xFF31353C};

}  // namespace

std::string CustomerAppSidebar::avatarLetter(const std::string& appName) {
  return appName.empty() ? std::string("앱") : views::TarvikAdminAccountSection::avatarText(appName);
}

engine::WidgetRef CustomerAppSidebar::build(engine::BuildContext& context) const {
  const engine::BorderSide line{kAppSidebarLine, 1, engine::BorderStyle::solid};
  engine::WidgetRef header = engine::Padding(
      {.padding = engine::EdgeInsets::only(12, 12, 12, 12),
       .child = engine::Column(
           {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 10,
            .children = {views::TarvikNavigationItem({.key = engine::ValueKey(std::string("customer.nav.apps")),
                                                      .label = "내 앱",
                                                      .icon = CustomerWorkspaceIcon({.name = "chevron-left", .size = 16}),
                                                      .selected = false,
                                                      .onTap = props.onBack}),
                         engine::Padding(
                             {.padding = engine::EdgeInsets::symmetric(8, 0),
                              .child = engine::Row(
                                  {.spacing = 10,
                                   .children = {kit::Avatar({.initials = avatarLetter(props.appName),
                                                             .size = CoreComponentSize::sm,
                                                             .shape = CoreAvatarShape::rounded}),
                                                engine::Expanded({.child = engine::Text(
                                                                      {.text = props.appName,
                                                                       .style = customerTextStyle(
                                                                           {.size = 15, .weight = engine::FontWeight::w600}),
                                                                       .overflow = engine::TextOverflow::ellipsis,
                                                                       .maxLines = 1})})}})})}})});
  engine::WidgetRef list = props.listBuilder ? props.listBuilder(context, props.list)
                                             : customerPagePlaceholder("CustomerConversationList");
  return engine::Container(
      {.key = engine::ValueKey(std::string("editor.app-sidebar")),
       .width = kWidth,
       .decoration = engine::BoxDecoration{.border = engine::Border{.right = line}},
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {std::move(header),
                                             engine::Container({.height = 1, .color = kAppSidebarLine}),
                                             engine::Expanded({.child = std::move(list)})}})});
}

}  // namespace tarvik
