#include "devcloud/devcloud_releases.hpp"

#include "devcloud/devcloud_server.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tarvik::devcloud {
namespace {

namespace fs = std::filesystem;

TEST(DevCloudReleases, ServesRangesAndNothingOutsideItsFolder) {
  std::string pattern = (fs::temp_directory_path() / "tarvik-devcloud-releases-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  fs::create_directories(base / "releases");
  std::ofstream(base / "releases" / "app.zip") << "0123456789abcdefghij";
  std::ofstream(base / "secret") << "not served";

  platform::EventLoop loop;
  platform::FakeClock clock(loop.context());
  platform::HttpClient client(loop.executor(), clock);
  DevCloudOptions options;
  options.apiPort = 0;
  options.webPort = 0;
  options.releasesDirectory = (base / "releases").string();
  DevCloudServer server(loop.executor(), options);
  server.start();

  struct Case {
    std::string path;
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  for (const auto& c : {Case{"releases/app.zip", "", 200, "", "0123456789abcdefghij"},
                        Case{"releases/app.zip", "bytes=5-", 206, "bytes 5-19/20", "56789abcdefghij"},
                        Case{"releases/app.zip", "bytes=5-9", 206, "bytes 5-9/20", "56789"},
                        Case{"releases/app.zip", "bytes=20-", 416, "bytes */20", ""},
                        Case{"releases/..%2Fsecret", "", 404, "", ""},
                        Case{"releases/%2E%2E", "", 404, "", ""},
                        Case{"releases/missing.zip", "", 404, "", ""}}) {
    SCOPED_TRACE(c.path + " " + c.range);
    platform::HttpRequest request;
    request.method = "GET";
    request.url = server.apiBase() + c.path;
    if (!c.range.empty()) request.headers.push_back({"Range", c.range});
    const auto reply = loop.runUntilComplete(client.send(std::move(request)));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("content-range").value_or(""), c.contentRange);
    EXPECT_EQ(reply.body.view(), c.body);
  }

  server.close();
  loop.runUntilComplete(server.drained());
  fs::remove_all(base);
}

}  // namespace
}  // namespace tarvik::devcloud
