#pragma once

#include "app/source_control/git_workspace_service.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

/// The source-control views' observable git state for one open folder: the latest
/// snapshot, the latest read failure and the notice of the latest write. Reads and writes
/// run strictly one at a time: a write refuses to start during a refresh, a refresh asked
/// for during a write is dropped, and refreshes asked for during a refresh fold into one
/// more read afterwards. Listeners hear when a read or write starts or ends and when the
/// notice is dismissed.
class GitWorkspaceController final : public engine::ChangeNotifier {
 public:
  /// Asked synchronously before every write; false cancels it.
  using CanWrite = std::function<bool()>;
  /// Awaited after every write attempt and the refresh that follows it.
  using OnWritten = std::function<awaitable<void>()>;

  GitWorkspaceController(boost::asio::any_io_executor executor, std::unique_ptr<GitWorkspaceService> service,
                         CanWrite canWrite, OnWritten onWritten);
  ~GitWorkspaceController() override;

  GitWorkspaceService& service() { return *service_; }
  /// None before the first successful read; kept when a later read fails.
  const GitSnapshotRef& snapshot() const { return snapshot_; }
  /// The failure of the latest read; none after a successful one.
  const std::optional<GitWriteFailure>& failure() const { return failure_; }
  /// Shared so that views can tell one notice from the next by identity.
  const std::shared_ptr<const GitWriteNotice>& notice() const { return notice_; }
  bool refreshing() const { return refreshing_; }
  bool writing() const { return writing_; }
  bool isDisposed() const { return disposed_; }

  awaitable<void> refresh();
  /// Stages `path` of the current snapshot, or unstages it when the snapshot has it staged.
  awaitable<void> stage(std::string path);
  /// True when the commit succeeded.
  awaitable<bool> commit(std::string message);
  /// Pushes from `snapshot`, or from the current snapshot when none is given.
  awaitable<void> push(GitSnapshotRef snapshot = nullptr);
  void dismiss();
  /// Runs `work` (a write, or a step that follows one) on the controller's own tasks, so
  /// that it runs to its end when the view that asked for it goes; the controller's end
  /// cancels it.
  void start(awaitable<void> work);
  /// Closes the service (killing a running git child) and drops the listeners; later
  /// results are dropped and no callback runs.
  void dispose() override;

 private:
  using Work = std::function<awaitable<std::shared_ptr<const GitWriteNotice>>(GitWorkspaceService&)>;
  awaitable<bool> runWrite(Work work, GitSnapshotRef pushSnapshot);
  void setNotice(std::shared_ptr<const GitWriteNotice> notice);

  std::unique_ptr<GitWorkspaceService> service_;
  CanWrite canWrite_;
  OnWritten onWritten_;
  GitSnapshotRef snapshot_;
  std::optional<GitWriteFailure> failure_;
  std::shared_ptr<const GitWriteNotice> notice_;
  bool refreshing_ = false;
  bool writing_ = false;
  bool refreshAgain_ = false;
  bool disposed_ = false;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<GitWorkspaceController> weak_{this};
};

}  // namespace tarvik
