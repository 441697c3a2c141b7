#include "engine/window/semantics_publisher.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/stack.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/atspi/atspi_bridge.hpp"
#include "platform/atspi/atspi_test_support.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/dbus_test_support.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;

using platform::AccessibleNode;
using platform::AtspiRole;
using platform::AtspiState;

WidgetRef sized(double height, WidgetRef child) { return SizedBox({.width = 200, .height = height, .child = std::move(child)}); }

const AccessibleNode* named(const platform::AccessibleTree& tree, const std::string& name) {
  for (const auto& [id, n] : tree.nodes)
    if (n.name == name) return &n;
  return nullptr;
}

/// The text field named `name`.
const AccessibleNode* field(const platform::AccessibleTree& tree, const std::string& name) {
  for (const auto& [id, n] : tree.nodes)
    if (n.name == name && n.text) return &n;
  return nullptr;
}

/// A label above a field, as forms lay them out: the field is named by it.
WidgetRef labelled(std::string label, WidgetRef editable) {
  return Column({.mainAxisSize = MainAxisSize::min,
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Text(std::move(label)), sized(30, std::move(editable))}});
}

struct Fixture {
  TextEditingController email{"añb"};
  TextEditingController password{"secret"};
  TextEditingController fixed{"read only"};
  TextEditingController phone{""};
  std::vector<std::string> changes;
  int taps = 0;
  WidgetTester t;

  Fixture() {
    t.pumpWidget(Align(
        {.alignment = Alignment::topLeft(),
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {
                              labelled("E-mail", EditableText({.controller = &email,
                                                               .onChanged = [this](const std::string& s) {
                                                                 changes.push_back(s);
                                                               }})),
                              labelled("Password", EditableText({.controller = &password, .obscureText = true})),
                              labelled("Notes", EditableText({.controller = &fixed, .readOnly = true})),
                              // A placeholder drawn over the field describes it; the label names it.
                              labelled("Phone", Stack({.children = {Text("010-0000-0000"),
                                                                    EditableText({.controller = &phone})}})),
                              sized(40, Semantics({.properties = {.role = SemanticsRole::button, .label = std::string("Continue")},
                                                   .actions = {{SemanticsAction::tap, [this] { ++taps; }}},
                                                   .child = SizedBox({})})),
                              sized(20, Semantics({.properties = {.role = SemanticsRole::columnHeader, .label = std::string("Name")},
                                                   .container = true,
                                                   .child = SizedBox({})})),
                              sized(20, Semantics({.properties = {.label = std::string("Scroll"),
                                                                  .value = std::string("42%"),
                                                                  .slider = true},
                                                   .actions = {{SemanticsAction::increase, [] {}},
                                                               {SemanticsAction::decrease, [] {}}},
                                                   .child = SizedBox({})})),
                              // A clickable around a segment of a switch.
                              sized(20, Semantics({.actions = {{SemanticsAction::tap, [this] { ++taps; }}},
                                                   .child = Semantics({.properties = {.label = std::string("Code"),
                                                                                      .checked = false},
                                                                       .child = SizedBox({})})})),
                          }})}));
    t.pump();
  }

  platform::AccessibleTree tree(PublishedActions* actions = nullptr) {
    return accessibleTree(t.binding().semanticsOwner().tree(),
                          {.title = "Sign in", .origin = {100, 50}, .scale = 2, .size = {800, 600}, .focused = true}, actions);
  }
};

