#include "platform/dbus/dbus_connection.hpp"

#include "platform/async/wait_list.hpp"
#include "platform/dbus/glib_context_pump.hpp"

#include <boost/asio/post.hpp>
#include <gio/gio.h>

#include <sys/stat.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace tarvik::platform {
namespace {

DbusError errorOf(const GError* error) {
  DbusError out;
  if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    out.name = name ? name : "";
    g_free(name);
    GError* copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    out.message = copy->message;
    g_error_free(copy);
  } else if (error->domain == G_DBUS_ERROR) {
    gchar* name = g_dbus_error_encode_gerror(error);
    out.name = name;
    g_free(name);
    out.message = error->message;
  } else {
    out.message = error->message;
  }
  return out;
}

/// One GLib asynchronous operation awaited by a coroutine: the GLib callback stores the
/// outcome and wakes the waiter through the loop.
template <class T>
struct Pending {
  Pending() : cancellable(g_cancellable_new()) {}
  ~Pending() { g_object_unref(cancellable); }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  std::optional<T> result;
  WaitList done;
  GCancellable* cancellable;
};

/// The data of a GLib callback: the pending outcome, the hold that keeps the pump running
/// until the callback has run, and how to read the outcome.
template <class T>
struct Completion {
  std::shared_ptr<Pending<T>> pending;
  GlibContextPump::Hold hold;
  T (*finish)(GObject* source, GAsyncResult* result);

  static void onReady(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Completion> self(static_cast<Completion*>(data));
    self->pending->result.emplace(self->finish(source, result));
    self->pending->done.notifyAll();
  }
};

template <class T>
awaitable<T> awaitPending(std::shared_ptr<Pending<T>> pending) {
  try {
    while (!pending->result) co_await pending->done.wait();
  } catch (const boost::system::system_error&) {
    // Cancelled through the slot: GLib still reports the cancellation to the callback.
    g_cancellable_cancel(pending->cancellable);
    throw;
  }
  co_return std::move(*pending->result);
}

using ObjectRef = std::shared_ptr<GDBusConnection>;
using ConnectOutcome = std::variant<ObjectRef, DbusError>;

ConnectOutcome finishConnect(GObject*, GAsyncResult* result) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (!connection) {
    DbusError out = errorOf(error);
    g_error_free(error);
    return out;
  }
  return ObjectRef(connection, [](GDBusConnection* c) { g_object_unref(c); });
}

DbusCallResult finishCall(GObject* source, GAsyncResult* result) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    DbusError out = errorOf(error);
    g_error_free(error);
    return out;
  }
  return DbusVariant::adopt(reply);
}

const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

struct SignalListener {
  std::function<void(const DbusSignal&)> onSignal;
  bool active = true;
};

struct SignalData {
  std::shared_ptr<SignalListener> listener;
  boost::asio::any_io_executor executor;
  GlibContextPump::Hold hold;
};

void deliverSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
              const gchar* member, GVariant* parameters, gpointer data) {
  auto* signalData = static_cast<SignalData*>(data);
  if (!signalData->listener->active) return;
  DbusSignal signal{sender ? sender : "", path ? path : "", interface ? interface : "", member ? member : "",
                    DbusVariant::share(parameters)};
  boost::asio::post(signalData->executor,
                    [listener = signalData->listener, signal = std::move(signal)] {
                      if (listener->active) listener->onSignal(signal);
                    });
}

void freeSignalData(gpointer data) { delete static_cast<SignalData*>(data); }

}  // namespace

struct DbusConnection::Inner {
  ~Inner() {
    for (auto& weak : pendingCalls) {
      if (auto pending = weak.lock()) g_cancellable_cancel(pending->cancellable);
    }
    for (auto& [id, listener] : subscriptions) {
      listener->active = false;
      g_dbus_connection_signal_unsubscribe(connection, id);
    }
    if (connection) g_object_unref(connection);
  }

  void unsubscribe(guint id) {
    for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it) {
      if (it->first != id) continue;
      it->second->active = false;
      subscriptions.erase(it);
      g_dbus_connection_signal_unsubscribe(connection, id);
      return;
    }
  }

  // Declared first so that it is destroyed last: it must outlive the connection's last
  // callbacks.
  std::unique_ptr<GlibContextPump> pump;
  GDBusConnection* connection = nullptr;
  std::vector<std::weak_ptr<Pending<DbusCallResult>>> pendingCalls;
  std::vector<std::pair<guint, std::shared_ptr<SignalListener>>> subscriptions;
};

