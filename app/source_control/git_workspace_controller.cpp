#include "app/source_control/git_workspace_controller.hpp"

#include <exception>

namespace tarvik {
namespace {

using NoticeRef = std::shared_ptr<const GitWriteNotice>;

awaitable<NoticeRef> stageWork(GitWorkspaceService& service, GitSnapshotRef snapshot, std::string path, bool staged) {
  co_await service.stage(std::move(snapshot), std::move(path), staged);
  co_return nullptr;
}

awaitable<NoticeRef> commitWork(GitWorkspaceService& service, GitSnapshotRef snapshot, std::string message) {
  auto committed = co_await service.commit(std::move(snapshot), std::move(message));
  co_return std::make_shared<const GitWriteNotice>(std::move(committed));
}

awaitable<NoticeRef> pushWork(GitWorkspaceService& service, GitSnapshotRef snapshot) {
  auto pushed = co_await service.push(std::move(snapshot));
  co_return std::make_shared<const GitWriteNotice>(std::move(pushed));
}

}  // namespace

GitWorkspaceController::GitWorkspaceController(boost::asio::any_io_executor executor,
                                               std::unique_ptr<GitWorkspaceService> service, CanWrite canWrite,
                                               OnWritten onWritten)
    : service_(std::move(service)),
      canWrite_(std::move(canWrite)),
      onWritten_(std::move(onWritten)),
      tasks_(std::move(executor), "tarvik.source_control") {}

GitWorkspaceController::~GitWorkspaceController() {
  disposed_ = true;
  weak_.invalidate();
  service_->close();
}

awaitable<void> GitWorkspaceController::refresh() {
  const auto weak = weak_.weak();
  if (disposed_ || writing_) co_return;
  if (refreshing_) {
    refreshAgain_ = true;
    co_return;
  }
  refreshing_ = true;
  notifyListeners();

  std::exception_ptr unexpected;
  try {
    auto fresh = co_await service_->read();
    if (!weak || disposed_) co_return;
    snapshot_ = std::move(fresh);
    failure_.reset();
  } catch (const GitWriteFailure& failure) {
    if (!weak || disposed_) co_return;
    failure_ = failure;
  } catch (...) {
    if (!weak || disposed_) throw;
    unexpected = std::current_exception();
  }
  refreshing_ = false;
  notifyListeners();
  if (refreshAgain_ && !disposed_) {
    refreshAgain_ = false;
    tasks_.spawn(refresh());
  }
  if (unexpected) std::rethrow_exception(unexpected);
}

awaitable<bool> GitWorkspaceController::runWrite(Work work, GitSnapshotRef pushSnapshot) {
  const auto weak = weak_.weak();
  if (disposed_ || writing_ || refreshing_ || failure_) co_return false;
  if (!canWrite_ || !canWrite_()) co_return false;
  writing_ = true;
  notifyListeners();

  bool succeeded = false;
  std::exception_ptr unexpected;
  try {
    auto notice = co_await work(*service_);
    if (!weak) co_return false;
    if (notice && !disposed_) setNotice(std::move(notice));
    succeeded = true;
  } catch (const GitWriteFailure& failure) {
    if (!weak) co_return false;
    if (!disposed_) setNotice(std::make_shared<const GitWriteNotice>(GitWriteProblem{failure, pushSnapshot}));
  } catch (...) {
    if (!weak) throw;
    unexpected = std::current_exception();
  }
  if (!disposed_) {
    writing_ = false;
    notifyListeners();
    co_await refresh();
    if (weak && !disposed_ && onWritten_) {
      // A copy in this frame: a coroutine lambda's captures live in its closure, which
      // must outlive the call even if the controller goes first.
      const auto onWritten = onWritten_;
      auto written = onWritten();
      co_await std::move(written);
    }
  }
  if (unexpected) std::rethrow_exception(unexpected);
  co_return succeeded;
}

void GitWorkspaceController::setNotice(std::shared_ptr<const GitWriteNotice> notice) { notice_ = std::move(notice); }

awaitable<void> GitWorkspaceController::stage(std::string path) {
  if (!snapshot_) co_return;
  const bool staged = snapshot_->isStaged(path);
  Work work = [snapshot = snapshot_, path = std::move(path), staged](GitWorkspaceService& service) {
    return stageWork(service, snapshot, path, staged);
  };
  co_await runWrite(std::move(work), nullptr);
}

awaitable<bool> GitWorkspaceController::commit(std::string message) {
  if (!snapshot_) co_return false;
  Work work = [snapshot = snapshot_, message = std::move(message)](GitWorkspaceService& service) {
    return commitWork(service, snapshot, message);
  };
  co_return co_await runWrite(std::move(work), nullptr);
}

awaitable<void> GitWorkspaceController::push(GitSnapshotRef snapshot) {
  auto used = snapshot ? std::move(snapshot) : snapshot_;
  if (!used) co_return;
  Work work = [used](GitWorkspaceService& service) { return pushWork(service, used); };
  co_await runWrite(std::move(work), used);
}

void GitWorkspaceController::start(awaitable<void> work) { tasks_.spawn(std::move(work)); }

void GitWorkspaceController::dismiss() {
  if (disposed_) return;
  notice_.reset();
  notifyListeners();
}

void GitWorkspaceController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  service_->close();
  ChangeNotifier::dispose();
}

}  // namespace tarvik
