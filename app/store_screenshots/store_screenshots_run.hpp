#pragma once

#include "app/builder/builder_sandbox.hpp"
#include "app/contracts/launch_posture.hpp"
#include "app/store_screenshots/store_screenshots_draft.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

class HostAllowList;
class PolicyProxyServer;
class RepositoryResolver;
class TarvikXtermSession;

/// The interactive Claude Code session that lays the screens out: one pseudo-terminal
/// session at a time, each behind an egress proxy of its own, started only in a trusted
/// repository. Refused hosts show in `blockedHosts`; allowing some resumes the same Claude
/// Code conversation. Owners await `close` before destroying the run.
class StoreScreenshotsRun final : public engine::ChangeNotifier {
 public:
  static constexpr platform::Duration kPollInterval = std::chrono::seconds(2);
  static constexpr std::string_view kUntrustedMessage =
      "이 저장소를 신뢰하지 않아 Claude Code 세션을 시작하지 않았어요. 스토어 스크린샷은 Claude 가 파일을 만들고 "
      "명령을 실행해야 해서 제한 모드로는 할 수 없어요. 설정 › 저장소 신뢰에서 이 저장소를 신뢰한 뒤 다시 시도해 주세요.";

  using ProxyStarter = std::function<awaitable<std::shared_ptr<PolicyProxyServer>>(HostAllowList)>;

  struct Options {
    boost::asio::any_io_executor executor;
    platform::Clock* clock = nullptr;
    TrustLookup trustOf{};
    /// The workspace services' resolver when none is given.
    std::shared_ptr<RepositoryResolver> resolver{};
    /// The launcher of one session, bound to that session's started proxy.
    BuilderSandbox::LauncherFactory makeLauncher{};
    /// A loopback proxy labelled "store-screenshots" when none is given.
    ProxyStarter startProxy{};
    /// Where the closes that the run's end finds still to do go; each runs to its end. The
    /// run's own when none is given.
    platform::TaskSet* endings = nullptr;
  };

  explicit StoreScreenshotsRun(Options options);
  ~StoreScreenshotsRun() override;

  awaitable<void> start(std::string command, std::string model, std::string workspacePath,
                        StoreScreenshotsRequest request);
  /// Allows `hosts` for this and every later session of the run and resumes the last
  /// started conversation with them.
  awaitable<void> allowAndResume(std::set<std::string> hosts);
  awaitable<void> stop();
  void refreshBlockedHosts();
  /// The app's folder under "store-assets", else "store-assets", when it exists.
  std::optional<std::string> resultsFolder() const;
  awaitable<void> close();

  /// The sandbox of a session: the proxy over the run's allowed hosts and `extraHosts`.
  std::shared_ptr<BuilderSandbox> storeScreenshotsSandbox(const std::set<std::string>& extraHosts) const;

  TarvikXtermSession* session() const { return session_.get(); }
  bool running() const { return running_; }
  bool starting() const { return starting_; }
  const std::vector<std::string>& blockedHosts() const { return blockedHosts_; }
  const std::set<std::string>& allowedExtraHosts() const { return allowedExtraHosts_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<StoreScreenshotsRequest>& request() const { return request_; }
  const std::optional<std::string>& workspacePath() const { return workspacePath_; }
  const std::string& sessionId() const { return sessionId_; }
  std::size_t retiredSessions() const { return retired_.size(); }

 private:
  struct Launch {
    std::string command;
    std::string model;
    std::string workspacePath;
    StoreScreenshotsRequest request;
  };

  awaitable<void> open(std::string prompt, bool resume);
  awaitable<void> shutdown();
  void watchExit(std::uint64_t generation, std::shared_ptr<BuilderSandbox> sandbox);
  void onExit(std::shared_ptr<BuilderSandbox> sandbox);
  void schedulePoll();
  void retire(std::unique_ptr<TarvikXtermSession> session);

  Options options_;
  std::unique_ptr<TarvikXtermSession> session_;
  bool running_ = false;
  bool starting_ = false;
  std::vector<std::string> blockedHosts_;
  std::set<std::string> allowedExtraHosts_;
  std::optional<std::string> error_;
  std::optional<StoreScreenshotsRequest> request_;
  std::optional<std::string> workspacePath_;

  std::string sessionId_;
  std::optional<Launch> launch_;
  std::uint64_t generation_ = 0;
  bool closed_ = false;
  std::shared_ptr<BuilderSandbox> sandbox_;
  std::optional<platform::WallTime> openedAt_;
  platform::Subscription poll_;
  platform::Subscription exitWatch_;
  std::vector<std::unique_ptr<TarvikXtermSession>> retired_;
  // The closing of ended sessions' sandboxes and the disposal of retired sessions.
  platform::TaskSet cleanups_;
  platform::WeakPtrFactory<StoreScreenshotsRun> weak_{this};
};

}  // namespace tarvik
