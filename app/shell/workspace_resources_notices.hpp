#pragma once

#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class BuilderSessionStore;
class CustomerController;
enum class CustomerConnectionStatus;

/// The strip over the agent-team sessions of a local workspace: the builder sessions'
/// save failure with "저장 다시 시도", or the offline-restore notice, and the count of stored
/// sessions set aside when the workspace was opened. Rebuilt whenever the store changes;
/// with nothing to say only the sessions view is shown.
class LocalWorkspaceStatus final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    BuilderSessionStore* store = nullptr;
    /// The agent-team sessions view that fills the rest.
    engine::WidgetRef sessions{};
    bool restoredOffline = false;
    std::size_t quarantinedSessions = 0;
  };
  static constexpr const char* kOfflineText =
      "오프라인으로 복원됨 · 로컬 작업은 저장됩니다. 서버 기능은 연결 후 사용할 수 있어요.";
  /// The line about stored sessions set aside, or none for zero.
  static std::optional<std::string> quarantineText(std::size_t count);

  explicit LocalWorkspaceStatus(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The texts of the connection banner for one status; `title` empty means no banner.
struct DesktopConnectionNoticeText {
  std::string title;
  std::string body;
  bool operator==(const DesktopConnectionNoticeText&) const = default;
};
DesktopConnectionNoticeText desktopConnectionNoticeText(CustomerConnectionStatus status,
                                                        const std::optional<std::string>& message);

/// What the connection banner shows, and its actions.
struct DesktopConnectionNoticeState {
  CustomerConnectionStatus status;
  std::optional<std::string> message{};
  /// A connection check runs: reconnect and sign-in wait.
  bool checking = false;
  std::function<void()> recheck{};
  std::function<void()> signInAgain{};
  std::function<void()> saveAll{};
  std::function<void()> showSessions{};
};
engine::WidgetRef desktopConnectionNoticeView(const DesktopConnectionNoticeState& state, engine::BuildContext& context);

/// The banner that tells the user about the session's connection: nothing while online;
/// "reconnected" with a way to the task board; "requires authentication" with save-all,
/// sign-in-again and reconnect; "offline" with reconnect. The actions sit inside the alert,
/// or below it when narrower than 720 or when the text scale makes 14-point type exceed 21.
/// Rebuilt on every change of the session controller.
class DesktopConnectionNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    CustomerController* controller = nullptr;
    std::function<void()> signInAgain{};
    std::function<void()> saveAll{};
    /// Shows the task board.
    std::function<void()> showSessions{};
  };
  static bool compact(double width, double textScale) { return width < 720 || 14 * textScale > 21; }

  explicit DesktopConnectionNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
