#include "engine/embedding/method_channel.hpp"
#include "engine/embedding/engine.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tarvik::engine {
namespace {

struct Fixture {
  platform::EventLoop loop;
  Engine engine{loop, EngineProject{}};
  MethodChannel native{engine.messenger(), "com.tarvik.tarvik/screen_protect"};
  MethodChannel app{engine.appMessenger(), "com.tarvik.tarvik/screen_protect"};
  void settle() {
    for (int i = 0; i < 10; ++i) loop.poll();
  }
};

TEST(MethodChannel, ACallIsAnsweredExactlyOnce) {
  Fixture f;
  std::optional<MethodResult> kept;
  f.native.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    EXPECT_EQ(call.method, "enable");
    EXPECT_EQ(call.arguments, EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(1)}}));
    result.success();
    EXPECT_TRUE(result.answered());
    EXPECT_THROW(result.success(EncodableValue(2)), platform::StateError);
    EXPECT_THROW(result.error("late"), platform::StateError);
    EXPECT_THROW(result.notImplemented(), platform::StateError);
  });
  std::vector<MethodReply> replies;
  f.app.invokeMethod("enable", EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(1)}}),
                     [&](MethodReply r) { replies.push_back(std::move(r)); });
  EXPECT_TRUE(replies.empty()) << "delivery is never inside the call";
  f.settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (MethodReply{MethodSuccess{}}));
}

TEST(MethodChannel, NotImplementedErrorsAndDroppedResults) {
  Fixture f;
  // No handler at all: not implemented; the awaiting form throws MissingPluginException.
  EXPECT_THROW(f.loop.runUntilComplete(f.app.call("enable")), MissingPluginException);

  f.native.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    if (call.method == "enable") {
      result.success(EncodableValue(true));
    } else if (call.method == "fail") {
      result.error("denied", "not allowed", EncodableValue(EncodableList{EncodableValue(7)}));
    } else if (call.method == "drop") {
      // forgets to answer
    } else {
      result.notImplemented();
    }
  });
  EXPECT_EQ(f.loop.runUntilComplete(f.app.call("enable")), EncodableValue(true));
  EXPECT_THROW(f.loop.runUntilComplete(f.app.call("other")), MissingPluginException);
  try {
    f.loop.runUntilComplete(f.app.call("fail"));
    ADD_FAILURE() << "expected an error";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.error(), (MethodError{"denied", "not allowed", EncodableValue(EncodableList{EncodableValue(7)})}));
  }
  try {
    f.loop.runUntilComplete(f.app.call("drop"));
    ADD_FAILURE() << "expected an error";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.error().code, "no-reply");
  }

  // Garbage on the channel reaches no handler and is answered with an error.
  std::vector<std::uint8_t> answer{0xff};
  f.engine.appMessenger().send("com.tarvik.tarvik/screen_protect", {42, 1}, [&](std::vector<std::uint8_t> r) { answer = r; });
  f.settle();
  auto envelope = StandardMethodCodec::decodeEnvelope(answer);
  ASSERT_TRUE(std::holds_alternative<MethodError>(envelope));
  EXPECT_EQ(std::get<MethodError>(envelope).code, "bad-call");

  // A reply that cannot be decoded reaches the caller as an error, not a crash.
  f.engine.messenger().setMessageHandler("raw", [](std::vector<std::uint8_t>, BinaryReply reply) { reply({9, 9}); });
  MethodChannel raw(f.engine.appMessenger(), "raw");
  std::optional<MethodReply> got;
  raw.invokeMethod("x", {}, [&](MethodReply r) { got = std::move(r); });
  f.settle();
  ASSERT_TRUE(got && std::holds_alternative<MethodError>(*got));
  EXPECT_EQ(std::get<MethodError>(*got).code, "bad-reply");
  EXPECT_THROW(f.loop.runUntilComplete(raw.call("x")), platform::FormatError);
}

TEST(MethodChannel, AChannelRemovesItsHandlerWhenDestroyed) {
  Fixture f;
  {
    MethodChannel temp(f.engine.messenger(), "temp");
    temp.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
  }
  MethodChannel caller(f.engine.appMessenger(), "temp");
  EXPECT_THROW(f.loop.runUntilComplete(caller.call("x")), MissingPluginException);
}

struct Probe final : Plugin {
  Probe(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Probe() override { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(Engine, RegistrarsOwnPluginsAndTheEngineStartsTheApplication) {
  platform::EventLoop loop;
  std::vector<std::string> destroyed;
  bool started = false;
  {
    Engine engine(loop, EngineProject{.entrypointArguments = {"/work/app"},
                                      .entryPoint = [&](Engine& e) { started = e.project().entrypointArguments.size() == 1; }});
    PluginRegistrar& a = engine.registrarForPlugin("PellantPluginCApi");
    EXPECT_EQ(&PluginRegistrar::fromHandle(a.handle()), &a);
    EXPECT_EQ(&engine.registrarForPlugin("PellantPluginCApi"), &a);
    EXPECT_EQ(a.view(), nullptr);
    a.addPlugin(std::make_unique<Probe>(destroyed, "pellant"));
    engine.registrarForPlugin("FerrowPluginCApi").addPlugin(std::make_unique<Probe>(destroyed, "ferrow"));
    EXPECT_TRUE(engine.run());
    EXPECT_TRUE(started);
    EXPECT_THROW(engine.run(), platform::StateError);
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"ferrow", "pellant"}));

  Engine missing(loop, EngineProject{.applicationModulePath = "/nonexistent/app.so"});
  EXPECT_FALSE(missing.run());
}

}  // namespace
}  // namespace tarvik::engine
