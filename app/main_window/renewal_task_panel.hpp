#pragma once

#include "app/main_window/renewal_session.hpp"

#include "app/design/core/styles/core_badge_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct RenewalTaskPanelArgs;

/// The tone of a status in the task panel's rows, by exact text (no folding).
CoreBadgeTone renewalTaskRowTone(std::string_view status);

/// The side panel of every session card grouped by app, with the "전체", "진행 중" and
/// "확인 대기" filters. Its filter and collapsed groups live while it stays shown.
class RenewalTaskPanel final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<RenewalSession> sessions{};
    std::function<void(const RenewalSession&)> onOpen{};
    std::function<void()> onClose{};
    /// Starts a new agent task (the window shows its agent-team page).
    std::function<void()> onAdd{};
    std::function<void()> onOpenBoard{};
    /// The id of the task open in the window's task slot, else of the card last opened.
    std::optional<std::string> selectedId{};
    std::function<void(const std::string& path)> onOpenWorktree{};
    std::function<void()> onAgentSettings{};
  };
  explicit RenewalTaskPanel(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The window's task panel builder.
std::function<engine::WidgetRef(engine::BuildContext&, const RenewalTaskPanelArgs&)> renewalTaskPanelBuilder();

}  // namespace tarvik
