#pragma once

#include "app/settings/views/licences_dialog.hpp"

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The "정보" section of the settings page: the version line, the update check, the
/// documentation in the browser and the licences dialog, drawn by the shared about view.
class AboutSection final : public engine::StatefulWidget {
 public:
  /// Answers the application's own version label, or nothing.
  using VersionLabelReader = std::function<awaitable<std::optional<std::string>>()>;
  /// Opens an https address in the user's browser; false (or a failure) when it did not.
  using OpenAddress = std::function<awaitable<bool>(std::string address)>;

  struct Props {
    engine::Key key{};
    std::string toolkitVersion{};
    std::string languageVersion{};
    /// Read once per reader.
    VersionLabelReader versionLabel{};
    std::function<void()> onCheckForUpdates{};
    engine::WidgetRef updateNotice{};
    OpenAddress openAddress{};
    TarvikLicenseSource licenses{};
  };
  explicit AboutSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  static constexpr std::string_view kDocumentationAddress = "https://docs.tarvik.dev/";
  static constexpr std::string_view kDocumentationError = "문서를 열지 못했어요. 다시 눌러 주세요.";
  /// The label (when there is one), "Flutter " + the toolkit version and "Dart " + the
  /// language version, joined by " · ".
  static std::string versionLine(const std::optional<std::string>& label, const std::string& toolkitVersion,
                                 const std::string& languageVersion);
  Props props;
};

}  // namespace tarvik