TEST(SemanticsPublisher, TheTreeShowsEachNodesRoleNameStatesAndPlaceOnTheScreen) {
  Fixture f;
  PublishedActions actions;
  const auto tree = f.tree(&actions);
  const AccessibleNode& frame = tree.nodes.at(tree.root);
  EXPECT_EQ(frame.role, AtspiRole::frame);
  EXPECT_EQ(frame.name, "Sign in");
  EXPECT_EQ(frame.bounds, (platform::AccessibleRect{100, 50, 1600, 1200}));
  EXPECT_TRUE(frame.has(AtspiState::active));

  const AccessibleNode* email = field(tree, "E-mail");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->role, AtspiRole::entry);
  EXPECT_EQ(named(tree, "E-mail")->role, AtspiRole::label);
  // Logical pixels times the scale, from the window's corner.
  EXPECT_EQ(email->bounds.x, 100);
  EXPECT_GT(email->bounds.y, 50);
  EXPECT_EQ(email->bounds.width, 400);
  EXPECT_NEAR(email->bounds.height, 60, 1);
  ASSERT_TRUE(email->text);
  EXPECT_EQ(email->text->text, "añb");
  EXPECT_TRUE(email->text->editable);
  for (AtspiState s : {AtspiState::editable, AtspiState::focusable, AtspiState::enabled, AtspiState::showing})
    EXPECT_TRUE(email->has(s)) << int(s);

  const AccessibleNode* password = field(tree, "Password");
  ASSERT_NE(password, nullptr);
  ASSERT_TRUE(password->text);
  EXPECT_EQ(password->text->text, "") << "a hidden text is never published";
  ASSERT_EQ(password->role, AtspiRole::passwordText);
  const AccessibleNode* notes = field(tree, "Notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->has(AtspiState::readOnly));
  EXPECT_FALSE(notes->has(AtspiState::editable));
  EXPECT_FALSE(notes->text->editable);

  const AccessibleNode* button = named(tree, "Continue");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role, AtspiRole::pushButton);
  EXPECT_EQ(button->actions, (std::vector<platform::AccessibleAction>{{"click", ""}}));
  EXPECT_EQ(actions.at(button->id), (std::vector<SemanticsActionTarget>{{button->id, SemanticsAction::tap}}));
  EXPECT_EQ(named(tree, "Name")->role, AtspiRole::columnHeader);

  const AccessibleNode* scroll = named(tree, "Scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->role, AtspiRole::slider);
  ASSERT_TRUE(scroll->value);
  EXPECT_EQ(scroll->value->current, 42);
  EXPECT_EQ(scroll->value->text, "42%");
  EXPECT_EQ(scroll->actions, (std::vector<platform::AccessibleAction>{{"increment", ""}, {"decrement", ""}}));

  // Children in order under the frame, as laid out.
  std::vector<std::string> names;
  for (int c : frame.children) names.push_back(tree.nodes.at(c).name);
  EXPECT_EQ(names, (std::vector<std::string>{"E-mail", "E-mail", "Password", "Password", "Notes", "Notes", "Phone",
                                              "010-0000-0000", "Phone", "Continue", "Name", "Scroll", ""}));
  // The segment inside a nameless clickable is pressed through the clickable.
  const AccessibleNode* segment = named(tree, "Code");
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->role, AtspiRole::checkBox);
  EXPECT_EQ(segment->actions, (std::vector<platform::AccessibleAction>{{"click", ""}}));
  const int clickable = tree.nodes.at(tree.root).children.back();
  EXPECT_EQ(actions.at(segment->id), (std::vector<SemanticsActionTarget>{{clickable, SemanticsAction::tap}}));
  EXPECT_EQ(field(tree, "Phone")->description, "010-0000-0000");
}

