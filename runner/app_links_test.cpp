#include "runner/app_link_stream.hpp"
#include "runner/app_links_plugin.hpp"
#include "runner/link_handover.hpp"
#include "runner/plugin_table.hpp"

#include "engine/embedding/engine.hpp"
#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace tarvik::runner {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  platform::EventLoop loop;
  fs::path dir;
  fs::path folder;
  engine::Engine engine{loop, engine::EngineProject{}};

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "tarvik-links.XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    folder = dir / "tarvik";
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  /// Hands `link` over from another thread, as a second launch does.
  HandoverResult handOver(const std::string& link) {
    std::atomic<bool> done = false;
    HandoverResult result{};
    std::thread t([&] {
      result = handOverLink(folder, link);
      boost::asio::post(loop.context(), [&] { done = true; });
    });
    while (!done) loop.context().run_one();
    t.join();
    settle();
    return result;
  }
  void settle() {
    for (int i = 0; i < 20; ++i) loop.poll();
  }
  std::vector<std::string> drain(AppLinkStream& stream) {
    settle();
    std::vector<std::string> out;
    while (stream.links().pending() > 0) out.push_back(*loop.runUntilComplete(stream.links().next()));
    return out;
  }
};

TEST(AppLinks, TheLaunchLinkComesFirstThenTheLinksOfLaterLaunches) {
  Fixture f;
  registerPlugins(f.engine, pluginTable(f.loop, {.launchLink = "tarvik://first", .handoverFolder = f.folder}));
  AppLinkStream stream(f.engine.appMessenger());
  EXPECT_EQ(f.handOver("tarvik://desktop/auth/email#token=a&state=b"), HandoverResult::handedOver);
  EXPECT_EQ(f.drain(stream), (std::vector<std::string>{"tarvik://first", "tarvik://desktop/auth/email#token=a&state=b"}));
  EXPECT_EQ(f.handOver("tarvik://later"), HandoverResult::handedOver);
  EXPECT_EQ(f.drain(stream), std::vector<std::string>{"tarvik://later"});
}

TEST(AppLinks, LinksArrivingBeforeTheApplicationListensAreKept) {
  Fixture f;
  AppLinksPlugin::registerWithRegistrar(f.loop, f.engine.registrarForPlugin(AppLinksPlugin::kRegistrationName),
                                        std::nullopt, f.folder);
  EXPECT_EQ(f.handOver("tarvik://one"), HandoverResult::handedOver);
  EXPECT_EQ(f.handOver("tarvik://two"), HandoverResult::handedOver);
  AppLinkStream stream(f.engine.appMessenger());
  EXPECT_EQ(f.drain(stream), (std::vector<std::string>{"tarvik://one", "tarvik://two"}));
}

}  // namespace
}  // namespace tarvik::runner
