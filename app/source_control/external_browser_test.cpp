#include "app/source_control/external_browser.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

/// Answers every run with `exitCode`, or fails to start.
class FakeOpener final : public ProcessLauncher {
 public:
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    requests.push_back(request);
    if (missing) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
    co_return ProcessRunResult{exitCode, "", ""};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override { throw std::logic_error("unused"); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("unused"); }
  std::vector<ProcessLaunchRequest> requests;
  int exitCode = 0;
  bool missing = false;
};

TEST(OpenInBrowser, OpensHttpsAddressesWithXdgOpenAndNothingElse) {
  platform::EventLoop loop;
  FakeOpener launcher;
  loop.runUntilComplete(openInBrowser(launcher, "https://github.com/owner/repo"));
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].executable, "xdg-open");
  EXPECT_EQ(launcher.requests[0].arguments, std::vector<std::string>{"https://github.com/owner/repo"});
  EXPECT_FALSE(launcher.requests[0].terminal);

  for (const char* refused : {"http://github.com/o/r", "file:///etc/passwd", "--help", "https://", "javascript:x",
                              "https://github.com/o/r x", "https://github.com/o/r\n--x", ""}) {
    EXPECT_THROW(loop.runUntilComplete(openInBrowser(launcher, refused)), std::invalid_argument) << refused;
  }
  EXPECT_EQ(launcher.requests.size(), 1u);

  launcher.exitCode = 3;
  EXPECT_THROW(loop.runUntilComplete(openInBrowser(launcher, "https://github.com/o/r")), std::runtime_error);
  launcher.missing = true;
  try {
    loop.runUntilComplete(openInBrowser(launcher, "https://github.com/o/r"));
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Open failed");
  }
}

}  // namespace
}  // namespace tarvik
