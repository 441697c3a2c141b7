#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/dbus/dbus_variant.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvik::platform {

class GlibContextPump;

/// A failed D-Bus exchange. `name` is the D-Bus error name
/// ("org.freedesktop.DBus.Error.ServiceUnknown"), empty for a failure on our side (no bus,
/// a lost connection, a cancelled call).
struct DbusError {
  std::string name;
  std::string message;
  bool operator==(const DbusError&) const = default;
};

struct DbusMethodCall {
  std::string destination;
  std::string objectPath;
  std::string interface;
  std::string method;
  /// A tuple of the arguments; empty for none.
  DbusVariant parameters{};
  /// The reply's type ("(o)"), checked before the reply is accepted; empty takes any.
  std::string replyType{};
  /// -1: the bus library's default (25 s).
  int timeoutMs = -1;
};

/// The reply's tuple, or the error.
using DbusCallResult = std::variant<DbusVariant, DbusError>;

/// Which signals a subscription hears; an empty field matches anything. A sender given by
/// its well-known name matches only that name's current owner, never another peer.
struct DbusSignalMatch {
  std::string sender;
  std::string objectPath;
  std::string interface;
  std::string member;
};

struct DbusSignal {
  std::string sender;
  std::string objectPath;
  std::string interface;
  std::string member;
  DbusVariant parameters;
};

class DbusConnection;
using DbusConnectResult = std::variant<std::shared_ptr<DbusConnection>, DbusError>;

/// A private connection to a message bus, its traffic handled on the event loop.
///
/// Contract:
///  - Loop thread only. Replies and signals arrive on the loop between other handlers,
///    never inside a call of this class.
///  - `call` resumes exactly once, with the reply or the error. Cancelled through its
///    cancellation slot, it stops waiting at once and throws `operation_aborted`.
///  - Destroying the connection ends its subscriptions and makes pending calls resume
///    with an error; they must not touch the connection afterwards.
class DbusConnection {
 public:
  /// The session bus: `DBUS_SESSION_BUS_ADDRESS`, else the bus socket in
  /// `XDG_RUNTIME_DIR`. Never starts a bus.
  static std::optional<std::string> sessionBusAddress();
  static awaitable<DbusConnectResult> connectSession(boost::asio::any_io_executor executor);
  /// Connects and says hello to the bus at `address`.
  static awaitable<DbusConnectResult> connect(boost::asio::any_io_executor executor, std::string address);

  ~DbusConnection();
  DbusConnection(const DbusConnection&) = delete;
  DbusConnection& operator=(const DbusConnection&) = delete;

  /// Our name on the bus (":1.42").
  std::string uniqueName() const;
  /// The bus went away; every later call fails.
  bool isClosed() const;

  awaitable<DbusCallResult> call(DbusMethodCall call);
  /// Sends the call marked as wanting no reply.
  void send(const DbusMethodCall& call);

  /// `onSignal` hears each matching signal on the loop until the subscription ends.
  [[nodiscard]] Subscription subscribe(DbusSignalMatch match, std::function<void(const DbusSignal&)> onSignal);

  /// For code that talks GDBus directly (services in tests): start its calls inside a
  /// `GlibContextPump::Scope` of `pump()`.
  GDBusConnection* raw() const;
  GlibContextPump& pump() const;

  struct Inner;

 private:
  explicit DbusConnection(std::shared_ptr<Inner> inner);
  std::shared_ptr<Inner> inner_;
};

}  // namespace tarvik::platform
