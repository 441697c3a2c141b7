#include "platform/atspi/atspi_bridge.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/atspi/atspi_test_support.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "platform/dbus/glib_context_pump.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kDesktop = "/org/a11y/atspi/accessible/root";

/// A sign-in window: a frame holding an e-mail field, a password field and a button.
AccessibleTree signInTree(const std::string& email = "mi", bool focusOnButton = false, bool withButton = true) {
  AccessibleTree t;
  t.root = 0;
  const std::uint64_t shown = stateBit(AtspiState::visible) | stateBit(AtspiState::showing) |
                              stateBit(AtspiState::enabled) | stateBit(AtspiState::sensitive);
  t.nodes[0] = {.id = 0, .role = AtspiRole::frame, .name = "Sign in", .states = shown, .bounds = {100, 50, 400, 300},
                .children = {1, 3}};
  t.nodes[1] = {.id = 1,
                .role = AtspiRole::entry,
                .name = "E-mail",
                .states = shown | stateBit(AtspiState::focusable) | stateBit(AtspiState::editable) |
                          (focusOnButton ? 0 : stateBit(AtspiState::focused)),
                .bounds = {120, 80, 200, 30},
                .text = AccessibleText{.text = email, .selectionStart = 2, .selectionEnd = 2, .editable = true}};
  t.nodes[3] = {.id = 3,
                .role = AtspiRole::passwordText,
                .name = "Password",
                .states = shown | stateBit(AtspiState::focusable) | stateBit(AtspiState::editable),
                .bounds = {120, 120, 200, 30},
                .text = AccessibleText{.text = "", .editable = true}};
  if (withButton) {
    t.nodes[0].children.push_back(2);
    t.nodes[2] = {.id = 2,
                  .role = AtspiRole::pushButton,
                  .name = "Continue",
                  .states = shown | stateBit(AtspiState::focusable) | (focusOnButton ? stateBit(AtspiState::focused) : 0),
                  .bounds = {120, 160, 200, 40},
                  .actions = {{"click", ""}}};
  }
  return t;
}

struct Request {
  std::string kind;
  int id = 0;
  std::string text;
  int start = 0;
  int end = 0;
  bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Request& r) {
  return out << r.kind << " " << r.id << " '" << r.text << "' " << r.start << "-" << r.end;
}

class AtspiBridgeTest : public ::testing::Test {
 protected:
  AtspiBridgeTest() {
    bridge = std::make_unique<AtspiBridge>(
        loop.executor(), "Tarvik test",
        AccessibleRequests{
            .doAction = [this](int id, int index) { requests.push_back({"action", id, {}, index, index}); },
            .grabFocus = [this](int id) { requests.push_back({"focus", id, {}, 0, 0}); },
            .setText = [this](int id, const std::string& text, int s, int e) { requests.push_back({"text", id, text, s, e}); },
            .setSelection = [this](int id, int s, int e) { requests.push_back({"select", id, {}, s, e}); },
            .copyText = [this](int id, int s, int e, bool cut) { requests.push_back({cut ? "cut" : "copy", id, {}, s, e}); },
            .pasteText = [this](int id, int at) { requests.push_back({"paste", id, {}, at, at}); },
            .published = [this] { ++published; },
            .withdrawn = [this] { ++withdrawn; },
        });
  }

