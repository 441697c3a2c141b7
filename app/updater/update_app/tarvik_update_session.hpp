#pragma once

#include "app/updater/ferrow/update_state.hpp"
#include "app/updater/update_app/tarvik_update_status.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class FerrowController;

/// The status the controller's state shows, none for the states the session leaves as they are.
std::optional<TarvikUpdateStatus> tarvikUpdateStatusOfState(const UpdateState& state);
/// The status a check's answer shows.
TarvikUpdateStatus tarvikUpdateStatusOfCheck(const ManualUpdateCheckResult& result);

/// The updater as the update dialog sees it: one status and a few operations, none of
/// which fails towards its caller. Listeners hear every status that is set.
class TarvikUpdateSession : public engine::ChangeNotifier {
 public:
  virtual const TarvikUpdateStatus& status() const = 0;
  virtual awaitable<void> check() = 0;
  virtual awaitable<void> download() = 0;
  virtual awaitable<void> install() = 0;
  virtual awaitable<void> openFreshInstall() = 0;
  virtual awaitable<void> recoverPendingInstall() = 0;

  /// Runs `operation`, one of the above, for a caller that does not wait for it, such as a
  /// dialog that may close first. A caller that holds the session in the operation keeps it
  /// until the operation ends; the session's end stops what is left.
  void start(const boost::asio::any_io_executor& executor, awaitable<void> operation);

 private:
  std::optional<platform::TaskSet> started_;
};

/// A session that cannot do anything: one status, fixed at construction.
class StaticUpdateSession final : public TarvikUpdateSession {
 public:
  explicit StaticUpdateSession(TarvikUpdateStatus status) : status_(std::move(status)) {}
  const TarvikUpdateStatus& status() const override { return status_; }
  awaitable<void> check() override;
  awaitable<void> download() override;
  awaitable<void> install() override;
  awaitable<void> openFreshInstall() override;
  awaitable<void> recoverPendingInstall() override;

 private:
  TarvikUpdateStatus status_;
};

/// Runs the relaunch action (the controller's install hand-off) after whatever must happen first.
using UpdateRelaunchCallback = std::function<awaitable<void>(std::function<awaitable<void>()> action)>;

/// The session over the updater controller. `check`, `download` and `install` each run
/// at most once at a time: a second call while one runs waits for the same run. The
/// recovery runs once per session, and checks wait for it. Loop thread only; the
/// controller must outlive the session.
class FerrowUpdateSession final : public TarvikUpdateSession {
 public:
  FerrowUpdateSession(boost::asio::any_io_executor executor, std::shared_ptr<FerrowController> controller,
                      UpdateRelaunchCallback relaunch);
  ~FerrowUpdateSession() override;

  const TarvikUpdateStatus& status() const override { return status_; }
  awaitable<void> check() override;
  awaitable<void> download() override;
  awaitable<void> install() override;
  awaitable<void> openFreshInstall() override;
  awaitable<void> recoverPendingInstall() override;

  FerrowController& controller() const { return *controller_; }

 private:
  using Operation = awaitable<void> (FerrowUpdateSession::*)();
  awaitable<void> once(const std::string& name, Operation operation);
  awaitable<void> runNamed(std::string name, Operation operation, platform::SharedResult<void> result);
  awaitable<void> runCheck();
  awaitable<void> runDownload();
  awaitable<void> runInstall();
  awaitable<void> runRecover();
  void set(TarvikUpdateStatus status);
  void showRecoveryFailure(std::string message);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<FerrowController> controller_;
  UpdateRelaunchCallback relaunch_;
  TarvikUpdateStatus status_ = TarvikUpdateIdle{};
  bool recoveryFailureShown_ = false;
  std::optional<platform::SharedResult<void>> recovery_;
  std::map<std::string, platform::SharedResult<void>> inFlight_;
  platform::Subscription subscription_;
  /// The named operations; the session's end stops them.
  platform::TaskSet operations_;
  platform::WeakPtrFactory<FerrowUpdateSession> weak_{this};
};

}  // namespace tarvik
