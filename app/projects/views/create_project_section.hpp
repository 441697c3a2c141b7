#pragma once

#include "app/projects/project_folder_creation.hpp"
#include "app/projects/project_path_rules.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class ProcessLauncher;

namespace platform {
class TaskSet;
}

/// The create tab of the add-project dialog: a name and a location for a new empty
/// folder, optionally a git repository, and the way out to building an app by chat.
class CreateProjectSection final : public engine::StatefulWidget {
 public:
  using FolderPicker =
      std::function<awaitable<std::optional<std::string>>(std::string initialFolder, std::string confirmText)>;

  struct Props {
    engine::Key key{};
    ProcessLauncher* launcher = nullptr;
    FolderPicker pickFolder{};
    std::string defaultParent{};
    std::optional<std::string> home{};
    bool autofocus = false;
    /// The folder made, ready to open.
    std::function<void(std::string path)> onCreated{};
    std::function<void(bool busy)> onBusy{};
    /// The trimmed name, possibly empty.
    std::function<void(std::string text)> onChat{};
    std::function<void()> onClose{};
    ProjectPathRules rules{};
  };
  explicit CreateProjectSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class CreateProjectSectionState final : public engine::State<CreateProjectSection> {
 public:
  CreateProjectSectionState();
  ~CreateProjectSectionState() override;

  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::string& name() const { return name_; }
  const std::string& location() const { return location_; }
  bool gitInit() const { return gitInit_; }
  bool busy() const { return busy_; }
  const std::optional<ProjectFolderProblem>& problem() const { return problem_; }

  void setName(std::string text);
  void setLocation(std::string text);
  void setGitInit(bool on);
  void changeLocation();
  void create();
  void chat();

 private:
  void report(bool busy);
  static awaitable<void> runCreate(platform::WeakPtr<CreateProjectSectionState> alive, ProcessLauncher& launcher,
                                   bool gitInit, std::string name, std::string parent, std::string target);
  static awaitable<void> pickLocation(platform::WeakPtr<CreateProjectSectionState> alive,
                                      CreateProjectSection::FolderPicker picker, std::string initial);

  std::string name_;
  std::string location_;
  bool gitInit_ = true;
  bool busy_ = false;
  std::optional<ProjectFolderProblem> problem_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CreateProjectSectionState> weak_{this};
};

}  // namespace tarvik
