#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The pattern whose group 1 is the address at which a preview serves its page: Jaspr
/// prints "Serving at", the Flutter tool "is being served at".
std::string_view previewAddressPattern(bool jaspr);

/// The pattern whose group 1 is the address of a Flutter app's debug service.
inline constexpr std::string_view kDebugServicePattern = "\\bDebug service listening on\\s+(wss?://\\S+)";

/// The terminal's run-output parsers as one preview's observed backend reads them: a
/// fresh set for each backend, built with the two patterns above. Each member takes one
/// output chunk as it arrives.
struct PreviewOutputParsers {
  /// The served address that the chunk completed, if any.
  std::function<std::optional<std::string>(const std::string& chunk)> servedAddress;
  /// The debug-service address that the chunk completed, if any.
  std::function<std::optional<std::string>(const std::string& chunk)> debugService;
  /// Reads the chunk for hot reloads and reports every event it completes, in order.
  std::function<void(const std::string& chunk)> reload;
  /// A debug-service address fit for a log line: its secret path hidden.
  std::function<std::string(const std::string& address)> mask;
};

}  // namespace tarvik
