#include "app/workspace/replace_retry.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace tarvik {
namespace {

awaitable<void> pause(std::chrono::milliseconds delay) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

bool folderOrReadOnly(const platform::BeneathDirectory& root, const std::string& relative) {
  try {
    const auto st = root.status(relative);
    if (!st) return false;
    return S_ISDIR(st->st_mode) || (S_ISREG(st->st_mode) && (st->st_mode & 0222) == 0);
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

}  // namespace

std::string ReplaceRetryPolicy::toString() const {
  return "ReplaceRetryPolicy(" + std::to_string(attempts) + " × " + std::to_string(delay.count()) + "ms)";
}

ReplaceFailure::ReplaceFailure(ReplaceFailureKind kind, std::string path, std::string message, int attempts)
    : std::runtime_error("ReplaceFailure(" + std::string(platform::enumValueName(kind)) + " @ " + path + " after " +
                         std::to_string(attempts) + ": " + message + ")"),
      kind_(kind),
      path_(std::move(path)),
      message_(std::move(message)),
      attempts_(attempts) {}

bool isSharingError(int error) { return error == EBUSY || error == ETXTBSY; }
bool isAccessError(int error) { return error == EACCES || error == EPERM; }

awaitable<std::string> readFileWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                         ReplaceRetryPolicy policy) {
  for (int attempt = 1;; ++attempt) {
    auto work = [root, relative] { return root->readFile(relative); };
    try {
      co_return co_await platform::runOffLoop(std::move(work));
    } catch (const std::filesystem::filesystem_error& error) {
      if (!isSharingError(error.code().value()) || attempt >= policy.attempts) throw;
    }
    co_await pause(policy.delay);
  }
}

awaitable<void> retryFileOperation(std::shared_ptr<platform::BeneathDirectory> root, std::string failurePath,
                                   std::function<void()> operation, ReplaceRetryPolicy policy) {
  for (int attempt = 1;; ++attempt) {
    std::optional<ReplaceFailure> failure;
    try {
      auto work = operation;
      co_await platform::runOffLoop(std::move(work));
      co_return;
    } catch (const std::filesystem::filesystem_error& error) {
      const int code = error.code().value();
      // A full disk is not a conflict with anyone: the caller is told the disk's own error.
      if (code == ENOSPC || code == EDQUOT) throw;
      bool transient = isSharingError(code);
      if (isAccessError(code)) transient = !folderOrReadOnly(*root, failurePath);
      if (!transient) {
        const auto osMessage = code != 0 ? error.code().message() : std::string("os error 없음");
        failure.emplace(ReplaceFailureKind::conflict, root->absolute(failurePath).string(),
                        "조작할 수 없다 — " + std::string(error.what()) + " (" + osMessage + ")", attempt);
      } else if (attempt >= policy.attempts) {
        failure.emplace(ReplaceFailureKind::transient, root->absolute(failurePath).string(),
                        "일시 점유가 " + std::to_string(attempt) + "회 재시도 뒤에도 풀리지 않았다", attempt);
      }
    }
    if (failure) throw *failure;
    co_await pause(policy.delay);
  }
}

awaitable<void> replaceWithRetryFrom(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                     std::string bytes, ReplaceRetryPolicy policy,
                                     platform::BeneathReplaceOptions options) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  std::function<void()> operation = [root, relative, shared, options] { root->replaceFile(relative, *shared, options); };
  co_await retryFileOperation(root, relative, std::move(operation), policy);
}

awaitable<void> replaceWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string from, std::string to,
                                 platform::BeneathRename mode, ReplaceRetryPolicy policy) {
  std::function<void()> operation = [root, from, to, mode] { root->rename(from, to, mode); };
  co_await retryFileOperation(root, to, std::move(operation), policy);
}

awaitable<void> removeWithRetry(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                ReplaceRetryPolicy policy) {
  std::function<void()> operation = [root, relative] { root->removeFile(relative); };
  co_await retryFileOperation(root, relative, std::move(operation), policy);
}

}  // namespace tarvik