TEST(SemanticsPublisher, TreeItemsFieldsAndSwitchesSayWhatTheyAreAndHiddenPagesAreLeftOut) {
  WidgetTester t;
  TextEditingController notes{"one\ntwo"};
  const auto item = [](std::string label, int level, std::optional<bool> expanded) {
    return sized(20, Semantics({.properties = {.role = SemanticsRole::treeItem,
                                               .label = std::move(label),
                                               .expanded = expanded,
                                               .focusable = true,
                                               .level = level},
                                .child = SizedBox({})}));
  };
  const auto page = [&](int shown) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.mainAxisSize = MainAxisSize::min,
                                   .crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {
                                       Semantics({.properties = {.role = SemanticsRole::tree},
                                                  .container = true,
                                                  .child = Column({.mainAxisSize = MainAxisSize::min,
                                                                   .children = {item("lib", 1, true), item("main.dart", 2, {}),
                                                                                item("src", 2, false), item("README.md", 1, {})}})}),
                                       sized(60, EditableText({.controller = &notes, .maxLines = 0})),
                                       sized(20, IndexedStack({.index = shown,
                                                               .children = {Text("Chat page"), Text("Code page")}})),
                                       // A view switch's segment, said by the clickable around it.
                                       sized(20, Semantics({.actions = {{SemanticsAction::tap, [] {}}},
                                                            .child = Semantics({.properties = {.label = std::string("Code"),
                                                                                               .checked = true,
                                                                                               .inMutuallyExclusiveGroup = true},
                                                                                .mergeOnly = true,
                                                                                .child = SizedBox({})})})),
                                   }})});
  };
  t.pumpWidget(page(0));
  t.pump();
  const WindowPlacement placement{.title = "Tree", .size = {800, 600}};
  auto tree = accessibleTree(t.binding().semanticsOwner().tree(), placement);
  const AccessibleNode* lib = named(tree, "lib");
  const AccessibleNode* dart = named(tree, "main.dart");
  const AccessibleNode* readme = named(tree, "README.md");
  ASSERT_TRUE(lib && dart && readme);
  EXPECT_EQ(lib->role, AtspiRole::treeItem);
  EXPECT_EQ(lib->level, 1);
  EXPECT_TRUE(lib->has(AtspiState::expanded));
  EXPECT_TRUE(named(tree, "src")->has(AtspiState::collapsed));
  EXPECT_EQ(dart->level, 2);
  // Each item belongs to the last item a level up, the top ones to the tree.
  using platform::AtspiRelation;
  ASSERT_EQ(dart->relations.size(), 1u);
  EXPECT_EQ(dart->relations[0], (platform::AccessibleRelation{AtspiRelation::nodeChildOf, {lib->id}}));
  ASSERT_EQ(readme->relations.size(), 1u);
  EXPECT_EQ(tree.nodes.at(readme->relations[0].targets.at(0)).role, AtspiRole::tree);
  EXPECT_EQ(lib->relations, readme->relations);

  // A field of many lines is a text of many lines.
  const AccessibleNode* text = nullptr;
  for (const auto& [id, n] : tree.nodes)
    if (n.text) text = &n;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->role, AtspiRole::text);
  EXPECT_TRUE(text->has(AtspiState::multiLine));
  EXPECT_FALSE(text->has(AtspiState::singleLine));

  // One choice of several is a radio button that is pressed itself.
  const AccessibleNode* segment = named(tree, "Code");
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->role, AtspiRole::radioButton);
  EXPECT_TRUE(segment->has(AtspiState::checked));
  EXPECT_EQ(segment->actions.size(), 1u);

  // Only the page an indexed stack shows is there, and it follows the switch.
  EXPECT_NE(named(tree, "Chat page"), nullptr);
  EXPECT_EQ(named(tree, "Code page"), nullptr);
  t.pumpWidget(page(1));
  t.pump();
  tree = accessibleTree(t.binding().semanticsOwner().tree(), placement);
  EXPECT_EQ(named(tree, "Chat page"), nullptr);
  EXPECT_NE(named(tree, "Code page"), nullptr);
}

TEST(SemanticsPublisher, TextFieldsTakeEditsAsTypingDoesAndCountCharacters) {
  Fixture f;
  SemanticsOwner& owner = f.t.binding().semanticsOwner();
  auto tree = f.tree();
  const int email = field(tree, "E-mail")->id;
  // "mé|x": the caret after é, two bytes in.
  ASSERT_TRUE(owner.editText(email, {"méx", {3, 3}}));
  f.t.pump();
  EXPECT_EQ(f.email.text(), "méx");
  EXPECT_EQ(f.email.value().selection.baseOffset, 3);
  EXPECT_EQ(f.changes, std::vector<std::string>{"méx"});
  tree = f.tree();
  EXPECT_EQ(field(tree, "E-mail")->text->selectionStart, 2);
  EXPECT_EQ(field(tree, "E-mail")->text->selectionEnd, 2);

  // A single-line field drops line breaks, as it does for pasted text.
  ASSERT_TRUE(owner.editText(email, {"a\nb", {3, 3}}));
  f.t.pump();
  EXPECT_EQ(f.email.text(), "ab");
  // A read-only field takes no edits.
  EXPECT_FALSE(owner.editText(field(tree, "Notes")->id, {"changed", {0, 0}}));
  EXPECT_EQ(f.fixed.text(), "read only");
}

