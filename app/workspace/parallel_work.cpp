#include "app/workspace/parallel_work.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace tarvik {
namespace {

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

}  // namespace tarvik
