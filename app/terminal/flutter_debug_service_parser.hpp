#pragma once

#include "app/terminal/run_output_lines.hpp"

namespace tarvik {

/// The loopback "ws" address of a run's debug service. Its path holds a secret: show it
/// only through `mask`.
class FlutterDebugServiceParser {
 public:
  static constexpr std::string_view kFlutterPattern = R"(\bDebug service listening on\s+(wss?://\S+))";

  explicit FlutterDebugServiceParser(std::string_view pattern) : parser_(pattern, {"ws"}) {}
  /// The last accepted address among the lines `chunk` completed.
  std::optional<std::string> add(std::string_view chunk) { return parser_.add(chunk); }
  /// The address for logs and display: every path segment but "ws" becomes "***".
  static std::string mask(std::string_view uri);

 private:
  LoopbackAddressParser parser_;
};

}  // namespace tarvik
