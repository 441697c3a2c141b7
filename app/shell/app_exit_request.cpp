#include "app/shell/app_exit_request.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/base/log.hpp"

#include <exception>
#include <string>

namespace tarvik {
namespace {
constexpr std::string_view kExitLogger = "tarvik.workspace";
}  // namespace

AppExitRequest::AppExitRequest(boost::asio::any_io_executor executor, std::function<void()> exit)
    : exit_(std::move(exit)), tasks_(std::move(executor), std::string(kExitLogger)) {}

AppExitRequest::~AppExitRequest() = default;

std::uint64_t AppExitRequest::setHandler(Handler handler) {
  handler_ = std::move(handler);
  return ++handlerId_;
}

void AppExitRequest::clearHandler(std::uint64_t id) {
  if (id == handlerId_) handler_ = {};
}

void AppExitRequest::request() {
  if (pending_) return;
  if (!handler_) {
    if (exit_) exit_();
    return;
  }
  pending_ = true;
  tasks_.spawn(answer(weak_.weak(), handler_));
}

awaitable<void> AppExitRequest::answer(platform::WeakPtr<AppExitRequest> weak, Handler handler) {
  AppExitResponse response = AppExitResponse::cancel;
  try {
    response = co_await handler();
  } catch (const std::exception& error) {
    if (platform::isCancellation(std::current_exception())) throw;
    // Whatever was left unsaved stays: the program keeps running.
    platform::logWarning(kExitLogger, std::string("the exit request failed: ") + error.what());
  }
  if (!weak) co_return;
  weak->pending_ = false;
  if (response == AppExitResponse::exit && weak->exit_) weak->exit_();
}

}  // namespace tarvik
