#include "platform/base/ignore_failure.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

class IgnoreFailureTest : public ::testing::Test {
 protected:
  IgnoreFailureTest() {
    setLogLevel(LogLevel::debug);
    previous_ = setLogSink([this](LogLevel level, std::string_view logger, std::string_view message) {
      if (level == LogLevel::debug) logged.push_back(std::string(logger) + ": " + std::string(message));
    });
  }
  ~IgnoreFailureTest() override {
    setLogSink(previous_);
    setLogLevel(LogLevel::info);
  }

  // Runs `fail` and ignores what it throws; what escapes the ignore escapes this too.
  static void ignoring(const std::function<void()>& fail) {
    try {
      fail();
    } catch (...) {
      ignoreFailure("test.ignore", "the cache is only a help");
    }
  }

  std::vector<std::string> logged;

 private:
  LogSink previous_;
};

TEST_F(IgnoreFailureTest, LogsTheReasonAndTheFailure) {
  ignoring([] { throw std::runtime_error("disk full"); });
  ignoring([] { throw FormatError("line 3: not a number"); });
  ignoring([] { throw 42; });
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "test.ignore: ignored failure (the cache is only a help): disk full",
                        "test.ignore: ignored failure (the cache is only a help): line 3: not a number",
                        "test.ignore: ignored failure (the cache is only a help): unknown error",
                    }));
}

TEST_F(IgnoreFailureTest, NeverHidesABrokenInvariant) {
  EXPECT_THROW(ignoring([] { throw StateError("NOT_OPEN"); }), StateError);
  EXPECT_THROW(ignoring([] { throw ArgumentError("limit", "must be positive"); }), ArgumentError);
  EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace tarvik::platform
