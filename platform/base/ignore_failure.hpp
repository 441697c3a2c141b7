#pragma once

#include <string_view>

namespace tarvik::platform {

/// Ends the handling of a failure the caller means to pass over, saying why: call it as the
/// body of the `catch` that ignores it. It logs `reason` and the failure's text under
/// `logger` at debug level (TARVIK_LOG=debug shows them), so every ignored failure still
/// leaves a trace; a broken invariant (`StateError`, `ArgumentError`) is never ignored and
/// is rethrown instead.
///
/// ```cpp
/// try {
///   co_await session->dispose();
/// } catch (...) {
///   platform::ignoreFailure(kLogger, "the session may have ended on its own");
/// }
/// ```
/// `reason` says why ignoring is right here, in the code's words; it must carry no secret.
void ignoreFailure(std::string_view logger, std::string_view reason);

}  // namespace tarvik::platform
