#include "app/shell/project_folder_adding.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace tarvik::project_folder_adding_test {

class ProjectFolderAddingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("tarvik-adding-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "app");
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), folder / "preferences.json");
    trust = std::make_unique<WorkspaceTrustStore>(*preferences);
  }
  void TearDown() override {
    adding.reset();
    loop.run();
    trust.reset();
    preferences.reset();
    std::filesystem::remove_all(folder);
  }

  ProjectFolderAdding& make(AddProjectOutcome outcome, bool withTrustStore = true) {
    adding = std::make_unique<ProjectFolderAdding>(ProjectFolderAdding::Options{
        .executor = loop.executor(),
        .trust = withTrustStore ? trust.get() : nullptr,
        .askTrust = [this](TrustQuestion question) -> awaitable<std::optional<WorkspaceTrust>> {
          questions.push_back(question.path);
          co_return trustAnswer;
        },
        .showAddProjectDialog = [outcome](AddProjectMethod, std::vector<ProjectEntry>) -> awaitable<AddProjectOutcome> {
          co_return outcome;
        },
        .entries = [this] { return entries; },
        .openFolder = [this] { return openFolder; },
        .shown = [this] { return shown; },
        .openProject = [this](std::string path, ProjectSource source, TarvikShellMode mode) -> awaitable<void> {
          opened.push_back({path, source, mode});
          co_return;
        },
        .askNewApp = [this](std::string name) { newApps.push_back(name); },
        .showNewAppPage = [this] { ++newAppPages; },
        .selectProject = [this](std::string path) -> awaitable<bool> {
          selected.push_back(path);
          co_return selectWorks;
        },
        .removeProject = [this](std::string path) -> awaitable<void> {
          removed.push_back(path);
          co_return;
        },
        .confirmRemoveMissingProject = [this](ProjectEntry entry) -> awaitable<bool> {
          missingAsked.push_back(entry.path);
          co_return confirmRemoval;
        },
        .confirmRemoveProject = [this](ProjectEntry entry, bool isOpen) -> awaitable<bool> {
          removeAsked.push_back({entry.path, isOpen});
          co_return confirmRemoval;
        }});
    return *adding;
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::string app() const { return (folder / "app").string(); }
  static ProjectEntry entry(std::string path, std::string name) {
    ProjectEntry e;
    e.path = std::move(path);
    e.name = std::move(name);
    return e;
  }

  struct Opened {
    std::string path;
    ProjectSource source;
    TarvikShellMode mode;
    bool operator==(const Opened&) const = default;
  };

  platform::EventLoop loop;
  std::filesystem::path folder;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<WorkspaceTrustStore> trust;
  std::unique_ptr<ProjectFolderAdding> adding;
  std::optional<WorkspaceTrust> trustAnswer;
  std::vector<std::string> questions;
  std::vector<ProjectEntry> entries;
  std::optional<std::string> openFolder;
  bool shown = true;
  std::vector<Opened> opened;
  std::vector<std::string> newApps;
  int newAppPages = 0;
  std::vector<std::string> selected;
  bool selectWorks = true;
  std::vector<std::string> removed;
  std::vector<std::string> missingAsked;
  std::vector<std::pair<std::string, bool>> removeAsked;
  bool confirmRemoval = true;
};

TEST_F(ProjectFolderAddingTest, AnExistingFolderOpensOnlyOnceTheTrustQuestionWasAnswered) {
  auto& a = make(ProjectFolderReady{.path = app(), .source = ProjectSource::local});
  EXPECT_FALSE(run(a.runAddProjectDialog()));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(opened.empty());

  for (const auto answer : {WorkspaceTrust::untrusted, WorkspaceTrust::trusted}) {
    trustAnswer = answer;
    opened.clear();
    EXPECT_FALSE(run(a.runAddProjectDialog()));
    EXPECT_EQ(opened, (std::vector<Opened>{{app(), ProjectSource::local, TarvikShellMode::code}}));
  }
}

TEST_F(ProjectFolderAddingTest, CreatedFoldersAndClonesOpenWithoutAQuestion) {
  make(ProjectFolderReady{.path = app(), .source = ProjectSource::created});
  run(adding->runAddProjectDialog(AddProjectMethod::create));
  make(ProjectCloned{.path = app(), .trust = WorkspaceTrust::trusted});
  run(adding->runAddProjectDialog(AddProjectMethod::clone));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(opened, (std::vector<Opened>{{app(), ProjectSource::created, TarvikShellMode::code},
                                         {app(), ProjectSource::cloned, TarvikShellMode::code}}));
}

TEST_F(ProjectFolderAddingTest, ATrustStoreThatFailsNeverBlocksTheFolder) {
  auto& a = make(ProjectFolderReady{.path = app(), .source = ProjectSource::local}, false);
  run(a.runAddProjectDialog());
  make(ProjectCloned{.path = app(), .trust = WorkspaceTrust::trusted}, false);
  run(adding->runAddProjectDialog());
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ProjectFolderAddingTest, BuildingWithChatOpensNothingAndShowsTheNewAppPage) {
  auto& a = make(BuildWithChatChosen{.text = "꽃집 예약 앱"});
  a.openAddProjectDialog();
  loop.run();
  EXPECT_EQ(newApps, std::vector<std::string>{"꽃집 예약 앱"});
  EXPECT_EQ(newAppPages, 1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ProjectFolderAddingTest, NothingHappensAfterTheDialogWhenTheWorkbenchWentAway) {
  auto& a = make(ProjectFolderReady{.path = app(), .source = ProjectSource::local});
  trustAnswer = WorkspaceTrust::trusted;
  shown = false;
  EXPECT_FALSE(run(a.runAddProjectDialog()));
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(ProjectFolderAddingTest, PickingAVanishedProjectOffersItsRemovalAndAnExistingOneDoesNot) {
  const std::string gone = (folder / "gone").string();
  entries = {entry(gone, "gone"), entry(app(), "app")};
  selectWorks = false;
  auto& a = make(std::nullopt);
  run(a.onProjectPicked(app()));
  EXPECT_TRUE(missingAsked.empty());
  run(a.onProjectPicked(gone));
  EXPECT_EQ(missingAsked, std::vector<std::string>{gone});
  EXPECT_EQ(removed, std::vector<std::string>{gone});
}

TEST_F(ProjectFolderAddingTest, RemovingTellsTheQuestionWhetherItIsTheOpenFolder) {
  entries = {entry(app(), "app")};
  openFolder = app() + "/";
  auto& a = make(std::nullopt);
  run(a.onRemoveProjectRequested(app()));
  run(a.onRemoveProjectRequested((folder / "unlisted").string()));
  EXPECT_EQ(removeAsked, (std::vector<std::pair<std::string, bool>>{{app(), true}}));
  EXPECT_EQ(removed, std::vector<std::string>{app()});
}

}  // namespace tarvik::project_folder_adding_test
