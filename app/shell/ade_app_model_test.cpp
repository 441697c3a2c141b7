#include "app/shell/ade_app_model.hpp"

#include "app/customer/records/customer_ide_workspaces.hpp"
#include "app/search/file_name_filter.hpp"
#include "app/shell/explorer_index_snapshot.hpp"
#include "app/shell/workbench_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

TEST(AdeAppModelDecisions, NoticeTakesTheFirstTroubleInOrder) {
  struct Case {
    AdeNoticeInputs in;
    AdeNotice want;
  };
  const std::vector<Case> cases{
      {{}, AdeNotice::none},
      {{.launchFolderMissing = true}, AdeNotice::launchFolder},
      {{.connectionDown = true}, AdeNotice::connection},
      {{.connectionDown = true, .launchFolderMissing = true}, AdeNotice::connection},
      {{.workspaceTrouble = true}, AdeNotice::workspace},
      {{.workspaceTrouble = true, .connectionDown = true, .launchFolderMissing = true}, AdeNotice::workspace},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdeAppModel::noticeFor(c.in), c.want)
        << c.in.workspaceTrouble << c.in.connectionDown << c.in.launchFolderMissing;
  }
}

TEST(AdeAppModelDecisions, CompanyUsageIsOnlyForTheSelectedWorkspacesAdmin) {
  const auto workspace = [](std::string role) {
    return std::optional<CustomerIdeWorkspace>(
        CustomerIdeWorkspace{.id = std::string(48, 'a'), .name = "본사", .role = std::move(role)});
  };
  EXPECT_FALSE(AdeAppModel::showsCompanyUsageFor(std::nullopt));
  EXPECT_TRUE(AdeAppModel::showsCompanyUsageFor(workspace("admin")));
  EXPECT_FALSE(AdeAppModel::showsCompanyUsageFor(workspace("customer")));
  EXPECT_FALSE(AdeAppModel::showsCompanyUsageFor(workspace("")));
}

TEST(AdeAppModelDecisions, ASessionShowsTheChatPanelAndNeverHidesIt) {
  struct Case {
    const char* name;
    TarvikShellMode start;
    bool panelOpen;
    TarvikShellMode mode;
    bool openChatPanel;
    bool wantShown;
  };
  const std::vector<Case> cases{
      {"open panel stays open", TarvikShellMode::code, true, TarvikShellMode::code, true, true},
      {"closed panel opens", TarvikShellMode::code, false, TarvikShellMode::code, true, true},
      {"closed panel stays closed unasked", TarvikShellMode::code, false, TarvikShellMode::code, false, false},
      {"open panel stays open unasked", TarvikShellMode::code, true, TarvikShellMode::code, false, true},
      {"chat mode switches to code", TarvikShellMode::chat, false, TarvikShellMode::code, true, true},
      {"chat mode has no panel", TarvikShellMode::code, true, TarvikShellMode::chat, true, false},
  };
  for (const auto& c : cases) {
    WorkbenchLayoutState layout(c.start);
    if (c.panelOpen) layout.toggleRightPanel();
    ASSERT_EQ(layout.rightPanelShown(), c.panelOpen) << c.name;
    AdeAppModel::showForSession(layout, c.mode, c.openChatPanel);
    EXPECT_EQ(layout.mode(), c.mode) << c.name;
    EXPECT_EQ(layout.rightPanelShown(), c.wantShown) << c.name;
  }
}

TEST(ExplorerIndexSnapshot, BuildsOncePerIndexLoad) {
  ExplorerIndexSnapshot snapshot;
  const std::optional<std::vector<std::string>> none;
  const std::optional<std::vector<std::string>> files(std::vector<std::string>{"lib/main.dart", "README.md"});
  const std::optional<std::vector<std::string>> more(std::vector<std::string>{"lib/main.dart", "lib/app.dart", "a"});

  EXPECT_EQ(snapshot.update(none, 0), nullptr);
  const auto first = snapshot.update(files, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), 2u);
  // Rebuilding the explorer with the same load hands the views the same index.
  EXPECT_EQ(snapshot.update(files, 1), first);
  // A new load builds a new one from its files.
  const auto second = snapshot.update(more, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->size(), 3u);
  // An invalidated index shows as none, and its reload (even of the same generation) anew.
  EXPECT_EQ(snapshot.update(none, 3), nullptr);
  const auto reloaded = snapshot.update(files, 2);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->size(), 2u);
}

}  // namespace
}  // namespace tarvik
