#include "app/shell/shell_commands.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <array>

namespace tarvik {
namespace {

std::vector<ShellCommandSpec> makeShellCommandSpecs() {
  using M = ShellMenu;
  return {
      {"workspace.open", "«폴더 열기…»", M::file},
      {"editor.save", "«저장»", M::file},
      {"editor.saveAll", "«모두 저장»", M::file},
      {"editor.closeTab", "«탭 닫기»", M::file},
      {"workspace.close", "«워크스페이스 닫기»", M::file},
      {"app.quit", "«종료»", M::file},
      {"app.checkForUpdates", "«업데이트 확인…»", M::help},
      {"editor.undo", "«실행 취소»", M::edit},
      {"editor.redo", "«다시 실행»", M::edit},
      {"editor.find", "«찾기»", M::edit},
      {"editor.replace", "«바꾸기»", M::edit},
      {"editor.reloadFromDisk", "«디스크에서 다시 읽기»", std::nullopt},
      {"editor.keepMyEdits", "«내 편집 유지»", std::nullopt},
      {"editor.splitRight", "«오른쪽으로 분할»", M::view},
      {"view.navigation", "«탐색 보기»", M::view},
      {"view.search", "«검색 보기»", M::view},
      {"view.problems", "«문제 보기»", M::view},
      {"view.terminal", "«터미널 보기»", M::view},
      {"search.workspace", "«워크스페이스 검색»", M::view},
      {"search.replaceAll", "«모두 바꾸기»", std::nullopt},
      {"search.stop", "«검색 중지»", std::nullopt},
      {"terminal.new", "«새 터미널»", M::run},
      {"terminal.closeTab", "«세션 탭 닫기»", M::run},
      {"terminal.kill", "«터미널 종료»", M::run},
      {"run.start", "«실행: <이름>»", M::run},
      {"run.rerun", "«다시 실행: <이름>»", M::run},
      {"run.stop", "«중지: <이름>»", M::run},
      {"language.restart", "«언어 서버 다시 시작»", M::view},
      {"crossing.showTask", "«작업 보기»", M::delegate},
      {"preview.inspect", "«요소 선택 켜기/끄기»", M::view},
  };
}

constexpr std::array<std::string_view, 9> kAlwaysAllowedCommands{
    "editor.save", "editor.saveAll", "editor.closeTab", "workspace.close", "app.quit",
    "app.checkForUpdates", "run.stop", "terminal.kill", "terminal.closeTab"};

views::TarvikModifier nativeModifierOf(const std::string& name) {
  if (name == "command") return views::TarvikModifier::meta;
  if (name == "shift") return views::TarvikModifier::shift;
  if (name == "option") return views::TarvikModifier::alt;
  if (name == "control") return views::TarvikModifier::control;
  throw platform::ArgumentError("modifier", "Unknown modifier", name);
}

views::TarvikShortcutsDialogEntry nativeEntryOf(const NativeMenuItem& item) {
  std::set<views::TarvikModifier> modifiers;
  for (const auto& name : item.modifiers) modifiers.insert(nativeModifierOf(name));
  std::string key = item.key;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {item.enabled, views::TarvikKeyStroke(std::move(modifiers), std::move(key)).labelFor(views::TarvikKeyPlatform::macos),
          item.label};
}

}  // namespace

std::string_view shellMenuTitle(ShellMenu menu) {
  switch (menu) {
    case ShellMenu::file:
      return "File";
    case ShellMenu::edit:
      return "Edit";
    case ShellMenu::view:
      return "View";
    case ShellMenu::delegate:
      return "Delegate";
    case ShellMenu::run:
      return "Run";
    case ShellMenu::help:
      return "Help";
  }
  return "";
}

const std::vector<ShellCommandSpec>& shellCommandSpecs() {
  static const std::vector<ShellCommandSpec> specs = makeShellCommandSpecs();
  return specs;
}

bool localCommandAllowed(std::string_view id, bool localWorkAllowed) {
  return localWorkAllowed ||
         std::find(kAlwaysAllowedCommands.begin(), kAlwaysAllowedCommands.end(), id) != kAlwaysAllowedCommands.end();
}

std::unique_ptr<views::TarvikCommandRegistry> buildShellCommands(std::function<bool(const std::string&)> allowed,
                                                                 const ShellCommandHandlers& handlers,
                                                                 const std::vector<ShellCommandSpec>& specs) {
  auto registry = std::make_unique<views::TarvikCommandRegistry>();
  for (const auto& spec : specs) {
    if (registry->find(spec.id)) {
      throw platform::StateError("커맨드 `" + spec.id +
                                 "` 가 이미 등록됐다 — 덮어쓰면 어느 것이 실행되는지가 조립 순서에 달린다");
    }
    const auto handler = handlers.find(spec.id);
    const bool handled = handler != handlers.end() && handler->second;
    registry->add(views::TarvikCommand({
        .id = spec.id,
        .label = spec.label,
        .handler = handled ? handler->second : std::function<void()>([] {}),
        .enabledWhen = [allowed, id = spec.id] { return !allowed || allowed(id); },
        .hasHandler = handled,
    }));
  }
  return registry;
}

std::vector<CoreMenubarMenu> buildShellMenus(const views::TarvikCommandRegistry& commands,
                                             const std::vector<ShellCommandSpec>& specs) {
  std::vector<CoreMenubarMenu> menus;
  for (const auto menu : {ShellMenu::file, ShellMenu::edit, ShellMenu::view, ShellMenu::delegate, ShellMenu::run,
                          ShellMenu::help}) {
    CoreMenubarMenu out{std::string(shellMenuTitle(menu))};
    for (const auto& spec : specs) {
      if (spec.menu != menu) continue;
      CoreMenubarEntry entry{.label = spec.label};
      const auto* command = commands.find(spec.id);
      entry.enabled = command && command->isEnabled();
      if (command) {
        // The registry outlives the menus it builds: both belong to the workbench view.
        entry.onSelected = std::make_shared<const std::function<void()>>([command] { command->invokeAllowed(); });
      }
      out.entries.push_back(std::move(entry));
    }
    menus.push_back(std::move(out));
  }
  return menus;
}

std::vector<views::TarvikShortcutsDialogGroup> nativeShortcutGroups(
    const std::vector<views::TarvikShortcutsDialogEntry>& entries, const std::vector<NativeMenuItem>& nativeItems) {
  views::TarvikShortcutsDialogGroup all{{}, "전체"};
  views::TarvikShortcutsDialogGroup code{{}, "코드"};
  views::TarvikShortcutsDialogGroup runAndTerminal{{}, "실행 · 터미널"};
  if (!entries.empty()) all.entries.push_back(entries.front());
  for (const auto& item : nativeItems) {
    if (item.id == "workspace.open") all.entries.push_back(nativeEntryOf(item));
  }
  for (std::size_t i = 1; i < entries.size(); ++i) all.entries.push_back(entries[i]);
  for (const auto& item : nativeItems) {
    if (item.id == "workspace.open" || item.id == "view.terminal") continue;
    if (item.menu == "Run") runAndTerminal.entries.push_back(nativeEntryOf(item));
    if (item.menu == "File" || item.menu == "View") code.entries.push_back(nativeEntryOf(item));
  }
  for (const auto& item : nativeItems) {
    if (item.id == "view.terminal") runAndTerminal.entries.push_back(nativeEntryOf(item));
  }
  std::vector<views::TarvikShortcutsDialogGroup> groups;
  for (auto* group : {&all, &code, &runAndTerminal}) {
    if (!group->entries.empty()) groups.push_back(std::move(*group));
  }
  return groups;
}

}  // namespace tarvik
