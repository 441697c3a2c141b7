#include "pellant_plugin/pellant_plugin.hpp"
#include "pellant_plugin/pellant_plugin_c_api.hpp"

#include "engine/embedding/engine.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace pellant {
namespace {

using namespace tarvik;
using engine::DropEvent;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodReply;

/// A view whose drags the test makes.
class FakeView final : public engine::PluginView {
 public:
  std::uint64_t nativeWindowId() const override { return 0; }
  double devicePixelRatio() const override { return 1.5; }
  platform::Subscription addRawEventHook(std::function<bool(const SDL_Event&)>) override { return {}; }
  platform::Subscription addDragListener(std::function<void(const DropEvent&)> listener) override {
    return drags.listen(std::move(listener));
  }
  platform::Broadcast<DropEvent> drags;
};

struct Fixture {
  platform::EventLoop loop;
  engine::Engine engine{loop, engine::EngineProject{}};
  FakeView view;
  std::optional<engine::PluginRegistrar> registrar{std::in_place, "PellantPluginCApi", engine.messenger(), &view,
                                                   loop};
  engine::MethodChannel app{engine.appMessenger(), "com.ostravane.pellant"};
  std::vector<MethodCall> heard;
  Fixture() {
    app.setMethodCallHandler([this](const MethodCall& call, engine::MethodResult result) {
      heard.push_back(call);
      result.success();
    });
    PellantPluginCApiRegisterWithRegistrar(registrar->handle());
  }
  void settle() {
    for (int i = 0; i < 10; ++i) loop.poll();
  }
  std::vector<MethodReply> ask(const std::string& method) {
    std::vector<MethodReply> replies;
    app.invokeMethod(method, {}, [&](MethodReply r) { replies.push_back(std::move(r)); });
    settle();
    return replies;
  }
};

TEST(PellantPlugin, RegisteredItReportsTheViewsDragsOnItsChannel) {
  Fixture f;
  const engine::DropOffer files{.files = true};
  f.view.drags.emit({DropEvent::Kind::enter, {20, 30}, {}, files});
  f.view.drags.emit({DropEvent::Kind::over, {200, 100}, {}, files});
  f.view.drags.emit({DropEvent::Kind::drop, {200, 100}, {{engine::DropItem::Kind::directory, "/d"}}});
  f.settle();
  ASSERT_EQ(f.heard.size(), 3u);
  EXPECT_EQ(f.heard[0].method, "onDragEntered");
  EXPECT_EQ(f.heard[0].arguments, dragMap({20, 30}, files));
  EXPECT_EQ(f.heard[1].method, "onDragUpdated");
  EXPECT_EQ(f.heard[2].method, "onDragDropped");
  EXPECT_EQ(f.heard[2].arguments, dropMap({200, 100}, {{engine::DropItem::Kind::directory, "/d"}}).value());

  // The channel's calls: the dialogs answer theirs, anything else is not implemented.
  EXPECT_EQ(f.ask("beginScopedAccess"), (std::vector<MethodReply>{engine::MethodSuccess{EncodableValue(false)}}));
  EXPECT_EQ(f.ask("release"), (std::vector<MethodReply>{engine::MethodNotImplemented{}}));

  // Gone with its registrar: no more drags, no handler left on the channel.
  f.registrar.reset();
  f.view.drags.emit({DropEvent::Kind::enter, {1, 1}, {}, files});
  f.settle();
  EXPECT_EQ(f.heard.size(), 3u);
  EXPECT_EQ(f.ask("pickFile"), (std::vector<MethodReply>{engine::MethodNotImplemented{}}));
}

TEST(PellantPlugin, ForwardsOnlyTheDialogMethodsToTheDialogs) {
  platform::EventLoop loop;
  engine::Engine engine{loop, engine::EngineProject{}};
  auto channel = std::make_shared<engine::MethodChannel>(engine.messenger(), "com.ostravane.pellant");
  PellantPlugin plugin(nullptr, channel);
  std::vector<std::string> forwarded;
  plugin.setDialogHandler([&](const MethodCall& call, engine::MethodResult result) {
    forwarded.push_back(call.method);
    result.success(EncodableValue(true));
  });
  channel->setMethodCallHandler(
      [&](const MethodCall& call, engine::MethodResult result) { plugin.handleMethodCall(call, std::move(result)); });
  engine::MethodChannel app{engine.appMessenger(), "com.ostravane.pellant"};
  std::vector<MethodReply> replies;
  for (const char* method : {"pickFile", "pickFiles", "pickDirectory", "pickDirectories", "pickSaveLocation",
                             "beginScopedAccess", "endScopedAccess", "pickfile", "onDragEntered"}) {
    app.invokeMethod(method, {}, [&](MethodReply r) { replies.push_back(std::move(r)); });
  }
  for (int i = 0; i < 10; ++i) loop.poll();
  EXPECT_EQ(forwarded, (std::vector<std::string>{"pickFile", "pickFiles", "pickDirectory", "pickDirectories",
                                                 "pickSaveLocation", "beginScopedAccess", "endScopedAccess"}));
  ASSERT_EQ(replies.size(), 9u);
  EXPECT_EQ(replies[7], MethodReply(engine::MethodNotImplemented{})) << "names compare exactly";
  EXPECT_EQ(replies[8], MethodReply(engine::MethodNotImplemented{}));
}

}  // namespace
}  // namespace pellant
