#pragma once

// Colours, text and panels shared by the team-workspace pages (the window's dark look).

#include "app/design/core/styles/core_dialog_style.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

inline const engine::Color kTeamText{0xFFE8EAED};
inline const engine::Color kTeamMuted{0xFF9AA0A6};
inline const engine::Color kTeamError{0xFFFF8A80};
inline const engine::Color kTeamAccent{0xFF6EA8FE};
inline const engine::Color kTeamPanel{0xFF171A1F};
inline const engine::Color kTeamBorder{0xFF2A2F37};

engine::WidgetRef teamText(std::string text, engine::Color color, engine::Key key = {}, double size = 14,
                           int weight = 400);
/// A bordered panel around `child` with 14 units of inset.
engine::WidgetRef teamPanel(engine::WidgetRef child, engine::Key key = {});
CoreDialogStyle teamDialogStyle(double maxWidth);

}  // namespace tarvik
