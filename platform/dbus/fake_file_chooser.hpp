#pragma once

// A fake of the desktop portal's file chooser on the test's bus. Include from tests only.

#include "platform/dbus/dbus_test_support.hpp"

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <list>

namespace tarvik::platform::dbus_testing {

inline constexpr const char* kFileChooserXml = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
  </interface>
</node>)";

/// How the fake file chooser ends the next dialog.
struct Answer {
  std::uint32_t response = 0;
  std::vector<std::string> uris{};
  /// The filter the user chose, as (sa(us)) text; none when empty.
  std::string currentFilter{};
  std::chrono::milliseconds delay{0};
};

/// What the fake file chooser was asked.
struct Asked {
  std::string method;
  std::string parent;
  std::string title;
  platform::DbusVariant options;

  /// The option's value in GLib's text form, "" when absent. The handle token is left out
  /// of the comparison: it changes with every call.
  std::string option(const char* key) const {
    GVariant* value = g_variant_lookup_value(options.get(), key, nullptr);
    if (!value) return "";
    return platform::DbusVariant::adopt(value).print();
  }
  std::size_t optionCount() const { return g_variant_n_children(options.get()) - 1; }
};

/// The desktop portal's file chooser: it records what it is asked and ends each dialog
/// as `next` says, after its delay.
class FakeFileChooser {
 public:
  explicit FakeFileChooser(std::shared_ptr<platform::DbusConnection> connection)
      : service_(std::move(connection), kFileChooserXml, platform::kPortalObjectPath,
                 [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                   onCall(method, parameters, invocation);
                 }) {}

  awaitable<void> own() { return service_.own(platform::kPortalBusName); }

  Answer next;
  std::vector<Asked> asked;

 private:
  void onCall(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* parent = nullptr;
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    const std::string sender = g_dbus_method_invocation_get_sender(invocation);
    const std::string path = portalRequestPath(sender, options);
    asked.push_back({method, parent, title, platform::DbusVariant::adopt(options)});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (!next.uris.empty()) {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
      for (const auto& uri : next.uris) g_variant_builder_add(&uris, "s", uri.c_str());
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
    }
    if (!next.currentFilter.empty()) {
      g_variant_builder_add(&results, "{sv}", "current_filter",
                            g_variant_new_parsed(next.currentFilter.c_str()));
    }
    auto response = platform::DbusVariant::adopt(g_variant_new("(ua{sv})", next.response, &results));
    auto respond = [this, path, sender, response] {
      service_.emit(path, "org.freedesktop.portal.Request", "Response", response.get(), sender);
    };
    if (next.delay == std::chrono::milliseconds(0)) {
      respond();
      return;
    }
    auto& timer = timers_.emplace_back(service_.connection().pump().executor(), next.delay);
    timer.async_wait([respond](const boost::system::error_code& error) {
      if (!error) respond();
    });
  }

  FakeDbusService service_;
  std::list<boost::asio::steady_timer> timers_;
};

}  // namespace tarvik::platform::dbus_testing
