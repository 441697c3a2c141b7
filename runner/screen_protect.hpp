#pragma once

#include "engine/embedding/method_channel.hpp"

namespace tarvik::runner {

inline constexpr const char* kScreenProtectChannel = "com.tarvik.tarvik/screen_protect";

/// Answers a call on the screen-protect channel. The desktop gives a window no way to
/// keep itself out of screen captures, so "enable" answers the error "unsupported"
/// rather than a success that protects nothing; "disable" has nothing to undo and
/// answers null; other methods are not implemented. Arguments are ignored.
void handleScreenProtectCall(const engine::MethodCall& call, engine::MethodResult result);

}  // namespace tarvik::runner
