#include "platform/async/clock.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/wait_list.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace tarvik::platform {

awaitable<void> Clock::sleepFor(Duration delay) { return sleepUntil(now() + delay); }

TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

awaitable<void> SystemClock::sleepUntil(TimePoint deadline) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

Subscription SystemClock::callAt(TimePoint deadline, std::function<void()> callback) {
  auto timer = std::make_shared<boost::asio::steady_timer>(context_, deadline);
  // Cancelling the timer does not recall a completion that is already queued, so the
  // subscription also marks the callback as ended.
  auto ended = std::make_shared<bool>(false);
  timer->async_wait([timer, ended, callback = std::move(callback)](const boost::system::error_code& error) {
    if (!error && !*ended) callback();
  });
  return Subscription([weak = std::weak_ptr<boost::asio::steady_timer>(timer), ended] {
    *ended = true;
    if (auto t = weak.lock()) t->cancel();
  });
}

FakeClock::FakeClock(boost::asio::io_context& context, WallTime wallStart)
    : context_(context), now_(TimePoint(std::chrono::hours(1))), start_(now_), wallStart_(wallStart) {}

FakeClock::~FakeClock() = default;

WallTime FakeClock::wallNow() const {
  return wallStart_ + std::chrono::duration_cast<WallTime::duration>(now_ - start_);
}

awaitable<void> FakeClock::sleepUntil(TimePoint deadline) {
  if (deadline <= now_) co_return;
  auto list = std::make_shared<WaitList>();
  auto subscription = callAt(deadline, [list] { list->notifyAll(); });
  co_await list->wait();
}

Subscription FakeClock::callAt(TimePoint deadline, std::function<void()> callback) {
  const Key key{deadline, nextSeq_++};
  timers_.emplace(key, std::move(callback));
  return Subscription([weak = weak_.weak(), key] {
    if (weak) weak->timers_.erase(key);
  });
}

void FakeClock::flush() {
  if (context_.stopped()) context_.restart();
  context_.poll();
}

void FakeClock::advance(Duration delay) {
  const TimePoint target = now_ + delay;
  flush();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto node = timers_.extract(timers_.begin());
    now_ = node.key().first;
    node.mapped()();
    flush();
  }
  now_ = target;
  flush();
}

}  // namespace tarvik::platform
