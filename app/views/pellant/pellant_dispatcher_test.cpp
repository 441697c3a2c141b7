#include "app/views/pellant/pellant_dispatcher.hpp"

#include "app/views/pellant/drop_target.hpp"

#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::pellant {
namespace pellant_dispatcher_test {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::WidgetRef;

/// A window of 400 × 400 with an outer target over all of it and an inner one over its
/// top-left 200 × 200; each writes what it hears into the log.
struct Fixture {
  engine::WidgetTester t{{400, 400}};
  engine::MessengerPair pair{t.loop()};
  engine::MethodChannel plugin{pair.platformSide(), PellantDispatcher::kChannel};
  std::vector<std::string> log;
  std::vector<engine::MethodCall> toPlugin;
  std::vector<engine::MethodReply> replies;

  Fixture() {
    PellantDispatcher::instance().attach(pair.appSide());
    plugin.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      toPlugin.push_back(call);
      if (call.method == "readContentUri") {
        result.success(std::vector<std::uint8_t>{1, 2, 3});
      } else {
        result.notImplemented();
      }
    });
  }
  ~Fixture() {
    t.pumpWidget(engine::SizedBox::shrink());
    PellantDispatcher::instance().detach();
  }

  DropTarget::Props target(const std::string& name, std::set<DropItemKind> kinds) {
    return {.onDragEntered = [this, name](const DropHoverDetails& d) { log.push_back(name + " enter " + point(d.localPosition)); },
            .onDragUpdated = [this, name](const DropHoverDetails& d) { log.push_back(name + " update " + point(d.localPosition)); },
            .onDragExited = [this, name](const DropHoverDetails&) { log.push_back(name + " exit"); },
            .onDragDropped =
                [this, name](const DropCompleteDetails& d) {
                  std::string names;
                  for (const auto& f : d.files) names += " " + f->name();
                  log.push_back(name + " drop" + names);
                },
            .acceptedKinds = std::move(kinds)};
  }
  static std::string point(engine::Offset o) {
    return std::to_string(static_cast<int>(o.dx)) + "," + std::to_string(static_cast<int>(o.dy));
  }

  void show(std::set<DropItemKind> outer, std::set<DropItemKind> inner, bool innerShown = true, bool innerEnabled = true) {
    DropTarget::Props o = target("outer", std::move(outer));
    DropTarget::Props i = target("inner", std::move(inner));
    WidgetRef innerView = engine::SizedBox({.width = 200, .height = 200});
    if (innerShown) {
      i.child = innerView;
      innerView = engine::TickerMode({.enabled = innerEnabled, .child = DropTarget(std::move(i))});
    }
    o.child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = innerView});
    t.pumpWidget(DropTarget(std::move(o)));
  }

  void send(const std::string& method, EncodableValue arguments) {
    plugin.invokeMethod(method, arguments, [this](engine::MethodReply r) { replies.push_back(std::move(r)); });
    settle();
  }
  void settle() {
    for (int n = 0; n < 10; ++n) t.loop().poll();
  }
  static EncodableValue at(double x, double y, EncodableMap extra = {}) {
    extra[EncodableValue("x")] = x;
    extra[EncodableValue("y")] = y;
    return EncodableValue(std::move(extra));
  }
  static EncodableMap files(const std::vector<std::string>& paths) {
    EncodableList items;
    for (const auto& p : paths) items.push_back(EncodableMap{{"path", p}, {"isDirectory", false}});
    return {{"items", items}};
  }
};

const std::set<DropItemKind> kFiles{DropItemKind::file};

TEST(PellantDispatcher, OnlyTheInnermostTargetThatTakesTheItemsHearsTheDrag) {
  Fixture f;
  f.show(kFiles, kFiles);
  const EncodableMap offer{{"offer", EncodableMap{{"items", EncodableList{EncodableMap{{"name", "a.txt"}}}}}}};
  f.send("onDragEntered", Fixture::at(50, 60, offer));
  f.send("updated", Fixture::at(70, 80));
  f.send("onDragDropped", Fixture::at(70, 80, Fixture::files({"/x/a.txt"})));
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner enter 50,60", "inner update 70,80", "inner exit", "inner drop a.txt"}));

  // An inner target that takes only text leaves files to the one around it.
  f.log.clear();
  f.show(kFiles, {DropItemKind::string});
  f.send("entered", Fixture::at(50, 60, offer));
  f.send("performOperation", EncodableValue(EncodableList{"/x/b.txt"}));  // a plain list; the last position holds
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer enter 50,60", "outer exit", "outer drop b.txt"}));
}

