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
  struct Task {
    std::unique_ptr<boost::asio::cancellation_signal> signal;
    // A start asked for outside the loop's handlers waits for the loop's next turn; a
    // cancellation that comes before it is held until the task has begun.
    bool begun = false;
    bool cancelHeld = false;
  };
  boost::asio::any_io_executor executor;
  std::string logger;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Task> tasks;
  WaitList idle;

  void emitCancel(std::uint64_t id);
  static awaitable<void> run(std::shared_ptr<State> state, std::uint64_t id, awaitable<void> task);
};

void TaskSet::State::emitCancel(std::uint64_t id) {
  if (auto it = tasks.find(id); it != tasks.end()) it->second.signal->emit(boost::asio::cancellation_type::terminal);
}

// Runs a task of the set.
//
// Its beginning: a cancellation emitted before the task's coroutine has begun marks Asio's
// own frame cancelled, which then throws out of the loop's run instead of into the task.
// The set holds such a cancellation back and sends it once the task has begun, so the task
// ends at its first cancellable `co_await` as one started from inside the loop does.
//
// Its end: the end may end the owner of the set (a state the task held to its end), and the
// set's end then cancels the task it is finishing. Asio would throw that cancellation at the
// last step of delivering the task's completion, out of the loop's run; once the task is
// over, nothing is left to cancel.
awaitable<void> TaskSet::State::run(std::shared_ptr<State> state, std::uint64_t id, awaitable<void> task) {
  if (auto it = state->tasks.find(id); it != state->tasks.end()) {
    it->second.begun = true;
    if (it->second.cancelHeld) boost::asio::post(state->executor, [state, id] { state->emitCancel(id); });
  }
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  if (failure) std::rethrow_exception(failure);
}

TaskSet::TaskSet(boost::asio::any_io_executor executor, std::string logger) : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->logger = std::move(logger);
}

TaskSet::~TaskSet() { cancelTasks(); }

void TaskSet::spawn(awaitable<void> task) {
  thread_.check("TaskSet::spawn");
  auto state = state_;
  const auto id = state->nextId++;
  auto signal = std::make_unique<boost::asio::cancellation_signal>();
  auto slot = signal->slot();
  state->tasks.emplace(id, State::Task{.signal = std::move(signal)});
  boost::asio::co_spawn(state->executor, State::run(state, id, std::move(task)),
                        boost::asio::bind_cancellation_slot(slot, [state, id](std::exception_ptr error) {
                          if (error && !isCancellation(error)) {
                            logError(state->logger, "task failed: " + errorText(error));
                          }
                          if (auto it = state->tasks.find(id); it != state->tasks.end()) {
                            // A cancellation queued against this signal must run before it dies.
                            boost::asio::post(state->executor, [signal = std::move(it->second.signal)] {});
                            state->tasks.erase(it);
                          }
                          if (state->tasks.empty()) state->idle.notifyAll();
                        }));
}

void TaskSet::cancelAll() {
  thread_.check("TaskSet::cancelAll");
  cancelTasks();
}

void TaskSet::cancelTasks() {
  std::vector<std::uint64_t> begun;
  for (auto& [id, task] : state_->tasks) {
    if (task.begun) {
      begun.push_back(id);
    } else {
      task.cancelHeld = true;
    }
  }
  // An emit may end a task and so change the map.
  for (const auto id : begun) state_->emitCancel(id);
}

awaitable<void> TaskSet::drain() {
  thread_.check("TaskSet::drain");
  auto state = state_;
  while (!state->tasks.empty()) co_await state->idle.wait();
}

std::size_t TaskSet::size() const {
  thread_.check("TaskSet::size");
  return state_->tasks.size();
}

}  // namespace tarvik::platform
