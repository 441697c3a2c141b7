#include "platform/dbus/dbus_connection.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "platform/dbus/glib_context_pump.hpp"
#include "platform/dbus/portal_request.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using dbus_testing::FakeDbusService;

constexpr const char* kEchoXml = R"(<node>
  <interface name="com.tarvik.Test">
    <method name="Echo"><arg type="s" direction="in"/><arg type="s" direction="out"/></method>
    <method name="Fail"/>
    <method name="Hang"/>
    <signal name="Ping"><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* kPortalXml = R"(<node>
  <interface name="com.tarvik.TestPortal">
    <method name="Open">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kRequestXml = R"(<node>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
</node>)";

awaitable<void> sleepFor(std::chrono::milliseconds delay) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

/// Waits until the bus has passed on everything `connection` sent before and everything
/// already on its way to it has been handled on the loop.
awaitable<void> roundTrip(DbusConnection& connection) {
  DbusMethodCall getId{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"};
  co_await connection.call(std::move(getId));
}

class DbusTest : public ::testing::Test {
 protected:
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::shared_ptr<DbusConnection> connect() { return run(dbus_testing::connectForTest(loop.executor())); }

  dbus_testing::PrivateSessionBus bus;
  EventLoop loop;
};

TEST_F(DbusTest, CallsReturnRepliesAndErrors) {
  auto service = std::make_shared<FakeDbusService>(
      connect(), kEchoXml, "/com/tarvik/Test",
      [](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (method == "Echo") {
          g_dbus_method_invocation_return_value(invocation, parameters);
        } else {
          g_dbus_method_invocation_return_dbus_error(invocation, "com.tarvik.Test.Error.Nope", "nope");
        }
      });
  run(service->own("com.tarvik.Test"));
  auto client = connect();

  auto call = [&](std::string destination, std::string method, GVariant* parameters) {
    DbusMethodCall c{std::move(destination), "/com/tarvik/Test", "com.tarvik.Test", std::move(method),
                     DbusVariant::adopt(parameters)};
    return run(client->call(std::move(c)));
  };
  auto echoed = call("com.tarvik.Test", "Echo", g_variant_new("(s)", "héllo"));
  ASSERT_TRUE(std::holds_alternative<DbusVariant>(echoed));
  EXPECT_EQ(std::get<DbusVariant>(echoed).print(), "('héllo',)");
  EXPECT_EQ(call("com.tarvik.Test", "Fail", nullptr), (DbusCallResult{DbusError{"com.tarvik.Test.Error.Nope", "nope"}}));
  auto missing = call("com.tarvik.Missing", "Echo", g_variant_new("(s)", "x"));
  ASSERT_TRUE(std::holds_alternative<DbusError>(missing));
  EXPECT_EQ(std::get<DbusError>(missing).name, "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST_F(DbusTest, SignalsReachTheListenerOnlyFromTheNamedSenderAndUntilItLeaves) {
  auto service = std::make_shared<FakeDbusService>(connect(), kEchoXml, "/com/tarvik/Test",
                                                   [](auto&&...) {});
  run(service->own("com.tarvik.Test"));
  auto impostor = connect();
  auto client = connect();
  std::vector<std::string> heard;
  auto subscription = client->subscribe({"com.tarvik.Test", "/com/tarvik/Test", "com.tarvik.Test", "Ping"},
                                        [&](const DbusSignal& signal) { heard.push_back(signal.parameters.print()); });
  run(roundTrip(*client));

  auto ping = [](DbusConnection& from, const char* text) {
    g_dbus_connection_emit_signal(from.raw(), nullptr, "/com/tarvik/Test", "com.tarvik.Test", "Ping",
                                  g_variant_new("(s)", text), nullptr);
  };
  ping(*impostor, "forged");
  run(roundTrip(*impostor));
  ping(service->connection(), "real");
  run(roundTrip(service->connection()));
  run(roundTrip(*client));
  EXPECT_EQ(heard, std::vector<std::string>{"('real',)"});

  subscription.cancel();
  ping(service->connection(), "late");
  run(roundTrip(service->connection()));
  run(roundTrip(*client));
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(DbusTest, ACancelledCallStopsWaitingAndTheConnectionGoesOn) {
  std::vector<GDBusMethodInvocation*> hanging;
  auto service = std::make_shared<FakeDbusService>(
      connect(), kEchoXml, "/com/tarvik/Test",
      [&](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (method == "Hang") {
          hanging.push_back(invocation);
        } else {
          g_dbus_method_invocation_return_value(invocation, parameters);
        }
      });
  run(service->own("com.tarvik.Test"));
  auto client = connect();
  DbusMethodCall hang{"com.tarvik.Test", "/com/tarvik/Test", "com.tarvik.Test", "Hang"};
  auto outcome = run(client->call(hang) || sleepFor(50ms));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome));

  DbusMethodCall echo{"com.tarvik.Test", "/com/tarvik/Test", "com.tarvik.Test", "Echo",
                      DbusVariant::adopt(g_variant_new("(s)", "still here"))};
  EXPECT_EQ(std::get<DbusVariant>(run(client->call(echo))).print(), "('still here',)");
  for (auto* invocation : hanging) g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST_F(DbusTest, APortalRequestTakesTheFirstResponseOfThePortalOnly) {
  // The portal answers before it even returns the handle, twice, and another peer forges
  // an answer first: the request resumes once, with the portal's first.
  auto impostor = connect();
  std::shared_ptr<FakeDbusService> portal;
  portal = std::make_shared<FakeDbusService>(
      connect(), kPortalXml, kPortalObjectPath,
      [&](const std::string&, GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariant* options = g_variant_get_child_value(parameters, 1);
        std::string path = dbus_testing::portalRequestPath(g_dbus_method_invocation_get_sender(invocation), options);
        g_variant_unref(options);
        const char* sender = g_dbus_method_invocation_get_sender(invocation);
        g_dbus_connection_emit_signal(impostor->raw(), sender, path.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(u@a{sv})", 0u, g_variant_new("a{sv}", nullptr)),
                                      nullptr);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "answer", g_variant_new_int32(42));
        portal->emit(path, "org.freedesktop.portal.Request", "Response",
                     g_variant_new("(ua{sv})", 0u, &results), sender);
        portal->emit(path, "org.freedesktop.portal.Request", "Response",
                     g_variant_new("(u@a{sv})", 1u, g_variant_new("a{sv}", nullptr)), sender);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
      });
  run(portal->own(kPortalBusName));
  auto client = connect();

  PortalRequestCall call{"com.tarvik.TestPortal", "Open", {DbusVariant::adopt(g_variant_new_string(""))}};
  auto result = run(callPortalRequest(client, call));
  ASSERT_TRUE(std::holds_alternative<PortalResponse>(result));
  EXPECT_EQ(std::get<PortalResponse>(result).response, 0u);
  EXPECT_EQ(std::get<PortalResponse>(result).results.print(), "{'answer': <42>}");
}

TEST_F(DbusTest, APortalRequestWithoutAPortalEndsWithTheCallsError) {
  auto client = connect();
  PortalRequestCall call{"com.tarvik.TestPortal", "Open", {DbusVariant::adopt(g_variant_new_string(""))}};
  auto result = run(callPortalRequest(client, call));
  ASSERT_TRUE(std::holds_alternative<DbusError>(result));
  EXPECT_EQ(std::get<DbusError>(result).name, "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST_F(DbusTest, ACancelledPortalRequestClosesTheRequest) {
  std::vector<std::string> calls;
  auto portalConnection = connect();
  std::vector<std::unique_ptr<FakeDbusService>> requests;
  auto onRequestCall = [&](const std::string& method, GVariant*, GDBusMethodInvocation* invocation) {
    calls.push_back(method + " " + g_dbus_method_invocation_get_object_path(invocation));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  };
  auto portal = std::make_shared<FakeDbusService>(
      portalConnection, kPortalXml, kPortalObjectPath,
      [&](const std::string&, GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariant* options = g_variant_get_child_value(parameters, 1);
        auto path = dbus_testing::portalRequestPath(g_dbus_method_invocation_get_sender(invocation), options);
        g_variant_unref(options);
        calls.push_back("Open " + path);
        requests.push_back(std::make_unique<FakeDbusService>(portalConnection, kRequestXml, path, onRequestCall));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
      });
  run(portal->own(kPortalBusName));
  auto client = connect();
  PortalRequestCall call{"com.tarvik.TestPortal", "Open", {DbusVariant::adopt(g_variant_new_string(""))}};
  auto outcome = run(callPortalRequest(client, call) || sleepFor(100ms));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome));
  run(roundTrip(*client));
  run(roundTrip(*portalConnection));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "Close " + calls[0].substr(5));
}

