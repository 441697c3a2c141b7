#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// A debug-service address safe for logs: every path segment but a final "ws" collapses
/// into one "<token>" (ws://127.0.0.1:50123/<token>/ws).
std::string maskVmServiceUri(std::string_view uri);

/// The WebSocket address of the VM service behind a printed debug-service address: "http"
/// becomes "ws", "https" "wss", the path ends in "/ws"; user information, query and
/// fragment are dropped. None when the text is not an absolute address.
std::optional<std::string> normalizeVmServiceUri(std::string_view uri);

/// Whether a normalised address is one the inspector may open: scheme "ws", host
/// "localhost", "127.0.0.1" or "::1", an explicit port from 1 to 65535.
bool isLoopbackVmServiceUri(std::string_view uri);

}  // namespace tarvik
