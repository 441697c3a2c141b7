#pragma once

#include "app/projects/project_registry.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::engine {
class TextEditingController;
}

namespace tarvik {

/// The name with leading and trailing white space removed.
std::string trimmedAppName(std::string_view name);
/// Not empty, at most 80 code points of valid UTF-8, no control character (U+0000 to
/// U+001F, U+007F): the rule the registry applies when it saves a name.
bool isValidAppName(std::string_view trimmed);

inline constexpr std::string_view kAppNameRuleMessage = "앱 이름은 제어 문자 없이 1~80자로 입력해 주세요.";
inline constexpr std::string_view kAppNameSaveFailedMessage =
    "이름을 저장하지 못했습니다. 입력한 이름으로 다시 시도해 주세요.";
inline constexpr std::string_view kRevealFailedMessage = "폴더를 열지 못했습니다. 다시 시도해 주세요.";

/// Saves a new display name; completes when saved, throws when refused.
using AppRenameSave = std::function<awaitable<void>(std::string name)>;

/// The rename dialog's body: the name field, the error line and the two actions. While a
/// save runs the field and both actions are disabled and Escape does nothing; Enter saves
/// unless an input method is still composing. `onClose` ends the dialog.
class RenewalAppRenameDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ProjectEntry entry;
    AppRenameSave onSave{};
    std::function<void()> onClose{};
  };
  explicit RenewalAppRenameDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the rename dialog over `context`'s root navigator at once (before the first
/// suspension); a press beside it does not close it. Completes when the dialog has closed.
awaitable<void> showProjectRenameDialog(engine::BuildContext& context, ProjectEntry entry, AppRenameSave onSave);

/// Opens a folder in the system file manager; throws when that fails.
using RevealFolder = std::function<awaitable<void>(std::string path)>;

/// The ellipsis menu of one apps-table row, with a retry control beside it after a failed
/// "show in file manager". `onLaunch` is given only where the row has no button of its own.
class RenewalProjectRowMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ProjectEntry entry;
    std::function<void(const std::string&)> onOpen{};
    std::function<void(const std::string&)> onDetails{};
    std::function<void(const ProjectEntry&)> onRename{};
    std::function<void(const std::string&)> onRemove{};
    std::function<void(const std::string&)> onLaunch{};
    /// None: showing the folder always fails.
    RevealFolder revealFolder{};
  };
  explicit RenewalProjectRowMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