TEST(PellantDispatcher, MovingBetweenTargetsExitsTheFirstBeforeEnteringTheSecond) {
  Fixture f;
  f.show(kFiles, kFiles);
  f.send("onDragEntered", Fixture::at(10, 10, {{"items", EncodableList{EncodableMap{}}}}));
  f.send("onDragUpdated", Fixture::at(300, 300));
  f.send("onDragExited", EncodableValue());
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner enter 10,10", "inner exit", "outer enter 300,300", "outer exit"}));
}

TEST(PellantDispatcher, WhatIsDraggedDecidesWhichTargetMatches) {
  struct Case {
    const char* name;
    EncodableMap enter;  // the offer of the enter
    std::set<DropItemKind> inner;
    const char* heard;  // the first line logged
  };
  const std::set<DropItemKind> folders{DropItemKind::directory};
  const Case cases[] = {
      // Without an offer a file of unknown kind is announced: it may be a folder yet.
      {"no offer", {}, folders, "inner enter 5,5"},
      {"complete file offer", {{"items", EncodableList{EncodableMap{}}}}, folders, "outer enter 5,5"},
      {"incomplete file offer", {{"offer", EncodableMap{{"items", EncodableList{EncodableMap{}}}, {"isComplete", false}}}}, folders, "inner enter 5,5"},
      {"empty complete offer", {{"items", EncodableList{}}}, kFiles, ""},
      {"empty incomplete offer", {{"offer", EncodableMap{{"isComplete", false}}}}, kFiles, "inner enter 5,5"},
      {"nothing accepted", {}, {}, "outer enter 5,5"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.show(kFiles, c.inner);
    f.send("onDragEntered", Fixture::at(5, 5, c.enter));
    EXPECT_EQ(f.log.empty() ? "" : f.log.front(), std::string(c.heard)) << c.name;
  }
}

TEST(PellantDispatcher, AFolderDroppedOnAFilesOnlyTargetIsNotDeliveredButHoveredTargetsExit) {
  Fixture f;
  f.show(kFiles, kFiles);
  f.send("onDragEntered", Fixture::at(5, 5));
  f.send("onDragDropped", Fixture::at(5, 5, {{"items", EncodableList{EncodableMap{{"path", "/d"}, {"isDirectory", true}}}}}));
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner enter 5,5", "inner exit"}));
}

TEST(PellantDispatcher, AnAcceptanceCheckThatRefusesOrFailsPassesTheDragOn) {
  Fixture f;
  DropTarget::Props inner = f.target("inner", kFiles);
  inner.onWillAccept = [](const DropDetails& d) -> bool {
    if (d.localPosition.dx > 100) throw std::runtime_error("broken check");
    return d.localPosition.dx > 50;
  };
  inner.child = engine::SizedBox({.width = 200, .height = 200});
  DropTarget::Props outer = f.target("outer", kFiles);
  outer.child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = DropTarget(std::move(inner))});
  f.t.pumpWidget(DropTarget(std::move(outer)));
  f.send("onDragEntered", Fixture::at(20, 5));
  f.send("onDragUpdated", Fixture::at(70, 5));
  f.send("onDragUpdated", Fixture::at(150, 5));
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer enter 20,5", "outer exit", "inner enter 70,5", "inner exit",
                                             "outer enter 150,5"}));
}

TEST(PellantDispatcher, AHiddenTargetExitsAfterTheFrameAndADisposedOneSilently) {
  Fixture f;
  f.show(kFiles, kFiles);
  f.send("onDragEntered", Fixture::at(5, 5));
  f.show(kFiles, kFiles, true, false);  // animations switched off under it
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner enter 5,5", "inner exit"}));

  f.log.clear();
  f.show(kFiles, kFiles);
  f.send("onDragUpdated", Fixture::at(6, 6));
  ASSERT_EQ(f.log, (std::vector<std::string>{"inner enter 6,6"}));
  f.show(kFiles, kFiles, false);
  f.send("onDragExited", Fixture::at(6, 6));
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner enter 6,6"}));
}

