#pragma once

#include "app/updater/update_app/tarvik_update_session.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

class TarvikUpdateService;

/// The product's download page, for builds that cannot update themselves.
inline constexpr std::string_view kTarvikDownloadPage = "https://tarvik.dev/download";

/// What the dialog shows for one status: a title, explanatory lines and, where work is
/// under way, a progress bar.
struct TarvikUpdateDialogContent {
  enum class Progress { none, indeterminate, determinate };
  TarvikUpdateDialogContent(std::string title, std::vector<std::string> lines, Progress progress = Progress::none,
                            std::optional<double> value = std::nullopt)
      : title(std::move(title)), lines(std::move(lines)), progress(progress), value(value) {}
  std::string title;
  std::vector<std::string> lines;
  Progress progress = Progress::none;
  /// For a determinate bar; none draws it indeterminate.
  std::optional<double> value;
  bool operator==(const TarvikUpdateDialogContent&) const = default;
};

/// The update dialog: the running version, the shared session's status with its lines
/// and progress, and the buttons that fit the status. Every opening asks the session for
/// a check (which the session ignores while a download or install is under way). It
/// refuses to start an install while documents are unsaved or sessions run. Closing it
/// cancels nothing the session runs.
class TarvikUpdateDialog final : public engine::StatefulWidget {
 public:
  using SessionSource = std::function<awaitable<std::shared_ptr<TarvikUpdateSession>>()>;
  using LabelSource = std::function<awaitable<std::optional<std::string>>()>;
  using Counter = std::function<int()>;
  /// Opens an address outside the application.
  using AddressOpener = std::function<awaitable<void>(std::string address)>;

  struct Props {
    engine::Key key{};
    /// Asked once per dialog.
    SessionSource openSession{};
    /// Asked once per dialog.
    LabelSource versionLabel{};
    Counter unsavedDocuments{};
    /// None: no sessions to wait for.
    Counter runningSessions{};
    AddressOpener openAddress{};
    std::function<void()> onClose{};
  };
  explicit TarvikUpdateDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  static TarvikUpdateDialogContent content(const TarvikUpdateStatus& status);
  /// "1.4.0 (빌드 57)", or the version alone without a build number.
  static std::string versionWithBuild(const std::string& version, std::optional<std::int64_t> buildNumber);
  /// White space runs become one blank, trimmed; over 240 characters it is cut to 240 and "…".
  static std::string brief(std::string_view message);
  /// "30% · 1.5 MB / 5.0 MB", or "512 B 받음" without a total.
  static std::string downloadLine(std::int64_t received, std::int64_t total);
  /// "1.5 MB", "2 KB", "512 B"; halves round upwards.
  static std::string formatBytes(std::int64_t bytes);

  Props props;
};

struct TarvikUpdateDialogOptions {
  /// None: no sessions to wait for (the customer workspace and the application menu).
  TarvikUpdateDialog::Counter runningSessionCount{};
};

/// Shows the update dialog for `service` over the root navigator of `context`; a tap
/// beside it closes it. Completes when it is closed.
awaitable<void> showTarvikUpdateDialog(engine::BuildContext& context, TarvikUpdateService& service,
                                       TarvikUpdateDialog::Counter unsavedDocuments,
                                       TarvikUpdateDialogOptions options = {});

}  // namespace tarvik