  /// Runs the loop until `done` holds, at most `limit`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return loop.runUntilComplete([](EventLoop& loop, std::function<bool()> done, std::chrono::milliseconds limit) -> awaitable<bool> {
      boost::asio::steady_timer timer(loop.executor());
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!done()) {
        if (std::chrono::steady_clock::now() > end) co_return false;
        timer.expires_after(10ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
      }
      co_return true;
    }(loop, done, limit));
  }

  void settle(std::chrono::milliseconds time = 300ms) {
    runUntil([] { return false; }, time);
  }

  /// A reader's own connection to the accessibility bus.
  std::shared_ptr<DbusConnection> reader() {
    if (!readerBus) {
      auto connected = loop.runUntilComplete(DbusConnection::connect(loop.executor(), service.busAddress()));
      readerBus = std::get<std::shared_ptr<DbusConnection>>(std::move(connected));
    }
    return readerBus;
  }

  DbusCallResult call(std::string destination, std::string path, std::string interface, std::string method,
                      GVariant* parameters = nullptr, std::string replyType = {}) {
    return loop.runUntilComplete(reader()->call({std::move(destination), std::move(path), std::move(interface),
                                                 std::move(method),
                                                 parameters ? DbusVariant::adopt(parameters) : DbusVariant{},
                                                 std::move(replyType)}));
  }

  static std::string printed(const DbusCallResult& r) {
    if (auto* e = std::get_if<DbusError>(&r)) return "error " + e->name;
    gchar* text = g_variant_print(std::get<DbusVariant>(r).get(), FALSE);
    std::string out = text;
    g_free(text);
    return out;
  }

  GVariant* reply(const DbusCallResult& r) {
    if (auto* e = std::get_if<DbusError>(&r)) {
      ADD_FAILURE() << e->name << ": " << e->message;
      return nullptr;
    }
    return std::get<DbusVariant>(r).get();
  }

  /// The applications the registry lists, as (bus name, path).
  std::vector<std::pair<std::string, std::string>> applications() {
    std::vector<std::pair<std::string, std::string>> out;
    auto r = call(kRegistry, kDesktop, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
    GVariant* v = reply(r);
    if (!v) return out;
    GVariantIter* it = nullptr;
    g_variant_get(v, "(a(so))", &it);
    const gchar *name = nullptr, *path = nullptr;
    while (g_variant_iter_loop(it, "(&s&o)", &name, &path)) out.emplace_back(name, path);
    g_variant_iter_free(it);
    return out;
  }

  /// Our application on the bus: its bus name, once the registry lists one.
  std::string ours() {
    for (const auto& [name, path] : applications()) {
      auto r = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
      if (auto* v = std::get_if<DbusVariant>(&r)) {
        GVariant* inner = nullptr;
        g_variant_get(v->get(), "(v)", &inner);
        const std::string value = g_variant_get_string(inner, nullptr);
        g_variant_unref(inner);
        if (value == "Tarvik test") return name;
      }
    }
    return {};
  }

  template <class T>
  T property(const std::string& app, const std::string& path, const char* interface, const char* name) {
    auto r = call(app, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    GVariant* v = reply(r);
    if (!v) return T{};
    GVariant* inner = nullptr;
    g_variant_get(v, "(v)", &inner);
    T out{};
    if constexpr (std::is_same_v<T, std::string>) {
      out = g_variant_get_string(inner, nullptr);
    } else {
      out = g_variant_get_int32(inner);
    }
    g_variant_unref(inner);
    return out;
  }

  void publish() {
    service.setScreenReaderEnabled(true);
    ASSERT_TRUE(runUntil([&] { return bridge->publishing(); })) << "never published";
    bridge->update(signInTree());
    ASSERT_TRUE(runUntil([&] { return !ours().empty(); })) << "the registry does not list the application";
    app = ours();
  }

  void registerEvent(const char* event) {
    auto r = call(kRegistry, "/org/a11y/atspi/registry", kRegistry, "RegisterEvent",
                  g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""));
    reply(r);
    ASSERT_TRUE(runUntil([&] { return bridge->wants(event); })) << event;
  }

  dbus_testing::PrivateSessionBus bus;
  atspi_testing::AccessibilityService service;
  EventLoop loop;
  std::shared_ptr<DbusConnection> readerBus;
  std::vector<Request> requests;
  int published = 0;
  int withdrawn = 0;
  std::unique_ptr<AtspiBridge> bridge;
  std::string app;
};

