#pragma once

// Colours and small pieces shared by the full-stack screens and their dialogs.

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <string>

namespace tarvik {

inline constexpr engine::Color kRemoteGrey{0xFF90959Bu};
inline constexpr engine::Color kRemoteDimGrey{0xFF5F646Bu};
inline constexpr engine::Color kRemoteBright{0xFFF4F5F6u};
inline constexpr engine::Color kRemoteNearWhite{0xFFE4E6E9u};
inline constexpr engine::Color kRemoteAmber{0xFFF5B544u};
inline constexpr engine::Color kRemoteGreen{0xFF3FBF7Fu};
inline constexpr engine::Color kRemoteBlue{0xFF4C8DF6u};
inline constexpr engine::Color kRemoteLine{0xFF272B31u};
inline constexpr engine::Color kRemotePage{0xFF0D0F12u};
inline constexpr engine::Color kRemoteStage{0xFF08090Bu};
inline constexpr engine::Color kRemoteBubble{0xFF2B3E6Fu};
inline constexpr engine::Color kRemoteChip{0xFF1D2025u};

/// The line shown while the connection to the service is lost.
inline constexpr const char* kRemoteConnectionLostText = "연결이 끊겼어요. 다시 연결되면 이어서 보여 드려요.";

engine::Key remoteKey(const std::string& name);

/// A one-pixel rule across (or, `vertical`, down) the available space.
engine::WidgetRef remoteRule(bool vertical = false);

/// Runs `task` for its effect, to its end even when its starter is cancelled: the server
/// may already have taken the request. The controller reports failures through its notice.
awaitable<void> remoteDiscard(awaitable<bool> task);

}  // namespace tarvik
