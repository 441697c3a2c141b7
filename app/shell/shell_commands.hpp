#pragma once

#include "app/design/core/styles/core_item_records.hpp"
#include "app/views/shortcuts_dialog.hpp"
#include "app/views/tarvik_command.hpp"
#include "platform/base/enum_names.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The menus of the workbench's menu bar, in their order.
enum class ShellMenu { file, edit, view, delegate, run, help };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ShellMenu> {
  static constexpr std::string_view type = "ShellMenu";
  static constexpr std::array<std::string_view, 6> values{"file", "edit", "view", "delegate", "run", "help"};
};

namespace tarvik {

/// The menu's title in the menu bar ("File").
std::string_view shellMenuTitle(ShellMenu menu);

/// One row of the command table.
struct ShellCommandSpec {
  std::string id;
  std::string label;
  std::optional<ShellMenu> menu;
  bool operator==(const ShellCommandSpec&) const = default;
};

/// The workbench's thirty commands in their fixed order.
const std::vector<ShellCommandSpec>& shellCommandSpecs();

/// The commands that stay usable while local work is not allowed: saving, closing,
/// quitting, update checks and stopping what runs.
bool localCommandAllowed(std::string_view id, bool localWorkAllowed);

using ShellCommandHandlers = std::map<std::string, std::function<void()>, std::less<>>;

/// One command per row of `specs` (the table by default), in order, enabled when it has a
/// handler and `allowed(id)` answers true. A repeated id is a `StateError` naming it.
std::unique_ptr<views::TarvikCommandRegistry> buildShellCommands(
    std::function<bool(const std::string&)> allowed, const ShellCommandHandlers& handlers,
    const std::vector<ShellCommandSpec>& specs = shellCommandSpecs());

/// The six menus in their order, each with its rows' entries in table order (a menu
/// without rows stays, empty). Entries take the command's enablement now and run it
/// through `invokeAllowed`, so a stale entry re-checks.
std::vector<CoreMenubarMenu> buildShellMenus(const views::TarvikCommandRegistry& commands,
                                             const std::vector<ShellCommandSpec>& specs = shellCommandSpecs());

/// An item of the platform's native application menu.
struct NativeMenuItem {
  std::string menu;
  std::string id;
  std::string label;
  bool enabled = true;
  /// "command", "shift", "option" or "control".
  std::vector<std::string> modifiers;
  std::string key;
};

/// The shortcuts dialog's groups: "전체" (the first entry, `workspace.open`, the other
/// entries), "코드" (native File and View items) and "실행 · 터미널" (native Run items
/// and `view.terminal`); empty groups are left out. Without a native menu (Linux) there
/// is one group "전체".
std::vector<views::TarvikShortcutsDialogGroup> nativeShortcutGroups(
    const std::vector<views::TarvikShortcutsDialogEntry>& entries, const std::vector<NativeMenuItem>& nativeItems = {});

}  // namespace tarvik