TEST_F(AtspiBridgeTest, PublishesOnlyWhileAScreenReaderIsOnAndWithdrawsWhenItGoes) {
  bridge->start();
  settle();
  EXPECT_FALSE(bridge->publishing());
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(ours().empty());

  publish();
  EXPECT_EQ(published, 1);
  const std::string root = "/org/a11y/atspi/accessible/root";
  auto r = call(app, root, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  EXPECT_EQ(printed(r), "([('" + app + "', '/org/a11y/atspi/accessible/0')],)");
  EXPECT_EQ(property<std::string>(app, "/org/a11y/atspi/accessible/0", "org.a11y.atspi.Accessible", "Name"), "Sign in");
  EXPECT_EQ(property<int>(app, "/org/a11y/atspi/accessible/0", "org.a11y.atspi.Accessible", "ChildCount"), 3);

  service.setScreenReaderEnabled(false);
  service.setAccessibilityEnabled(false);
  EXPECT_TRUE(runUntil([&] { return !bridge->publishing(); }));
  EXPECT_TRUE(runUntil([&] { return ours().empty(); })) << "still listed after the reader ended";
  EXPECT_EQ(withdrawn, 1);
  // Updates while nobody listens are dropped, and a new reader gets a fresh tree.
  bridge->update(signInTree());
  EXPECT_TRUE(bridge->tree().nodes.empty());
  publish();
  EXPECT_EQ(published, 2);
}

TEST_F(AtspiBridgeTest, ABridgeGoneBeforeItsTasksRanLeavesNothingBehind) {
  // A window closed right after it opened: the bridge's tasks start after it is gone.
  service.setScreenReaderEnabled(true);
  bridge->start();
  bridge.reset();
  settle();
  EXPECT_TRUE(ours().empty());
}

TEST_F(AtspiBridgeTest, EveryNodeTellsItsRoleNameStatesPlaceAndActions) {
  bridge->start();
  publish();
  const std::string entry = "/org/a11y/atspi/accessible/1";
  const std::string button = "/org/a11y/atspi/accessible/2";
  EXPECT_EQ(printed(call(app, entry, "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)")), "(79,)");
  EXPECT_EQ(property<std::string>(app, entry, "org.a11y.atspi.Accessible", "Name"), "E-mail");
  const auto state = call(app, entry, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
  GVariant* v = reply(state);
  ASSERT_TRUE(v);
  guint32 low = 0, high = 0;
  GVariantIter* words = nullptr;
  g_variant_get(v, "(au)", &words);
  ASSERT_TRUE(g_variant_iter_next(words, "u", &low));
  ASSERT_TRUE(g_variant_iter_next(words, "u", &high));
  g_variant_iter_free(words);
  for (AtspiState s : {AtspiState::focused, AtspiState::focusable, AtspiState::editable, AtspiState::showing})
    EXPECT_TRUE(low & (1u << std::uint32_t(s))) << int(s);
  EXPECT_FALSE(low & (1u << std::uint32_t(AtspiState::checked)));

  // Extents on the screen, in the window and in the parent (the frame at 100, 50).
  for (auto [coord, want] : {std::pair{0u, "((120, 80, 200, 30),)"}, {1u, "((20, 30, 200, 30),)"}, {2u, "((20, 30, 200, 30),)"}}) {
    EXPECT_EQ(printed(call(app, entry, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", coord), "((iiii))")), want) << coord;
  }
  EXPECT_NE(printed(call(app, "/org/a11y/atspi/accessible/0", "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                         g_variant_new("(iiu)", 130, 170, 0u), "((so))"))
                .find(button),
            std::string::npos);

  EXPECT_EQ(printed(call(app, button, "org.a11y.atspi.Accessible", "GetIndexInParent", nullptr, "(i)")), "(2,)");
  EXPECT_EQ(printed(call(app, button, "org.a11y.atspi.Accessible", "GetInterfaces", nullptr, "(as)")), "(['org.a11y.atspi.Accessible', 'org.a11y.atspi.Component', 'org.a11y.atspi.Action'],)");
  EXPECT_EQ(property<int>(app, button, "org.a11y.atspi.Action", "NActions"), 1);
  EXPECT_EQ(printed(call(app, button, "org.a11y.atspi.Action", "GetName", g_variant_new("(i)", 0), "(s)")), "('click',)");

  // Requests run later on the loop, not inside the bus's call.
  EXPECT_EQ(printed(call(app, button, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0), "(b)")), "(true,)");
  EXPECT_EQ(printed(call(app, button, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 1), "(b)")), "(false,)");
  reply(call(app, entry, "org.a11y.atspi.Component", "GrabFocus", nullptr, "(b)"));
  settle(50ms);
  EXPECT_EQ(requests, (std::vector<Request>{{"action", 2, {}, 0, 0}, {"focus", 1, {}, 0, 0}}));

  // A node that is gone, or never was, is a defunct object without a parent: a reader
  // that still holds the object it last spoke of goes on reading, and nothing else is
  // offered on it.
  const std::string gone = "/org/a11y/atspi/accessible/77";
  EXPECT_EQ(printed(call(app, gone, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)")), "([64, 0],)");
  EXPECT_EQ(printed(call(app, gone, "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)")), "(0,)");
  EXPECT_EQ(property<std::string>(app, gone, "org.a11y.atspi.Accessible", "Name"), "");
  EXPECT_EQ(printed(call(app, gone, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Parent"), "(v)")),
            "(<('', objectpath '/org/a11y/atspi/null')>,)");
  EXPECT_TRUE(std::holds_alternative<DbusError>(call(app, gone, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0))));
}

TEST_F(AtspiBridgeTest, ANodeBackFromBehindAModalPageIsToldItsParentAgain) {
  bridge->start();
  publish();
  registerEvent("object:property-change");
  std::vector<std::string> heard;  // "path detail"
  auto events = reader()->subscribe({app, "", "org.a11y.atspi.Event.Object", "PropertyChange"}, [&](const DbusSignal& s) {
    const gchar* detail = nullptr;
    gint32 d1 = 0, d2 = 0;
    GVariant* any = nullptr;
    GVariant* props = nullptr;
    g_variant_get(s.parameters.get(), "(&siiv@a{sv})", &detail, &d1, &d2, &any, &props);
    heard.push_back(s.objectPath + " " + detail);
    g_variant_unref(any);
    g_variant_unref(props);
  });
  // The button gone while a reader reads it: no parent. Back again, its parent is told.
  bridge->update(signInTree("mi", false, false));
  settle(100ms);
  const std::string button = "/org/a11y/atspi/accessible/2";
  EXPECT_EQ(printed(call(app, button, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Parent"), "(v)")),
            "(<('', objectpath '/org/a11y/atspi/null')>,)");
  heard.clear();
  bridge->update(signInTree("mi"));
  settle(150ms);
  EXPECT_EQ(heard, (std::vector<std::string>{button + " accessible-parent"}));
  // Once told, not again.
  heard.clear();
  bridge->update(signInTree("mike"));
  settle(150ms);
  EXPECT_TRUE(std::find(heard.begin(), heard.end(), button + " accessible-parent") == heard.end());
}

TEST_F(AtspiBridgeTest, TextIsReadAndEditedInCharacters) {
  bridge->start();
  publish();
  bridge->update(signInTree("añb"));
  const std::string entry = "/org/a11y/atspi/accessible/1";
  EXPECT_EQ(property<int>(app, entry, "org.a11y.atspi.Text", "CharacterCount"), 3);
  EXPECT_EQ(property<int>(app, entry, "org.a11y.atspi.Text", "CaretOffset"), 2);
  EXPECT_EQ(printed(call(app, entry, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 1, -1), "(s)")), "('ñb',)");

  struct Edit {
    const char* method;
    GVariant* parameters;
    Request want;
  };
  const Edit edits[] = {
      {"SetTextContents", g_variant_new("(s)", "mina@example.com"), {"text", 1, "mina@example.com", 16, 16}},
      {"InsertText", g_variant_new("(isi)", 1, "é한x", 2), {"text", 1, "aé한ñb", 3, 3}},
      {"InsertText", g_variant_new("(isi)", 99, "z", -1), {"text", 1, "añbz", 4, 4}},
      {"DeleteText", g_variant_new("(ii)", 1, 2), {"text", 1, "ab", 1, 1}},
      {"DeleteText", g_variant_new("(ii)", 2, 1), {"text", 1, "añb", 2, 2}},
  };
  for (const auto& e : edits) {
    requests.clear();
    EXPECT_EQ(printed(call(app, entry, "org.a11y.atspi.EditableText", e.method, e.parameters, "(b)")), "(true,)");
    settle(30ms);
    EXPECT_EQ(requests, std::vector<Request>{e.want}) << e.method;
  }
  requests.clear();
  reply(call(app, entry, "org.a11y.atspi.Text", "SetCaretOffset", g_variant_new("(i)", 1), "(b)"));
  reply(call(app, entry, "org.a11y.atspi.Text", "SetSelection", g_variant_new("(iii)", 0, 0, 9), "(b)"));
  settle(30ms);
  EXPECT_EQ(requests, (std::vector<Request>{{"select", 1, {}, 1, 1}, {"select", 1, {}, 0, 3}}));

  // A password is published empty: editing within it would lose it, only a new one is taken.
  requests.clear();
  const std::string password = "/org/a11y/atspi/accessible/3";
  EXPECT_EQ(printed(call(app, password, "org.a11y.atspi.EditableText", "InsertText", g_variant_new("(isi)", 0, "x", 1), "(b)")), "(false,)");
  reply(call(app, password, "org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", "secret"), "(b)"));
  settle(30ms);
  EXPECT_EQ(requests, (std::vector<Request>{{"text", 3, "secret", 6, 6}}));
}

TEST_F(AtspiBridgeTest, ChangesGoOutAsEventsOfTheKindsReadersRegistered) {
  bridge->start();
  publish();
  std::vector<std::tuple<std::string, std::string, std::string, int>> heard;  // path, member, detail, detail1
  std::vector<std::string> announced;
  auto events = reader()->subscribe({app, "", "", ""}, [&](const DbusSignal& s) {
    if (s.interface != "org.a11y.atspi.Event.Object" && s.interface != "org.a11y.atspi.Event.Focus") return;
    const gchar* detail = nullptr;
    gint32 d1 = 0, d2 = 0;
    GVariant* any = nullptr;
    GVariant* props = nullptr;
    g_variant_get(s.parameters.get(), "(&siiv@a{sv})", &detail, &d1, &d2, &any, &props);
    if (s.member == "Announcement") announced.push_back(g_variant_get_string(any, nullptr));
    heard.emplace_back(s.objectPath, s.member, detail, d1);
    g_variant_unref(any);
    g_variant_unref(props);
  });

  // Nobody registered: nothing is sent.
  bridge->update(signInTree("mi", true));
  bridge->announce("Picked up");
  settle(200ms);
  EXPECT_TRUE(heard.empty());

  registerEvent("object:state-changed:focused");
  registerEvent("object:children-changed");
  registerEvent("object:announcement");
  registerEvent("focus:");
  bridge->update(signInTree("mi", false, false));
  bridge->announce("Dropped");
  ASSERT_TRUE(runUntil([&] { return heard.size() >= 4; }));
  settle(100ms);
  using Event = std::tuple<std::string, std::string, std::string, int>;
  EXPECT_EQ(heard, (std::vector<Event>{
                       {"/org/a11y/atspi/accessible/0", "ChildrenChanged", "remove", 2},
                       {"/org/a11y/atspi/accessible/1", "StateChanged", "focused", 1},
                       {"/org/a11y/atspi/accessible/1", "Focus", "", 0},
                       {"/org/a11y/atspi/accessible/0", "Announcement", "", 1},
                   }));
  EXPECT_EQ(announced, std::vector<std::string>{"Dropped"});
  // The same tree again changes nothing.
  heard.clear();
  bridge->update(signInTree("mi", false, false));
  settle(100ms);
  EXPECT_TRUE(heard.empty());
}

TEST_F(AtspiBridgeTest, AListenerForSomeOfAKindOfEventHearsThoseAndSelectionsAreHeard) {
  bridge->start();
  publish();
  std::vector<std::tuple<std::string, std::string, int, int>> heard;  // member, detail, detail1, detail2
  auto events = reader()->subscribe({app, "", "org.a11y.atspi.Event.Object", ""}, [&](const DbusSignal& s) {
    const gchar* detail = nullptr;
    gint32 d1 = 0, d2 = 0;
    GVariant* any = nullptr;
    GVariant* props = nullptr;
    g_variant_get(s.parameters.get(), "(&siiv@a{sv})", &detail, &d1, &d2, &any, &props);
    heard.emplace_back(s.member, detail, d1, d2);
    g_variant_unref(any);
    g_variant_unref(props);
  });
  // As a screen reader registers: the members of a kind, each on its own.
  registerEvent("object:text-changed:insert");
  registerEvent("object:children-changed:add");
  registerEvent("object:text-selection-changed");
  registerEvent("object:text-caret-moved");
  EXPECT_TRUE(bridge->wants("object:text-changed"));
  EXPECT_TRUE(bridge->wants("object:text-changed:insert"));
  EXPECT_FALSE(bridge->wants("object:text-changed:delete"));
  EXPECT_FALSE(bridge->wants("object:state-changed"));

  using Event = std::tuple<std::string, std::string, int, int>;
  auto next = [&](AccessibleTree t) {
    heard.clear();
    bridge->update(std::move(t));
    settle(150ms);
    return heard;
  };
  // Typed "ke" after "mi" (the caret after it), and the button taken away: only the
  // insertion and the caret are heard, no removal.
  AccessibleTree typed = signInTree("mike", false, false);
  typed.nodes[1].text->selectionStart = typed.nodes[1].text->selectionEnd = 4;
  EXPECT_EQ(next(typed), (std::vector<Event>{{"TextChanged", "insert", 2, 2}, {"TextCaretMoved", "", 4, 0}}));
  // A deletion is not registered for; the button coming back is.
  AccessibleTree back = signInTree("mik", false, true);
  back.nodes[1].text->selectionStart = back.nodes[1].text->selectionEnd = 3;
  EXPECT_EQ(next(back), (std::vector<Event>{{"ChildrenChanged", "add", 2, 0}, {"TextCaretMoved", "", 3, 0}}));
  // Shift+Left selects one character, then the selection is given up: each is a
  // selection change; a caret moved with nothing selected is none.
  AccessibleTree selected = back;
  selected.nodes[1].text->selectionEnd = 2;
  EXPECT_EQ(next(selected), (std::vector<Event>{{"TextSelectionChanged", "", 0, 0}, {"TextCaretMoved", "", 2, 0}}));
  AccessibleTree collapsed = back;
  collapsed.nodes[1].text->selectionStart = collapsed.nodes[1].text->selectionEnd = 2;
  EXPECT_EQ(next(collapsed), (std::vector<Event>{{"TextSelectionChanged", "", 0, 0}}));
  AccessibleTree moved = back;
  moved.nodes[1].text->selectionStart = moved.nodes[1].text->selectionEnd = 1;
  EXPECT_EQ(next(moved), (std::vector<Event>{{"TextCaretMoved", "", 1, 0}}));
}

/// A screen reader's key listener, as the registry calls it (its key code and modifiers
/// unsigned, unlike what the registry takes from toolkits): it consumes the keys in
/// `consumed` and writes down every key it hears.
struct KeyListener {
  std::vector<std::uint32_t> consumed;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> heard;  // type, keysym, text

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<KeyListener*>(data);
    if (std::string_view(method) != "NotifyEvent") {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no");
      return;
    }
    guint32 type = 0, hw = 0, mods = 0;
    gint32 id = 0, stamp = 0;
    const gchar* text = nullptr;
    gboolean isText = FALSE;
    g_variant_get(parameters, "((uiuui&sb))", &type, &id, &hw, &mods, &stamp, &text, &isText);
    self.heard.emplace_back(type, std::uint32_t(id), text);
    const bool eat = std::find(self.consumed.begin(), self.consumed.end(), std::uint32_t(id)) != self.consumed.end();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", eat));
  }
};

TEST_F(AtspiBridgeTest, KeysGoToTheRegistrysKeyListenersWhoMayConsumeThem) {
  bridge->start();
  // Before anything is published, nobody is asked.
  EXPECT_FALSE(loop.runUntilComplete(bridge->notifyKey({.keysym = 'h', .text = "h", .isText = true})));
  publish();
  KeyListener listener{.consumed = {0xff63}};
  static const char* kListenerXml = R"xml(<node><interface name="org.a11y.atspi.DeviceEventListener">
    <method name="NotifyEvent"><arg direction="in" type="(uiuuisb)"/><arg direction="out" type="b"/></method>
    </interface></node>)xml";
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kListenerXml, nullptr);
  static const GDBusInterfaceVTable vtable{&KeyListener::call, nullptr, nullptr, {}};
  guint registration = 0;
  {
    GlibContextPump::Scope scope(reader()->pump());
    registration = g_dbus_connection_register_object(reader()->raw(), "/org/a11y/atspi/listeners/0", info->interfaces[0],
                                                     &vtable, &listener, nullptr, nullptr);
  }
  ASSERT_NE(registration, 0u);
  g_dbus_node_info_unref(info);
  // All keys without modifiers, pressed and released, synchronous and able to consume.
  auto registered = call(kRegistry, "/org/a11y/atspi/registry/deviceeventcontroller",
                         "org.a11y.atspi.DeviceEventController", "RegisterKeystrokeListener",
                         // The kinds as bits: 1 pressed, 2 released.
                         g_variant_new("(o@a(iisi)uu(bbb))", "/org/a11y/atspi/listeners/0",
                                       g_variant_new_array(G_VARIANT_TYPE("(iisi)"), nullptr, 0), 0u, 3u, TRUE, TRUE,
                                       FALSE),
                         "(b)");
  // The registry answers false however it went.
  ASSERT_NE(std::get_if<DbusVariant>(&registered), nullptr) << printed(registered);

  EXPECT_FALSE(loop.runUntilComplete(bridge->notifyKey({.keysym = 'h', .keycode = 43, .text = "h", .isText = true})));
  EXPECT_TRUE(loop.runUntilComplete(bridge->notifyKey({.keysym = 0xff63, .keycode = 118, .text = "Insert"})));
  EXPECT_FALSE(loop.runUntilComplete(bridge->notifyKey({.pressed = false, .keysym = 'h', .keycode = 43, .text = "h"})));
  using Heard = std::tuple<std::uint32_t, std::uint32_t, std::string>;
  EXPECT_EQ(listener.heard, (std::vector<Heard>{{0, 'h', "h"}, {0, 0xff63, "Insert"}, {1, 'h', "h"}}));
  {
    GlibContextPump::Scope scope(reader()->pump());
    g_dbus_connection_unregister_object(reader()->raw(), registration);
  }
}

/// The sign-in window with `extra` nodes added under its frame.
AccessibleTree withNodes(std::vector<AccessibleNode> extra) {
  AccessibleTree t = signInTree();
  for (auto& n : extra) {
    t.nodes[0].children.push_back(n.id);
    t.nodes[n.id] = std::move(n);
  }
  return t;
}

/// A table as the kit lays one out: its header cells, then its cells row by row, all
/// directly under it. Cell ids are 100 + 10 * row + column; headers 90 + column.
std::vector<AccessibleNode> kitTable() {
  AccessibleNode table{.id = 20, .role = AtspiRole::table, .name = "Builds", .bounds = {120, 210, 300, 90}};
  std::vector<AccessibleNode> out;
  for (int c = 0; c < 2; ++c) {
    out.push_back({.id = 90 + c, .role = AtspiRole::columnHeader, .name = c ? "State" : "Branch",
                   .bounds = {120 + 150 * c, 210, 150, 30}});
    table.children.push_back(90 + c);
  }
  const char* names[2][2] = {{"main", "passed"}, {"fix", "failed"}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      out.push_back({.id = 100 + 10 * r + c, .role = AtspiRole::tableCell, .name = names[r][c],
                     .bounds = {120 + 150 * c, 240 + 30 * r, 150, 30}});
      table.children.push_back(100 + 10 * r + c);
    }
  }
  out.insert(out.begin(), std::move(table));
  return out;
}

TEST_F(AtspiBridgeTest, ATableGivesItsCellsByRowAndColumnUnderItsHeaderRow) {
  bridge->start();
  publish();
  // Another with its rows as objects of their own, the last row short, right in a scroll
  // pane that is its table.
  auto rows = kitTable();
  std::vector<AccessibleNode> second{{.id = 30, .role = AtspiRole::scrollPane, .children = {31, 32}},
                                     {.id = 31, .role = AtspiRole::tableRow, .children = {201, 202}},
                                     {.id = 32, .role = AtspiRole::tableRow, .children = {203}},
                                     {.id = 201, .role = AtspiRole::tableCell, .name = "a"},
                                     {.id = 202, .role = AtspiRole::tableCell, .name = "b"},
                                     {.id = 203, .role = AtspiRole::tableCell, .name = "c"}};
  rows.insert(rows.end(), second.begin(), second.end());
  bridge->update(withNodes(rows));
  const std::string table = "/org/a11y/atspi/accessible/20";
  const std::string rowed = "/org/a11y/atspi/accessible/30";
  const char* kTable = "org.a11y.atspi.Table";
  EXPECT_EQ(property<int>(app, table, kTable, "NRows"), 2);
  EXPECT_EQ(property<int>(app, table, kTable, "NColumns"), 2);
  EXPECT_EQ(property<int>(app, rowed, kTable, "NRows"), 2);
  auto at = [&](const std::string& path, int row, int column) {
    return printed(call(app, path, kTable, "GetAccessibleAt", g_variant_new("(ii)", row, column), "((so))"));
  };
  EXPECT_NE(at(table, 1, 0).find("/accessible/110'"), std::string::npos) << at(table, 1, 0);
  EXPECT_NE(at(rowed, 1, 0).find("/accessible/203'"), std::string::npos) << at(rowed, 1, 0);
  for (auto [row, column] : {std::pair{2, 0}, {0, 2}, {-1, 0}}) {
    EXPECT_NE(at(table, row, column).find("/org/a11y/atspi/null"), std::string::npos) << row << "," << column;
  }
  EXPECT_NE(at(rowed, 1, 1).find("/org/a11y/atspi/null"), std::string::npos);
  EXPECT_EQ(printed(call(app, table, kTable, "GetColumnDescription", g_variant_new("(i)", 1), "(s)")), "('State',)");
  EXPECT_NE(printed(call(app, table, kTable, "GetColumnHeader", g_variant_new("(i)", 0), "((so))")).find("/accessible/90'"),
            std::string::npos);
  EXPECT_EQ(printed(call(app, table, kTable, "GetIndexAt", g_variant_new("(ii)", 1, 1), "(i)")), "(3,)");
  EXPECT_EQ(printed(call(app, table, kTable, "GetRowAtIndex", g_variant_new("(i)", 3), "(i)")), "(1,)");
  EXPECT_EQ(printed(call(app, table, kTable, "GetRowAtIndex", g_variant_new("(i)", 4), "(i)")), "(-1,)");

  // A cell knows its place, its table and its column's header.
  const std::string failed = "/org/a11y/atspi/accessible/111";
  EXPECT_NE(printed(call(app, failed, "org.a11y.atspi.Accessible", "GetInterfaces", nullptr, "(as)"))
                .find("org.a11y.atspi.TableCell"),
            std::string::npos);
  EXPECT_EQ(printed(call(app, failed, "org.a11y.atspi.TableCell", "GetRowColumnSpan", nullptr, "(iiii)")),
            "(1, 1, 1, 1)");
  EXPECT_NE(printed(call(app, failed, "org.a11y.atspi.TableCell", "GetColumnHeaderCells", nullptr, "(a(so))"))
                .find("/accessible/91'"),
            std::string::npos);
  // A header cell is not one of the table's cells.
  EXPECT_EQ(printed(call(app, "/org/a11y/atspi/accessible/90", "org.a11y.atspi.Accessible", "GetInterfaces", nullptr, "(as)"))
                .find("TableCell"),
            std::string::npos);
}

TEST_F(AtspiBridgeTest, AValueSetIsReachedOneStepPerUpdate) {
  bridge->start();
  publish();
  auto slider = [](double value) {
    return withNodes({{.id = 40,
                       .role = AtspiRole::slider,
                       .name = "Volume",
                       .actions = {{"increment", ""}, {"decrement", ""}},
                       .value = AccessibleValue{.current = value, .minimum = 0, .maximum = 100, .step = 1}}});
  };
  const std::string path = "/org/a11y/atspi/accessible/40";
  auto set = [&](GVariant* value) {
    return call(app, path, "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue", value));
  };
  auto actions = [&] {
    settle(30ms);
    return std::exchange(requests, {});
  };
  using R = std::vector<Request>;
  const R up{{"action", 40, {}, 0, 0}};
  const R down{{"action", 40, {}, 1, 1}};

  bridge->update(slider(50));
  reply(set(g_variant_new_double(52.5)));
  EXPECT_EQ(actions(), up);
  bridge->update(slider(51));
  EXPECT_EQ(actions(), up);
  bridge->update(slider(52));
  EXPECT_EQ(actions(), up);
  bridge->update(slider(53));  // passed: done
  EXPECT_EQ(actions(), R{});

  // Down, until the user moves it away; beyond the range means its end.
  reply(set(g_variant_new_double(-5)));
  EXPECT_EQ(actions(), down);
  bridge->update(slider(52));
  EXPECT_EQ(actions(), down);
  bridge->update(slider(60));
  EXPECT_EQ(actions(), R{});
  bridge->update(slider(59));
  EXPECT_EQ(actions(), R{});

  // A value that does not move is given up after a few updates.
  reply(set(g_variant_new_double(70)));
  EXPECT_EQ(actions(), up);
  for (int i = 0; i < 4; ++i) {
    auto t = slider(59);
    t.nodes[40].name = "Volume " + std::to_string(i);  // other changes, the value stays
    bridge->update(std::move(t));
  }
  bridge->update(slider(61));
  EXPECT_EQ(actions(), R{});

  EXPECT_TRUE(std::holds_alternative<DbusError>(set(g_variant_new_double(std::nan("")))));
  EXPECT_TRUE(std::holds_alternative<DbusError>(set(g_variant_new_string("70"))));
  EXPECT_EQ(actions(), R{});
}

TEST_F(AtspiBridgeTest, CopyCutAndPasteAskTheApplicationAndNeverTakeAPassword) {
  bridge->start();
  publish();
  bridge->update(signInTree("añb"));
  const std::string entry = "/org/a11y/atspi/accessible/1";
  const std::string password = "/org/a11y/atspi/accessible/3";
  const char* kEditable = "org.a11y.atspi.EditableText";
  reply(call(app, entry, kEditable, "CopyText", g_variant_new("(ii)", 1, 9)));
  EXPECT_EQ(printed(call(app, entry, kEditable, "CutText", g_variant_new("(ii)", 0, 1), "(b)")), "(true,)");
  EXPECT_EQ(printed(call(app, entry, kEditable, "CutText", g_variant_new("(ii)", 2, 2), "(b)")), "(false,)");
  EXPECT_EQ(printed(call(app, entry, kEditable, "PasteText", g_variant_new("(i)", 99), "(b)")), "(true,)");
  reply(call(app, password, kEditable, "CopyText", g_variant_new("(ii)", 0, 6)));
  EXPECT_EQ(printed(call(app, password, kEditable, "CutText", g_variant_new("(ii)", 0, 6), "(b)")), "(false,)");
  EXPECT_EQ(printed(call(app, password, kEditable, "PasteText", g_variant_new("(i)", 0), "(b)")), "(false,)");
  settle(30ms);
  EXPECT_EQ(requests, (std::vector<Request>{{"copy", 1, {}, 1, 3}, {"cut", 1, {}, 0, 1}, {"paste", 1, {}, 3, 3}}));
}

TEST_F(AtspiBridgeTest, ALabelAndTheFieldItNamesPointAtEachOther) {
  bridge->start();
  publish();
  auto tree = withNodes({{.id = 50, .role = AtspiRole::label, .name = "Phone"}});
  tree.nodes[50].relations = {{AtspiRelation::labelFor, {1}}};
  tree.nodes[1].relations = {{AtspiRelation::labelledBy, {50, 77}}};  // 77 is gone
  bridge->update(std::move(tree));
  auto relations = [&](int id) {
    return printed(call(app, "/org/a11y/atspi/accessible/" + std::to_string(id), "org.a11y.atspi.Accessible",
                        "GetRelationSet", nullptr, "(a(ua(so)))"));
  };
  EXPECT_EQ(relations(50), "([(1, [('" + app + "', '/org/a11y/atspi/accessible/1')])],)");
  EXPECT_EQ(relations(1), "([(2, [('" + app + "', '/org/a11y/atspi/accessible/50')])],)");
  EXPECT_EQ(relations(2), "([],)");
}

}  // namespace
}  // namespace tarvik::platform
