#include "app/workspace/parallel_work.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace tarvik {
namespace {

bool isStop(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& stop) {
    return stop.code() == boost::asio::error::operation_aborted;
  } catch (...) {
  }
  return false;
}

struct Shared {
  std::size_t count = 0;
  std::function<void(std::size_t)> task;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;
  std::exception_ptr error;

  void work() {
    while (true) {
      const auto index = next.fetch_add(1);
      if (index >= count) return;
      std::exception_ptr failure;
      try {
        task(index);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(mutex);
      if (failure && !error) error = failure;
      if (++done == count) finished.notify_all();
    }
  }
};

}  // namespace

void runInParallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (count == 1) {
    task(0);
    return;
  }
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->task = task;
  for (std::size_t i = 1; i < count; ++i) {
    boost::asio::post(platform::sharedThreadPool(), [shared] { shared->work(); });
  }
  shared->work();
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done == shared->count; });
  if (shared->error) std::rethrow_exception(shared->error);
}

awaitable<void> allOrFirstCause(awaitable<void> a, awaitable<void> b, awaitable<void> c) {
  namespace asio = boost::asio;
  const auto executor = co_await asio::this_coro::executor;
  auto [order, e0, e1, e2] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(a), asio::deferred),
                                                       asio::co_spawn(executor, std::move(b), asio::deferred),
                                                       asio::co_spawn(executor, std::move(c), asio::deferred))
          .async_wait(asio::experimental::wait_for_one_error(), asio::use_awaitable);
  const std::exception_ptr errors[] = {e0, e1, e2};
  std::exception_ptr stopped;
  for (const auto index : order) {
    const auto& error = errors[index];
    if (!error) continue;
    if (!isStop(error)) std::rethrow_exception(error);
    if (!stopped) stopped = error;
  }
  if (stopped) std::rethrow_exception(stopped);
}

}  // namespace tarvik
