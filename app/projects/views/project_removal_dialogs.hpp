#pragma once

#include "app/projects/project_path_rules.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class ProcessLauncher;

inline constexpr std::string_view kRevealFolderMissing = "폴더를 찾을 수 없습니다. 위치를 확인해 주세요.";
inline constexpr std::string_view kRevealFolderFailed = "파일 관리자에서 폴더를 열지 못했습니다. 다시 시도해 주세요.";

/// "<name>을 목록에서 뺄까요?" with the object particle the name takes.
std::string removeProjectTitle(std::string_view name);
/// Where the folder is, that its files stay, and for the open project that it closes first.
std::string removeProjectBody(const ProjectEntry& entry, bool isOpen, const std::optional<std::string>& home);
std::string missingProjectBody(const ProjectEntry& entry, const std::optional<std::string>& home);

/// A confirmation before an app leaves the list: the title with a close button, the body
/// (scrolling past 60 % of the window height), the cancel button, which has the focus once
/// shown, and the red "목록에서 제거". Every way out but that button answers false, Escape
/// too. Parts are keyed by `viewKey` and ".close", ".cancel", ".confirm".
class ProjectConfirmDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string viewKey;
    std::string title;
    std::string body;
    std::string cancelLabel;
    std::function<void(bool confirmed)> onAnswer{};
  };
  explicit ProjectConfirmDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Asks before the entry leaves the list; true only when the user confirmed.
awaitable<bool> confirmRemoveProject(engine::BuildContext& context, bool isOpen, ProjectEntry entry,
                                     std::optional<std::string> home = userHomeDirectory());
/// Offers to remove an entry whose folder is gone; true only when the user confirmed.
awaitable<bool> confirmRemoveMissingProject(engine::BuildContext& context, ProjectEntry entry,
                                            std::optional<std::string> home = userHomeDirectory());

/// The "file:" address of a folder, percent-encoded, ending in "/" so that it names the
/// directory.
std::string projectFolderUri(std::string_view normalizedPath);

/// Hands an address to the desktop; true when it was opened.
using ExternalUriOpener = std::function<awaitable<bool>(std::string uri)>;

/// `xdg-open` with the address as its one argument, through `launcher` (which must outlive
/// the calls): true when it exits 0.
ExternalUriOpener xdgOpenFolderUri(ProcessLauncher& launcher);

/// Shows the folder in the file manager. Throws a `StateError` with `kRevealFolderMissing`
/// when it is not an existing directory (nothing is started then), or with
/// `kRevealFolderFailed` when the desktop did not open it.
awaitable<void> revealProjectFolder(std::string path, ExternalUriOpener open);

}  // namespace tarvik
