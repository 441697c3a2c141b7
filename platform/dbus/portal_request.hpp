#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/dbus_variant.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik::platform {

/// The desktop portal's bus name and object.
inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";

/// How the portal ended a request.
struct PortalResponse {
  /// 0: done; 1: cancelled by the user; 2: ended another way.
  std::uint32_t response = 2;
  /// The results dictionary (a{sv}); empty when the portal sent none.
  DbusVariant results{};
  bool operator==(const PortalResponse&) const = default;
};

/// The response, or the error of the method call itself (no portal, no such interface,
/// refused arguments).
using PortalRequestResult = std::variant<PortalResponse, DbusError>;

struct PortalRequestCall {
  std::string interface;
  std::string method;
  /// The arguments before the options dictionary.
  std::vector<DbusVariant> arguments{};
  /// The options dictionary; the request's handle token is added to it.
  std::vector<std::pair<std::string, DbusVariant>> options{};
};

/// Calls a portal method that answers later through a request object: listens for the
/// request's Response (from the portal only) before calling, so that no answer is missed,
/// and resumes exactly once, when the response arrives or the call fails. Never waits on
/// the loop. Cancelled through its cancellation slot, it closes the request and throws
/// `operation_aborted`.
awaitable<PortalRequestResult> callPortalRequest(std::shared_ptr<DbusConnection> connection,
                                                 PortalRequestCall call);

}  // namespace tarvik::platform
