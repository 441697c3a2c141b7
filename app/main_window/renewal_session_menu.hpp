#pragma once

#include "app/main_window/renewal_session.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The worktree folder that a card's menu acts on: the card's worktree, else the app's
/// folder for a session that is not an agent-team task; none for an agent-team task
/// without a worktree.
std::optional<std::string> renewalSessionMenuWorktree(const RenewalSession& session);


/// The entries of a card's session menu, in order: the "작업 · 워크트리" heading, open,
/// open worktree and copy path (both disabled without a worktree), copy branch (only with
/// a branch), agent settings after a divider (only with an agent label), then the card's
/// own extra entries built for `context`. `onOpen` none uses the card's own open action;
/// `copy` receives the text to put on the clipboard.
std::vector<CoreMenuItem<engine::WidgetRef>> renewalSessionMenuItems(
    engine::BuildContext& context, const RenewalSession& session, std::function<void()> onOpen,
    std::function<void(const std::string&)> onOpenWorktree, std::function<void()> onAgentSettings,
    std::function<void(const std::string&)> copy);

/// Puts a session card's menu on a view: a secondary click anywhere on it opens the menu at
/// the pointer, and the open-menu callback handed to `builder` opens it at the view's
/// right edge, 32 below its top. Either trigger closes a menu that is showing instead of
/// moving it. Give exactly one of `child` and `builder`.
class RenewalSessionMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    RenewalSession session{};
    engine::WidgetRef child{};
    std::function<engine::WidgetRef(std::function<void()> openMenu)> builder{};
    /// None: the card's own `onOpen`.
    std::function<void()> onOpen{};
    std::function<void(const std::string&)> onOpenWorktree{};
    std::function<void()> onAgentSettings{};
  };
  explicit RenewalSessionMenu(Props p);
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