std::optional<std::string> DbusConnection::sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  std::string path = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

awaitable<DbusConnectResult> DbusConnection::connectSession(boost::asio::any_io_executor executor) {
  auto address = sessionBusAddress();
  if (!address) co_return DbusError{"", "no session bus"};
  co_return co_await connect(std::move(executor), std::move(*address));
}

awaitable<DbusConnectResult> DbusConnection::connect(boost::asio::any_io_executor executor, std::string address) {
  auto inner = std::make_shared<Inner>();
  inner->pump = std::make_unique<GlibContextPump>(executor);
  auto pending = std::make_shared<Pending<ConnectOutcome>>();
  {
    GlibContextPump::Scope scope(*inner->pump);
    auto* completion = new Completion<ConnectOutcome>{pending, inner->pump->hold(), &finishConnect};
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, pending->cancellable, &Completion<ConnectOutcome>::onReady, completion);
  }
  // Cancelled, the pump goes on until the callback ran; a connection made after all is
  // dropped with the pending outcome.
  ConnectOutcome outcome = co_await awaitPending(pending);
  if (auto* error = std::get_if<DbusError>(&outcome)) co_return *error;
  inner->connection = static_cast<GDBusConnection*>(g_object_ref(std::get<ObjectRef>(outcome).get()));
  g_dbus_connection_set_exit_on_close(inner->connection, FALSE);
  co_return std::shared_ptr<DbusConnection>(new DbusConnection(std::move(inner)));
}

DbusConnection::DbusConnection(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

DbusConnection::~DbusConnection() = default;

std::string DbusConnection::uniqueName() const {
  const gchar* name = g_dbus_connection_get_unique_name(inner_->connection);
  return name ? name : "";
}

bool DbusConnection::isClosed() const { return g_dbus_connection_is_closed(inner_->connection); }

GDBusConnection* DbusConnection::raw() const { return inner_->connection; }

GlibContextPump& DbusConnection::pump() const { return *inner_->pump; }

awaitable<DbusCallResult> DbusConnection::call(DbusMethodCall call) {
  auto pending = std::make_shared<Pending<DbusCallResult>>();
  std::erase_if(inner_->pendingCalls, [](const auto& weak) { return weak.expired(); });
  inner_->pendingCalls.push_back(pending);
  {
    GlibContextPump::Scope scope(*inner_->pump);
    auto* completion = new Completion<DbusCallResult>{pending, inner_->pump->hold(), &finishCall};
    GVariantType* replyType = call.replyType.empty() ? nullptr : g_variant_type_new(call.replyType.c_str());
    g_dbus_connection_call(inner_->connection, orNull(call.destination), call.objectPath.c_str(),
                           call.interface.c_str(), call.method.c_str(), call.parameters.get(), replyType,
                           G_DBUS_CALL_FLAGS_NONE, call.timeoutMs, pending->cancellable,
                           &Completion<DbusCallResult>::onReady, completion);
    if (replyType) g_variant_type_free(replyType);
  }
  co_return co_await awaitPending(std::move(pending));
}

void DbusConnection::send(const DbusMethodCall& call) {
  g_dbus_connection_call(inner_->connection, orNull(call.destination), call.objectPath.c_str(),
                         call.interface.c_str(), call.method.c_str(), call.parameters.get(), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, call.timeoutMs, nullptr, nullptr, nullptr);
}

Subscription DbusConnection::subscribe(DbusSignalMatch match, std::function<void(const DbusSignal&)> onSignal) {
  auto listener = std::make_shared<SignalListener>(SignalListener{std::move(onSignal)});
  guint id = 0;
  {
    GlibContextPump::Scope scope(*inner_->pump);
    auto* data = new SignalData{listener, inner_->pump->executor(), inner_->pump->hold()};
    id = g_dbus_connection_signal_subscribe(inner_->connection, orNull(match.sender), orNull(match.interface),
                                            orNull(match.member), orNull(match.objectPath), nullptr,
                                            G_DBUS_SIGNAL_FLAGS_NONE, &deliverSignal, data, &freeSignalData);
  }
  inner_->subscriptions.emplace_back(id, listener);
  return Subscription([weak = std::weak_ptr<Inner>(inner_), id, listener] {
    listener->active = false;
    if (auto inner = weak.lock()) inner->unsubscribe(id);
  });
}

}  // namespace tarvik::platform
