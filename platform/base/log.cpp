#include "platform/base/log.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

namespace tarvik::platform {
namespace {

struct LogState {
  std::mutex mutex;
  LogSink sink;
  LogLevel minimum = [] {
    const char* env = std::getenv("TARVIK_LOG");
    return env && std::strcmp(env, "debug") == 0 ? LogLevel::debug : LogLevel::info;
  }();
};

LogState& state() {
  static LogState s;
  return s;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::error: return "ERROR";
  }
  return "?";
}

void writeStderr(LogLevel level, std::string_view logger, std::string_view message) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = std::string(stamp) + " " + levelName(level) + " " + std::string(logger) + ": " +
                     std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void log(LogLevel level, std::string_view logger, std::string_view message) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (level < s.minimum) return;
  if (s.sink) {
    s.sink(level, logger, message);
  } else {
    writeStderr(level, logger, message);
  }
}

LogSink setLogSink(LogSink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.sink, std::move(sink));
}

void setLogLevel(LogLevel level) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.minimum = level;
}

}  // namespace tarvik::platform
