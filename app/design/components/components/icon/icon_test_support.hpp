#pragma once

// Test helpers of the icon tests: a private cache folder with counted file and network
// access, and devcloud on a free port.

#include "app/design/components/components/icon/icon_resolver.hpp"
#include "devcloud/devcloud_server.hpp"
#include "platform/async/event_loop.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tarvik::kit {

/// The set the built-in glyphs were generated from.
inline std::filesystem::path pinnedLucideSet() { return TARVIK_LUCIDE_SET; }

/// A cache folder of its own (removed at the end) and counters of the accesses a
/// resolver makes through the hooks of `access`.
class IconAccessCounter {
 public:
  IconAccessCounter() {
    static std::atomic<int> serial{0};
    root_ = std::filesystem::temp_directory_path() /
            ("kit-icons-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  }
  ~IconAccessCounter() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  IconAccessCounter(const IconAccessCounter&) = delete;
  IconAccessCounter& operator=(const IconAccessCounter&) = delete;

  std::filesystem::path cacheDirectory() const { return root_ / "cache" / ".kuvo_icons_cache"; }

  IconSetAccess access(std::string apiBase) {
    IconSetAccess access;
    access.cacheDirectory = cacheDirectory();
    access.apiBase = std::move(apiBase);
    access.onFileAccess = [this](const std::filesystem::path&) { ++files; };
    access.onRequest = [this](const std::string& url) {
      ++requests;
      lastRequest = url;
    };
    return access;
  }

  int files = 0;
  int requests = 0;
  std::string lastRequest;

 private:
  std::filesystem::path root_;
};

/// devcloud on free ports of 127.0.0.1 for the life of the test.
class TestDevCloud {
 public:
  explicit TestDevCloud(platform::EventLoop& loop) : loop_(loop) {
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    server_ = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    server_->start();
  }
  ~TestDevCloud() {
    server_->close();
    loop_.runUntilComplete(server_->drained());
  }

  std::string iconApiBase() const { return server_->apiBase() + "icons/"; }
  int iconRequests(const std::string& prefix) const { return server_->requests("icons/" + prefix + ".json"); }

 private:
  platform::EventLoop& loop_;
  std::unique_ptr<devcloud::DevCloudServer> server_;
};

}  // namespace tarvik::kit
