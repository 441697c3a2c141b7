#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace tarvik {

enum class FlutterReloadKind { reload, restart };

struct FlutterReloadStarted {
  FlutterReloadKind kind = FlutterReloadKind::reload;
  bool operator==(const FlutterReloadStarted&) const = default;
};

struct FlutterReloadSucceeded {
  FlutterReloadKind kind = FlutterReloadKind::reload;
  std::chrono::milliseconds elapsed{0};
  bool operator==(const FlutterReloadSucceeded&) const = default;
};

struct FlutterReloadFailed {
  FlutterReloadKind kind = FlutterReloadKind::reload;
  /// The file and line of the first compile error of the attempt ("lib/main.dart:12").
  std::optional<std::string> message;
  bool operator==(const FlutterReloadFailed&) const = default;
};

struct FlutterReloadNoClient {
  FlutterReloadKind kind = FlutterReloadKind::reload;
  bool operator==(const FlutterReloadNoClient&) const = default;
};

/// The progress of one hot reload or restart, as the run prints it.
using FlutterReloadEvent =
    std::variant<FlutterReloadStarted, FlutterReloadSucceeded, FlutterReloadFailed, FlutterReloadNoClient>;

}  // namespace tarvik
