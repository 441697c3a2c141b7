#include "platform/async/task_set.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace tarvik::platform {

struct TaskSet::State {
  boost::asio::any_io_executor executor;
  std::string logger;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::unique_ptr<boost::asio::cancellation_signal>> tasks;
  WaitList idle;
};

namespace {

// A task's end may end the owner of its set (a state the task held to its end), and the set's
// end then cancels the task it is finishing. Asio would throw that cancellation at the last
// step of delivering the task's completion, out of the loop's run; once the task is over,
// nothing is left to cancel.
awaitable<void> deliveredWhenCancelledAtItsEnd(awaitable<void> task) {
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

TaskSet::TaskSet(boost::asio::any_io_executor executor, std::string logger) : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->logger = std::move(logger);
}

TaskSet::~TaskSet() { cancelAll(); }

void TaskSet::spawn(awaitable<void> task) {
  auto state = state_;
  const auto id = state->nextId++;
  auto signal = std::make_unique<boost::asio::cancellation_signal>();
  auto slot = signal->slot();
  state->tasks.emplace(id, std::move(signal));
  boost::asio::co_spawn(state->executor, deliveredWhenCancelledAtItsEnd(std::move(task)),
                        boost::asio::bind_cancellation_slot(slot, [state, id](std::exception_ptr error) {
                          if (error && !isCancellation(error)) {
                            logError(state->logger, "task failed: " + errorText(error));
                          }
                          if (auto it = state->tasks.find(id); it != state->tasks.end()) {
                            // A cancellation queued against this signal must run before it dies.
                            boost::asio::post(state->executor, [signal = std::move(it->second)] {});
                            state->tasks.erase(it);
                          }
                          if (state->tasks.empty()) state->idle.notifyAll();
                        }));
}

void TaskSet::cancelAll() {
  std::vector<boost::asio::cancellation_signal*> signals;
  for (auto& [id, signal] : state_->tasks) signals.push_back(signal.get());
  for (auto* signal : signals) signal->emit(boost::asio::cancellation_type::terminal);
}

awaitable<void> TaskSet::drain() {
  auto state = state_;
  while (!state->tasks.empty()) co_await state->idle.wait();
}

std::size_t TaskSet::size() const { return state_->tasks.size(); }

}  // namespace tarvik::platform
