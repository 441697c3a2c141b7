#include "app/shell/shell_commands.hpp"

#include "app/shell/ade_app_session_views.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvik {
namespace {

ShellCommandHandlers handlersForAll(std::vector<std::string>* ran) {
  ShellCommandHandlers handlers;
  for (const auto& spec : shellCommandSpecs()) {
    handlers[spec.id] = [ran, id = spec.id] { ran->push_back(id); };
  }
  return handlers;
}

TEST(ShellCommands, TheTableHoldsThirtyUniqueCommandsAndBuildsTheSameRegistryTwice) {
  const auto& specs = shellCommandSpecs();
  ASSERT_EQ(specs.size(), 30u);
  std::set<std::string> ids;
  for (const auto& spec : specs) EXPECT_TRUE(ids.insert(spec.id).second) << spec.id;
  EXPECT_EQ(specs[0], (ShellCommandSpec{"workspace.open", "«폴더 열기…»", ShellMenu::file}));
  EXPECT_EQ(specs[24].label, "«실행: <이름>»");

  std::vector<std::string> ran;
  const auto first = buildShellCommands({}, handlersForAll(&ran));
  const auto second = buildShellCommands({}, handlersForAll(&ran));
  ASSERT_EQ(first->commands().size(), 30u);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(first->commands()[i].id(), specs[i].id);
    EXPECT_EQ(second->commands()[i].id(), specs[i].id);
  }
}

TEST(ShellCommands, ARepeatedIdFailsNamingIt) {
  auto specs = shellCommandSpecs();
  specs.push_back({"editor.save", "again", std::nullopt});
  try {
    buildShellCommands({}, {}, specs);
    FAIL() << "a repeated id was accepted";
  } catch (const platform::StateError& error) {
    EXPECT_EQ(error.message(),
              "커맨드 `editor.save` 가 이미 등록됐다 — 덮어쓰면 어느 것이 실행되는지가 조립 순서에 달린다");
  }
}

TEST(ShellCommands, WithoutLocalWorkOnlyNineCommandsStayEnabled) {
  std::vector<std::string> ran;
  bool localWork = false;
  const auto registry =
      buildShellCommands([&](const std::string& id) { return localCommandAllowed(id, localWork); }, handlersForAll(&ran));
  std::vector<std::string> enabled;
  for (const auto& command : registry->commands()) {
    if (command.isEnabled()) enabled.push_back(command.id());
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"editor.save", "editor.saveAll", "editor.closeTab", "workspace.close",
                                               "app.quit", "app.checkForUpdates", "terminal.closeTab", "terminal.kill",
                                               "run.stop"}));
  registry->find("terminal.new")->invokeAllowed();
  EXPECT_TRUE(ran.empty());
  localWork = true;
  registry->find("terminal.new")->invokeAllowed();
  EXPECT_EQ(ran, std::vector<std::string>{"terminal.new"});
}

TEST(ShellCommands, MenusListTheirRowsAndUnhandledCommandsAreDisabled) {
  std::vector<std::string> ran;
  auto handlers = handlersForAll(&ran);
  for (const char* id : {"editor.undo", "editor.redo", "editor.find", "editor.replace", "editor.reloadFromDisk",
                         "editor.keepMyEdits", "search.replaceAll", "search.stop"}) {
    handlers.erase(id);
  }
  bool allowed = true;
  const auto registry = buildShellCommands([&](const std::string&) { return allowed; }, handlers);
  const auto menus = buildShellMenus(*registry);
  std::vector<std::string> titles;
  for (const auto& menu : menus) titles.push_back(menu.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Delegate", "Run", "Help"}));
  ASSERT_EQ(menus[1].entries.size(), 4u);
  for (const auto& entry : menus[1].entries) EXPECT_FALSE(entry.enabled) << entry.label;
  EXPECT_EQ(menus[0].entries.size(), 6u);
  EXPECT_EQ(menus[5].entries.size(), 1u);
  std::set<std::string> listed;
  for (const auto& menu : menus) {
    for (const auto& entry : menu.entries) listed.insert(entry.label);
  }
  for (const char* label : {"«디스크에서 다시 읽기»", "«내 편집 유지»", "«모두 바꾸기»", "«검색 중지»"}) {
    EXPECT_FALSE(listed.contains(label)) << label;
  }
  // An entry built while enabled re-checks when chosen.
  const auto save = menus[0].entries[1];
  ASSERT_TRUE(save.enabled && save.onSelected);
  allowed = false;
  (*save.onSelected)();
  EXPECT_TRUE(ran.empty());
  allowed = true;
  (*save.onSelected)();
  EXPECT_EQ(ran, std::vector<std::string>{"editor.save"});
}

TEST(ShellCommands, ShortcutGroupsMergeTheNativeMenu) {
  const std::vector<views::TarvikShortcutsDialogEntry> entries{
      {true, "Ctrl+K", "검색"}, {true, "Ctrl+,", "설정"}, {true, "Ctrl+Shift+A", "계정 메뉴"}};
  const auto linux = nativeShortcutGroups(entries);
  ASSERT_EQ(linux.size(), 1u);
  EXPECT_EQ(linux[0].label, "전체");
  EXPECT_EQ(linux[0].entries, entries);

  const std::vector<NativeMenuItem> native{
      {"File", "editor.save", "저장", true, {"command"}, "s"},
      {"File", "workspace.open", "폴더 열기", true, {"command"}, "o"},
      {"View", "view.terminal", "터미널", false, {"control"}, "`"},
      {"Run", "run.start", "실행", true, {"command", "shift"}, "r"},
  };
  const auto groups = nativeShortcutGroups(entries, native);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].entries.size(), 4u);
  EXPECT_EQ(groups[0].entries[1].label, "폴더 열기");
  EXPECT_EQ(groups[1].entries, (std::vector<views::TarvikShortcutsDialogEntry>{{true, "⌘S", "저장"}}));
  EXPECT_EQ(groups[2].entries.size(), 2u);
  EXPECT_EQ(groups[2].entries[1].label, "터미널");
  EXPECT_THROW(nativeShortcutGroups(entries, {{"File", "x", "x", true, {"hyper"}, "x"}}), platform::ArgumentError);
}

TEST(ShellCommands, TheShortcutsSayHowTheKeyboardLeavesTheEditor) {
  const auto groups = adeShortcutGroups();
  const auto editor = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.label == "편집기"; });
  ASSERT_NE(editor, groups.end());
  std::vector<std::string> keys;
  for (const auto& entry : editor->entries) keys.push_back(entry.keyLabel);
  EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+Tab", "Ctrl+Shift+Tab", "Esc, Tab"}));
}

}  // namespace
}  // namespace tarvik
