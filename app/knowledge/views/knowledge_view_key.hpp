#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The automation key `text` ("knowledge.…") of a knowledge view.
inline engine::Key knowledgeKey(std::string text) { return engine::ValueKey(std::move(text)); }

}  // namespace tarvik
