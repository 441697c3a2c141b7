#include "app/cloud/open_customer_url.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// A folder holding a fake `xdg-open` that writes its arguments, one a line, to
/// "calls" beside it and exits with the number in "status" (0 when missing).
class FakeXdgOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "tarvik-open-url-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    dir_ = folder;
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir_ / "calls").string()
                          << "'; done\nexit $(cat '" << (dir_ / "status").string() << "' 2>/dev/null || echo 0)\n";
    fs::permissions(script, fs::perms::owner_all);
    launcher_ = std::make_unique<ToolchainProcessLauncher>(
        loop_.executor(),
        ToolchainProcessLauncher::Options{.parentEnvironment = EnvironmentMap{{"PATH", dir_.string() + ":/usr/bin:/bin"}}});
  }
  void TearDown() override {
    launcher_.reset();
    fs::remove_all(dir_);
  }

  bool open(const std::string& uri) { return loop_.runUntilComplete(openCustomerUrl(*launcher_, uri)); }
  std::string calls() const {
    std::ifstream in(dir_ / "calls");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void exitWith(int status) const { std::ofstream(dir_ / "status") << status; }

  platform::EventLoop loop_;
  fs::path dir_;
  std::unique_ptr<ToolchainProcessLauncher> launcher_;
};

TEST_F(FakeXdgOpen, OpensAllowedAddressesAsOneArgument) {
  for (const char* uri : {"https://github.com/login/oauth?x=1&y=2", "mailto:", "http://127.0.0.1:41873/login",
                          "http://localhost:8080/", "http://[::1]:9/a"}) {
    EXPECT_TRUE(open(uri)) << uri;
  }
  EXPECT_EQ(calls(),
            "https://github.com/login/oauth?x=1&y=2\nmailto:\nhttp://127.0.0.1:41873/login\nhttp://localhost:8080/\n"
            "http://[::1]:9/a\n");
}

TEST_F(FakeXdgOpen, RefusesOtherAddressesWithoutStartingTheOpener) {
  for (const char* uri : {"file:///etc/passwd", "http://example.com/", "http://127.0.0.1@example.com/", "javascript:x",
                          "--help", "https://", "https://a.test/ b", "https://a.test/\n--x", "mailto://host", "", "tarvik://desktop/auth/email",
                          "smb://host/share"}) {
    EXPECT_FALSE(open(uri)) << uri;
  }
  EXPECT_EQ(calls(), "");
}

TEST_F(FakeXdgOpen, AnOpenerThatFailsAnswersFalse) {
  exitWith(4);
  EXPECT_FALSE(open("https://github.com/"));
  EXPECT_EQ(calls(), "https://github.com/\n");
}

TEST_F(FakeXdgOpen, AnOpenerThatCannotStartReachesTheCaller) {
  launcher_ = std::make_unique<ToolchainProcessLauncher>(
      loop_.executor(), ToolchainProcessLauncher::Options{.parentEnvironment = EnvironmentMap{{"PATH", dir_.string() + "/none"}}});
  EXPECT_ANY_THROW(open("https://github.com/"));
}

}  // namespace
}  // namespace tarvik
