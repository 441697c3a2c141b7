#pragma once

#include <optional>
#include <string>

namespace tarvik {

struct ManagedAgentConversation;

/// The Korean status label of a conversation, as the session menu and the task board show
/// it. A hand-over under way decides it first, then a waiting approval, then the phase.
std::string managedAgentStatus(const ManagedAgentConversation& conversation);

/// What the input says instead of its usual placeholder while a hand-over is under way.
std::optional<std::string> managedHandoffPlaceholder(const ManagedAgentConversation& conversation);

}  // namespace tarvik