TEST(SemanticsPublisher, AFieldNamedByTheLabelBeforeItAndThatLabelPointAtEachOther) {
  Fixture f;
  const auto tree = f.tree();
  for (const char* name : {"E-mail", "Phone"}) {
    const AccessibleNode* entry = field(tree, name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_EQ(entry->relations.size(), 1u) << name;
    EXPECT_EQ(entry->relations[0].type, platform::AtspiRelation::labelledBy);
    ASSERT_EQ(entry->relations[0].targets.size(), 1u);
    const AccessibleNode& label = tree.nodes.at(entry->relations[0].targets[0]);
    EXPECT_EQ(label.name, name);
    EXPECT_EQ(label.relations,
              (std::vector<platform::AccessibleRelation>{{platform::AtspiRelation::labelFor, {entry->id}}}));
  }
  // A placeholder names nothing, and a field with a name of its own takes no label.
  EXPECT_TRUE(named(tree, "010-0000-0000")->relations.empty());
  EXPECT_TRUE(named(tree, "Continue")->relations.empty());
}

TEST(SemanticsPublisher, TheGroupHoldingTableCellsIsATable) {
  WidgetTester t;
  auto cell = [](SemanticsRole role, std::string label) {
    return sized(20, Semantics({.properties = {.role = role, .label = std::move(label)}, .container = true,
                                .child = SizedBox({})}));
  };
  t.pumpWidget(Semantics({.properties = {.label = std::string("Builds")},
                          .container = true,
                          .child = Column({.children = {cell(SemanticsRole::columnHeader, "Branch"),
                                                        cell(SemanticsRole::cell, "main")}})}));
  const auto tree = accessibleTree(t.binding().semanticsOwner().tree(), {.size = {800, 600}});
  EXPECT_EQ(named(tree, "Builds")->role, AtspiRole::table);
  EXPECT_EQ(named(tree, "main")->role, AtspiRole::tableCell);
}

// A reader's copy, cut and paste go through the window's clipboard and into the field as
// typing does.
TEST(SemanticsPublisher, AReadersCutAndPasteGoThroughTheClipboard) {
  platform::dbus_testing::PrivateSessionBus bus;
  platform::atspi_testing::AccessibilityService service;
  Fixture f;
  SemanticsPublisher publisher(f.t.binding(), f.t.loop().executor(),
                               [] { return WindowPlacement{.title = "Sign in", .size = {800, 600}}; });
  publisher.start();
  service.setScreenReaderEnabled(true);
  ASSERT_TRUE(f.t.runAsync([&] { return publisher.publishing() && field(publisher.bridge().tree(), "E-mail"); }, 20s));
  auto connected = f.t.loop().runUntilComplete(platform::DbusConnection::connect(f.t.loop().executor(), service.busAddress()));
  auto reader = std::get<std::shared_ptr<platform::DbusConnection>>(std::move(connected));
  const std::string self = publisher.bridge().busName();
  auto edit = [&](const AccessibleNode* node, const char* method, GVariant* parameters, const char* replyType) {
    platform::DbusMethodCall call{self, "/org/a11y/atspi/accessible/" + std::to_string(node->id),
                                  "org.a11y.atspi.EditableText", method, platform::DbusVariant::adopt(parameters),
                                  replyType};
    auto result = f.t.loop().runUntilComplete(reader->call(std::move(call)));
    EXPECT_TRUE(std::holds_alternative<platform::DbusVariant>(result)) << method;
  };
  auto* clipboard = dynamic_cast<MemoryClipboard*>(&f.t.binding().platformDispatcher().clipboard());
  ASSERT_NE(clipboard, nullptr);
  auto republish = [&] {
    f.t.pump(std::chrono::milliseconds(300));
    publisher.frameDrawn();
  };

  // "añb": cut "añ" (three bytes), paste it back after "b", copy "b".
  edit(field(publisher.bridge().tree(), "E-mail"), "CutText", g_variant_new("(ii)", 0, 2), "(b)");
  ASSERT_TRUE(f.t.runAsync([&] { return f.email.text() == "b"; }, 5s)) << f.email.text();
  EXPECT_EQ(clipboard->text(), "añ");
  republish();
  edit(field(publisher.bridge().tree(), "E-mail"), "PasteText", g_variant_new("(i)", 1), "(b)");
  ASSERT_TRUE(f.t.runAsync([&] { return f.email.text() == "bañ"; }, 5s)) << f.email.text();
  EXPECT_EQ(f.email.value().selection.baseOffset, 4);
  republish();
  edit(field(publisher.bridge().tree(), "E-mail"), "CopyText", g_variant_new("(ii)", 0, 1), "()");
  ASSERT_TRUE(f.t.runAsync([&] { return clipboard->text() == "b"; }, 5s)) << clipboard->text().value_or("none");
  EXPECT_EQ(f.email.text(), "bañ");
  EXPECT_EQ(f.changes, (std::vector<std::string>{"b", "bañ"}));

  // A password is never copied, and nothing is pasted into one it cannot see.
  edit(field(publisher.bridge().tree(), "Password"), "CopyText", g_variant_new("(ii)", 0, 6), "()");
  edit(field(publisher.bridge().tree(), "Password"), "PasteText", g_variant_new("(i)", 0), "(b)");
  f.t.runAsync([] { return false; }, 200ms);
  EXPECT_EQ(clipboard->text(), "b");
  EXPECT_EQ(f.password.text(), "secret");
}

TEST(SemanticsPublisher, EachFrameSendsItsOwnChangesAtOnceAndOnlyOnce) {
  using namespace std::chrono_literals;
  platform::dbus_testing::PrivateSessionBus bus;
  platform::atspi_testing::AccessibilityService service;
  WidgetTester t;
  const auto build = [](std::vector<std::string> labels) {
    std::vector<WidgetRef> children;
    for (auto& label : labels)
      children.push_back(Semantics({.key = ValueKey(label.substr(0, 1)),
                                    .properties = {.label = label, .button = true},
                                    .child = SizedBox({.width = 40, .height = 20})}));
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(children)})});
  };
  t.pumpWidget(build({"a1", "b1"}));
  SemanticsPublisher publisher(t.binding(), t.loop().executor(),
                               [] { return WindowPlacement{.title = "Tarvik test", .size = {800, 600}}; });
  publisher.start();
  service.setScreenReaderEnabled(true);
  ASSERT_TRUE(t.runAsync([&] { return publisher.publishing(); }, 10s));
  auto connected = t.loop().runUntilComplete(platform::DbusConnection::connect(t.loop().executor(), service.busAddress()));
  auto reader = std::get<std::shared_ptr<platform::DbusConnection>>(std::move(connected));
  t.loop().runUntilComplete(reader->call(
      {"org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
       platform::DbusVariant::adopt(g_variant_new("(s@ass)", "object:", g_variant_new_strv(nullptr, 0), ""))}));
  ASSERT_TRUE(t.runAsync([&] { return publisher.bridge().wants("object:property-change:accessible-name"); }, 10s));

  std::vector<std::string> heard;
  auto events = reader->subscribe({}, [&](const platform::DbusSignal& s) {
    if (s.interface != "org.a11y.atspi.Event.Object") return;
    const gchar* detail = nullptr;
    gint32 d1 = 0, d2 = 0;
    GVariant* any = nullptr;
    GVariant* props = nullptr;
    g_variant_get(s.parameters.get(), "(&siiv@a{sv})", &detail, &d1, &d2, &any, &props);
    std::string what = s.member + " " + detail;
    if (g_variant_is_of_type(any, G_VARIANT_TYPE_STRING)) what += std::string(" ") + g_variant_get_string(any, nullptr);
    heard.push_back(what);
    g_variant_unref(any);
    g_variant_unref(props);
  });
  const auto frame = [&](std::vector<std::string> labels, std::size_t expected) {
    heard.clear();
    t.pumpWidget(build(std::move(labels)));
    t.pump(16ms);
    publisher.frameDrawn();
    // The clock stands still: what the frame changed goes out now, not some time later.
    t.runAsync([&] { return heard.size() >= expected; }, 5s);
    t.runAsync([] { return false; }, 100ms);
    std::sort(heard.begin(), heard.end());
    return heard;
  };
  // Two nodes renamed in one frame, then a node added in the very next one.
  EXPECT_EQ(frame({"a2", "b2"}, 2), (std::vector<std::string>{"PropertyChange accessible-name a2",
                                                                "PropertyChange accessible-name b2"}));
  EXPECT_EQ(frame({"a2", "b2", "c1"}, 1), std::vector<std::string>{"ChildrenChanged add"});
  EXPECT_EQ(frame({"a2", "b2", "c1"}, 0), std::vector<std::string>{}) << "a frame that changed nothing says nothing";
}

}  // namespace
}  // namespace tarvik::engine
