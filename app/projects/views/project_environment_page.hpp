#pragma once

#include "app/projects/project_environment.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The platform's open-file dialog with the confirm-button text; the chosen file or nothing
/// when the person cancelled. It may throw when the dialog cannot be shown.
using EnvironmentFilePicker = std::function<awaitable<std::optional<std::filesystem::path>>(std::string confirmText)>;

/// What the list shows for a variable: an "APP_BASE_URL" that is a plain http(s) address
/// (no user information, query or fragment) in clear, any other value as "•••• ••••", an
/// empty one as "(빈 값)".
std::string projectEnvironmentShownValue(const std::string& name, const std::string& value);
/// The month and day of the file's modification time in local time ("3월 7일"); "—" when
/// the file does not exist.
std::string projectEnvironmentModifiedLabel(const std::optional<ProjectEnvironmentDocument::ModifiedTime>& modified);
/// The import question: how many variables go into which file, then the first 20 names
/// (and "…" when there are more).
std::string projectEnvironmentImportMessage(std::string_view fileName, const EnvironmentValues& imported);

/// The environment-variables tab of one project: one environment file at a time, its
/// variables with their values masked, reload, add, edit and delete through a small
/// editor, and merging another .env file into it. Results of a step that a newer load,
/// another folder or the page's end made stale are dropped.
class ProjectEnvironmentPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::filesystem::path directory;
    EnvironmentFilePicker pickFile{};
  };
  explicit ProjectEnvironmentPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProjectEnvironmentPageState final : public engine::State<ProjectEnvironmentPage> {
 public:
  ProjectEnvironmentPageState();
  ~ProjectEnvironmentPageState() override;
  void initState() override;
  void didUpdateWidget(const ProjectEnvironmentPage& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  ProjectEnvironment environment() const { return environment_; }
  const std::optional<ProjectEnvironmentDocument>& document() const { return document_; }
  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return busy_; }

  void select(ProjectEnvironment environment);
  void load();
  void importFile();
  /// Opens the editor for `name`, or for a new variable without one.
  void edit(std::optional<std::string> name);

 private:
  struct SaveContext;
  static awaitable<void> runLoad(platform::WeakPtr<ProjectEnvironmentPageState> alive,
                                 std::shared_ptr<ProjectEnvironmentStore> store, ProjectEnvironment environment,
                                 int generation);
  static awaitable<void> runImport(platform::WeakPtr<ProjectEnvironmentPageState> alive,
                                   std::shared_ptr<ProjectEnvironmentStore> store, ProjectEnvironmentDocument document,
                                   EnvironmentFilePicker pickFile, int generation);
  static awaitable<void> save(SaveContext context, std::string name, std::optional<std::string> value);
  bool current(int generation) const { return mounted() && generation_ == generation; }
  engine::WidgetRef buildBar(const std::string& fileName, const std::function<void()>& reload);
  engine::WidgetRef buildVariables(const std::string& fileName);

  std::shared_ptr<ProjectEnvironmentStore> store_;
  ProjectEnvironment environment_ = ProjectEnvironment::development;
  std::optional<ProjectEnvironmentDocument> document_;
  std::optional<std::string> error_;
  bool busy_ = false;
  int generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectEnvironmentPageState> weak_{this};
};

/// The small dialog that adds, edits or deletes one variable. The name can be typed only
/// for a new variable; the value is obscured and saved exactly as typed.
class EnvironmentVariableEditor final : public engine::StatefulWidget {
 public:
  /// A name and its value, or no value to delete it.
  using Save = std::function<awaitable<void>(std::string name, std::optional<std::string> value)>;
  struct Props {
    engine::Key key{};
    std::optional<std::string> name{};
    std::string value{};
    std::string fileName{};
    Save onSave{};
    std::function<void()> onClose{};
  };
  explicit EnvironmentVariableEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class EnvironmentVariableEditorState final : public engine::State<EnvironmentVariableEditor> {
 public:
  EnvironmentVariableEditorState();
  ~EnvironmentVariableEditorState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::string& nameText() const { return name_; }
  const std::string& valueText() const { return value_; }
  bool saving() const { return saving_; }
  const std::optional<std::string>& error() const { return error_; }
  void setName(std::string text);
  void setValue(std::string text);
  void confirm(bool remove = false);

 private:
  std::string name_;
  std::string value_;
  bool saving_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<EnvironmentVariableEditorState> weak_{this};
};

/// Asks whether to merge the imported variables into `fileName`; false unless "가져오기".
awaitable<bool> confirmEnvironmentImport(engine::BuildContext& context, std::string fileName,
                                         EnvironmentValues imported);

}  // namespace tarvik
