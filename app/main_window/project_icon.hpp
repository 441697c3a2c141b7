#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The icon names an app keeps under "assets/icons", best first.
inline constexpr std::array<std::string_view, 13> kProjectIconNames = {
    "ic_logo_windows.png", "ic_logo_radius.png", "ic_logo_round.png", "ic_logo_play_store.png", "app_icon.png",
    "ic_launcher.png",     "icon.png",           "logo.png",          "app_icon.webp",          "icon.webp",
    "app_icon.svg",        "icon.svg",           "logo.svg"};

/// Icon files larger than this are passed over.
inline constexpr std::uintmax_t kProjectIconMaxBytes = 8'388'608;

/// An icon found inside a project folder.
struct ProjectIconFile {
  /// The file's real path, inside the project folder's real path.
  std::string path;
  /// The document of an SVG icon, as read when it was found.
  std::optional<std::string> svgText;

  bool isSvg() const { return svgText.has_value(); }
  bool operator==(const ProjectIconFile&) const = default;
};

/// The icon of one app folder, `appFolder` given relative to `projectFolder` ("" for the
/// project folder itself): the first name of `kProjectIconNames` under
/// "<appFolder>/assets/icons" that is a regular file of 1 byte to 8 MiB (links followed)
/// and that the project's reader accepts, which never follows a link out of the project
/// folder. File-system errors skip a candidate.
awaitable<std::optional<ProjectIconFile>> findProjectIconInApp(std::string projectFolder, std::string appFolder);

/// The icon of a project folder P: that of "app/<name of P>", else that of P itself,
/// else the one icon found among the other folders directly under "app" (none when two
/// or more of them have one). "app" is listed without following links; a listing error
/// gives nothing.
awaitable<std::optional<ProjectIconFile>> findProjectIcon(std::string projectFolder);

/// Draws an SVG icon fitted and centred in its box; `fallback` stands in while the
/// document is parsed and when it cannot be drawn.
engine::WidgetRef buildProjectSvg(const ProjectIconFile& file, engine::WidgetRef fallback, engine::Key key);

/// An app's icon on a rounded black tile: searches `directory` once (again only when the
/// path changes) and draws what it finds, or `fallback`, centred, while searching, when
/// nothing is found and when the file cannot be drawn. Keyed "renewal.workspace.logo".
class RenewalProjectIcon final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string directory;
    engine::WidgetRef fallback{};
    double radius = 7;
    /// Edge length of the tile.
    double size = 24;
  };
  explicit RenewalProjectIcon(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
