#pragma once

#include "app/settings/views/about_section.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// Where an update stands, as far as the about section tells the user.
enum class DesktopUpdateNoticeKind { available, downloading, ready };

/// The three texts of an update notice.
struct DesktopUpdateNoticeText {
  std::string title;
  std::string message;
  std::string button;
  bool operator==(const DesktopUpdateNoticeText&) const = default;
};

/// The notice for `kind`; `version` is the available version, `runningLabel` the running
/// version's label when known.
DesktopUpdateNoticeText desktopUpdateNoticeText(DesktopUpdateNoticeKind kind, const std::string& version = {},
                                                const std::optional<std::string>& runningLabel = std::nullopt);

/// The update notice of the about section: an info alert with the button inside it, or,
/// when narrower than 560 or the text is scaled so that 14-point type exceeds 21 points,
/// the alert with the button on its own line under it.
class DesktopUpdateNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    DesktopUpdateNoticeText text{};
    std::function<void()> onManageUpdate{};
  };
  explicit DesktopUpdateNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static bool compact(double width, double textScale) { return width < 560 || 14 * textScale > 21; }

  Props props;
};

/// The about section of the workbench's settings page: the running version's label, the
/// toolkit and language versions, the update check and, while an update is under way, its
/// notice. Without an update service there is no notice and no label, only the versions.
/// Its licences are those of the file the build ships beside the program.
class DesktopAboutSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    AboutSection::VersionLabelReader versionLabel{};
    std::function<void()> onManageUpdate{};
    std::optional<DesktopUpdateNoticeText> notice{};
    AboutSection::OpenAddress openAddress{};
  };
  explicit DesktopAboutSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr std::string_view kToolkitVersion = "3.50.0";
  static constexpr std::string_view kLanguageVersion = "3.14.0";

  Props props;
};

}  // namespace tarvik
