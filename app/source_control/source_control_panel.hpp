#pragma once

#include "app/workspace/git_status_service.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tarvik {

class GitWorkspaceController;

/// The change list of the source-control tab, built from the read-only git status: a
/// header, the loading and empty states, and with a composer a stage toggle on every row.
class TarvikSourceControlPanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// None while the first status read runs.
    std::optional<GitStatus> status{};
    /// A read or write is under way.
    bool busy = false;
    std::function<void()> onRefresh{};
    std::function<void(const std::string&)> onOpen{};
    std::optional<std::string> selectedPath{};
    std::string title = "소스 제어";
    /// Placed in the header after the title.
    engine::WidgetList actions{};
    /// Above the list; with one, the rows get stage toggles and the list its count line.
    engine::WidgetRef composer{};
    engine::WidgetRef footer{};
    std::set<std::string> stagedPaths{};
    std::function<void(const std::string&)> onStage{};
  };
  explicit TarvikSourceControlPanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The source-control panel bound to a git workspace controller: the commit message
/// field and the "커밋" button above the list, the staged count, "push", the read failure
/// and fixed hints below it. Owns the message field's text for its lifetime.
class TarvikGitWorkspacePanel final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    GitWorkspaceController* controller = nullptr;
    std::optional<GitStatus> status{};
    std::function<void()> onRefresh{};
    std::function<void(const std::string&)> onOpen{};
    std::optional<std::string> selectedPath{};
    /// Unsaved editor documents.
    int unsavedCount = 0;
    engine::WidgetList actions{};
  };
  explicit TarvikGitWorkspacePanel(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
