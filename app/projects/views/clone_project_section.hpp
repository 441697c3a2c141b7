#pragma once

#include "app/contracts/workspace_trust.hpp"
#include "app/projects/git_clone.hpp"
#include "app/projects/project_path_rules.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class LaunchedProcess;
class ProcessLauncher;

namespace platform {
class TaskSet;
}

/// The clone tab of the add-project dialog: a repository address and a destination,
/// git's live progress with a cancel, the problems as they happen, and once the clone is
/// done the trust question for the new folder. Closing the section while git runs kills
/// git.
class CloneProjectSection final : public engine::StatefulWidget {
 public:
  /// The platform's folder dialog: the initial folder and the confirm-button text in,
  /// the chosen folder or nothing out.
  using FolderPicker =
      std::function<awaitable<std::optional<std::string>>(std::string initialFolder, std::string confirmText)>;

  struct Props {
    engine::Key key{};
    ProcessLauncher* launcher = nullptr;
    FolderPicker pickFolder{};
    /// Where new clones go until the user picks another folder.
    std::string defaultParent{};
    std::optional<std::string> home{};
    bool autofocus = false;
    /// The cloned folder with the user's trust decision.
    std::function<void(std::string path, WorkspaceTrust trust)> onCloned{};
    /// Whether a clone runs (or its done view is shown): the dialog keeps its tabs still.
    std::function<void(bool busy)> onBusy{};
    std::function<void()> onClose{};
    ProjectPathRules rules{};
  };
  explicit CloneProjectSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class CloneProjectSectionState final : public engine::State<CloneProjectSection> {
 public:
  struct Problem {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Problem&) const = default;
  };
  struct FinishedClone {
    std::string path;
    std::string url;
    bool operator==(const FinishedClone&) const = default;
  };

  CloneProjectSectionState();
  ~CloneProjectSectionState() override;

  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::string& url() const { return url_; }
  const std::string& destination() const { return destination_; }
  const std::string& parent() const { return parent_; }
  bool busy() const { return busy_; }
  const std::optional<GitCloneProgress>& progress() const { return progress_; }
  const std::optional<Problem>& problem() const { return problem_; }
  const std::optional<FinishedClone>& finished() const { return finished_; }

  void setUrl(std::string text);
  /// The user typed in the destination field: later address changes leave it alone.
  void setDestination(std::string text);
  /// "변경…": asks for a parent folder.
  void changeDestination();
  void clone();
  void cancel();

 private:
  void propose();
  void report(bool busy);
  static awaitable<void> runClone(platform::WeakPtr<CloneProjectSectionState> alive, GitClone clone,
                                  std::string destination, std::string url);
  static awaitable<void> pickParent(platform::WeakPtr<CloneProjectSectionState> alive,
                                    CloneProjectSection::FolderPicker picker, std::string initial);
  engine::WidgetRef buildForm(engine::BuildContext& context);
  engine::WidgetRef buildDone(engine::BuildContext& context);

  std::string url_;
  std::string destination_;
  std::string parent_;
  bool edited_ = false;
  bool busy_ = false;
  std::optional<GitCloneProgress> progress_;
  std::optional<Problem> problem_;
  LaunchedProcess* process_ = nullptr;
  bool cancelled_ = false;
  std::optional<FinishedClone> finished_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CloneProjectSectionState> weak_{this};
};

}  // namespace tarvik
