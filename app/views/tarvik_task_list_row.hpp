#pragma once

#include "app/design/core/styles/core_badge_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// One agent task in a task list: the status badge, the title (with the agent's logo and a
/// detail line) and an "열기" button. At least 360 pixels times the text scale wide it is
/// one row; narrower, the badge and button wrap above the title.
class TarvikTaskListRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    /// The badge's text.
    std::string status{};
    std::optional<std::string> detail{};
    engine::WidgetRef agentLogo{};
    CoreBadgeTone tone = CoreBadgeTone::neutral;
    /// The row's task is the one open beside the list.
    bool selected = false;
    std::function<void()> onOpen{};
    engine::Key openKey{};
  };
  explicit TarvikTaskListRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The narrowest width, at text scale 1, that still lays the row out in one line.
inline constexpr double kTarvikTaskRowWideWidth = 360;

}  // namespace tarvik::views
