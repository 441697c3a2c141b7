#pragma once

#include <functional>
#include <string_view>

namespace tarvik::platform {

enum class LogLevel { debug, info, warning, error };

/// Writes one line to the log under a dotted logger name ("tarvik.agent"). Messages must
/// never carry secrets or request bodies.
void log(LogLevel level, std::string_view logger, std::string_view message);

inline void logInfo(std::string_view logger, std::string_view message) {
  log(LogLevel::info, logger, message);
}
inline void logWarning(std::string_view logger, std::string_view message) {
  log(LogLevel::warning, logger, message);
}
inline void logError(std::string_view logger, std::string_view message) {
  log(LogLevel::error, logger, message);
}

/// Replaces where log lines go (standard error by default); tests capture them here.
/// Returns the previous sink.
using LogSink = std::function<void(LogLevel, std::string_view logger, std::string_view message)>;
LogSink setLogSink(LogSink sink);

/// Lines below this level are dropped (default: info; TARVIK_LOG=debug lowers it).
void setLogLevel(LogLevel level);

}  // namespace tarvik::platform
