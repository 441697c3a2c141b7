#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// The places the main window can show, in sidebar order.
enum class RenewalDestination {
  home,
  apps,
  newApp,
  board,
  knowledge,
  agentTeam,
  deploy,
  storeScreenshots,
  usage,
  logs,
  members,
  account,
  workbench,
};

/// Shown in the sidebar, the title bar's breadcrumb and as the unavailable page's title.
std::string_view renewalDestinationLabel(RenewalDestination destination);
/// Destinations that share a picture share the key ("home", "apps", "board", "knowledge",
/// "members", "deploy", "usage", "logs", "settings").
std::string_view renewalDestinationIconKey(RenewalDestination destination);

/// Asks the main window to show `destination`. Dispatch it from any view inside the
/// window's content (`context.dispatchNotification(RenewalNavigationRequest{...})`); the
/// window stops it. Outside the content nobody handles it.
struct RenewalNavigationRequest final : engine::Notification {
  explicit RenewalNavigationRequest(RenewalDestination destination) : destination(destination) {}
  RenewalDestination destination;
};

/// The ready-made request for each destination.
const RenewalNavigationRequest& renewalNavigationRequest(RenewalDestination destination);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::RenewalDestination> {
  static constexpr std::string_view type = "RenewalDestination";
  static constexpr std::array<std::string_view, 13> values{
      "home", "apps",  "newApp", "board",   "knowledge", "agentTeam", "deploy",
      "storeScreenshots", "usage", "logs", "members", "account", "workbench"};
};