TEST(GlibContextPump, RunsGlibSourcesOnTheLoopThreadWhileAsioWorkGoesOn) {
  EventLoop loop;
  GlibContextPump pump(loop.executor());
  const auto loopThread = std::this_thread::get_id();
  std::vector<std::string> seen;
  struct Seen {
    std::vector<std::string>* seen;
    std::thread::id loopThread;
    const char* name;
  };
  auto record = [](gpointer data) -> gboolean {
    auto* s = static_cast<Seen*>(data);
    s->seen->push_back(std::string(s->name) + (std::this_thread::get_id() == s->loopThread ? "" : " off loop"));
    return G_SOURCE_REMOVE;
  };
  Seen timeout{&seen, loopThread, "timeout"};
  Seen idle{&seen, loopThread, "idle from another thread"};
  GSource* source = g_timeout_source_new(30);
  g_source_set_callback(source, record, &timeout, nullptr);
  g_source_attach(source, pump.context());
  g_source_unref(source);
  std::thread other([&] { g_main_context_invoke(pump.context(), record, &idle); });
  // Neither source may wait for the other: both arrive while the loop runs a 200 ms timer.
  loop.runUntilComplete(sleepFor(200ms));
  other.join();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"idle from another thread", "timeout"}));
}

}  // namespace
}  // namespace tarvik::platform