TEST(PellantDispatcher, ADropWithASessionReleasesItEvenWhenTheDeliveryFails) {
  Fixture f;
  DropTarget::Props p = f.target("t", kFiles);
  p.onDragDropped = [](const DropCompleteDetails&) { throw std::runtime_error("target broke"); };
  f.t.pumpWidget(DropTarget(std::move(p)));
  EncodableMap withSession = Fixture::files({"/x/a.txt"});
  withSession[EncodableValue("sessionId")] = "s-9";
  f.send("onDragDropped", Fixture::at(5, 5, withSession));
  EncodableMap emptySession = Fixture::files({"/x/a.txt"});
  emptySession[EncodableValue("sessionId")] = "";
  f.send("onDragDropped", Fixture::at(5, 5, emptySession));

  ASSERT_EQ(f.toPlugin.size(), 1u);
  EXPECT_EQ(f.toPlugin[0].method, "releaseDropSession");
  EXPECT_EQ(f.toPlugin[0].arguments, EncodableValue(EncodableMap{{"sessionId", "s-9"}}));
  // The target's failure stays here; the plug-in hears success, and "not implemented" for
  // the release is no failure.
  EXPECT_EQ(f.replies, (std::vector<engine::MethodReply>{engine::MethodSuccess{}, engine::MethodSuccess{}}));
}

TEST(PellantDispatcher, UnknownMethodsAreNotImplementedAndBadMembersFailTheCall) {
  Fixture f;
  f.show(kFiles, kFiles);
  f.send("onDragHovered", Fixture::at(5, 5));
  f.send("onDragEntered", Fixture::at(5, 5, {{"offer", EncodableMap{{"items", EncodableList{EncodableMap{{"name", 4}}}}}}}));
  ASSERT_EQ(f.replies.size(), 2u);
  EXPECT_EQ(f.replies[0], engine::MethodReply(engine::MethodNotImplemented{}));
  EXPECT_TRUE(std::holds_alternative<engine::MethodError>(f.replies[1]));
  EXPECT_TRUE(f.log.empty());
}

TEST(PellantDispatcher, ContentUriItemsAreReadThroughThePlugin) {
  Fixture f;
  const auto event = dropEventOf(EncodableValue(EncodableList{"content://media/external/5"}));
  ASSERT_EQ(event.items.size(), 1u);
  const PellantItem& item = *event.items[0];
  EXPECT_EQ(item.localPath(), std::nullopt);
  EXPECT_EQ(f.t.loop().runUntilComplete(item.readAsBytes()), (Bytes{1, 2, 3}));
  ASSERT_EQ(f.toPlugin.size(), 1u);
  EXPECT_EQ(f.toPlugin[0].arguments, EncodableValue(EncodableMap{{"uri", "content://media/external/5"}}));

  const DropStringItem text("한글");
  EXPECT_EQ(f.t.loop().runUntilComplete(text.readAsBytes()), (Bytes{0xED, 0x95, 0x9C, 0xEA, 0xB8, 0x80}));
  // A local file that is not there fails the read as the file system does.
  EXPECT_ANY_THROW(f.t.loop().runUntilComplete(PellantItem::fileSystem("/nowhere/x.bin")->readAsBytes()));
}

TEST(PellantDispatcher, PickedPathReadsEachDialogsAnswer) {
  const struct {
    EncodableValue answer;
    std::optional<std::filesystem::path> path;
  } cases[] = {
      {EncodableValue(std::string("/home/me/a.txt")), std::filesystem::path("/home/me/a.txt")},
      {EncodableValue(EncodableMap{{"path", "/home/me/로그.json"}, {"activeFilterIndex", 0}}),
       std::filesystem::path("/home/me/로그.json")},
      {EncodableValue(EncodableMap{{"activeFilterIndex", 0}}), std::nullopt},
      {EncodableValue(EncodableMap{{"path", 3}}), std::nullopt},
      {EncodableValue(std::string()), std::nullopt},
      {EncodableValue(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pickedPath(c.answer), c.path);
}

}  // namespace pellant_dispatcher_test
}  // namespace tarvik::pellant
