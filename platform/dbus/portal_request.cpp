#include "platform/dbus/portal_request.hpp"

#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <optional>

namespace tarvik::platform {
namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

std::string nextToken() {
  static std::uint64_t counter = 0;
  char token[48];
  std::snprintf(token, sizeof token, "tarvik_%llu_%08x", static_cast<unsigned long long>(++counter),
                static_cast<unsigned>(g_random_int()));
  return token;
}

/// The path the portal gives the request: the sender's unique name without its colon and
/// with its dots as underscores, then the token.
std::string requestPath(const std::string& uniqueName, const std::string& token) {
  std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalObjectPath) + "/request/" + sender + "/" + token;
}

struct RequestState {
  std::optional<PortalResponse> response;
  WaitList changed;
};

PortalResponse responseOf(const DbusSignal& signal) {
  GVariant* parameters = signal.parameters.get();
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return {};
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  return PortalResponse{code, DbusVariant::adopt(results)};
}

DbusVariant parametersOf(const PortalRequestCall& call, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  for (const auto& [key, value] : call.options) g_variant_builder_add(&options, "{sv}", key.c_str(), value.get());
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  std::vector<GVariant*> items;
  for (const auto& argument : call.arguments) items.push_back(argument.get());
  items.push_back(g_variant_builder_end(&options));
  return DbusVariant::adopt(g_variant_new_tuple(items.data(), items.size()));
}

}  // namespace

awaitable<PortalRequestResult> callPortalRequest(std::shared_ptr<DbusConnection> connection,
                                                 PortalRequestCall call) {
  const std::string token = nextToken();
  std::string handle = requestPath(connection->uniqueName(), token);
  auto state = std::make_shared<RequestState>();
  auto listen = [&](const std::string& path) {
    DbusSignalMatch match{kPortalBusName, path, kRequestInterface, "Response"};
    return connection->subscribe(std::move(match), [state](const DbusSignal& signal) {
      if (state->response) return;
      state->response = responseOf(signal);
      state->changed.notifyAll();
    });
  };
  std::vector<Subscription> listening;
  listening.push_back(listen(handle));

  DbusMethodCall method{kPortalBusName, kPortalObjectPath, call.interface, call.method,
                        parametersOf(call, token), "(o)"};
  try {
    DbusCallResult reply = co_await connection->call(std::move(method));
    if (auto* error = std::get_if<DbusError>(&reply)) co_return *error;
    const gchar* returned = nullptr;
    g_variant_get(std::get<DbusVariant>(reply).get(), "(&o)", &returned);
    // Portals older than the handle token choose their own path.
    if (handle != returned) {
      handle = returned;
      listening.push_back(listen(handle));
    }
    while (!state->response) co_await state->changed.wait();
  } catch (const boost::system::system_error&) {
    DbusMethodCall close{kPortalBusName, handle, kRequestInterface, "Close"};
    connection->send(close);
    throw;
  }
  co_return std::move(*state->response);
}

}  // namespace tarvik::platform
