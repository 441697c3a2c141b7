#include "app/terminal/terminal_echo_priority.hpp"

#include <boost/asio/execution_context.hpp>

namespace tarvik {
namespace {

class EchoPriorityService final : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;
  explicit EchoPriorityService(boost::asio::execution_context& context) : service(context) {}
  TerminalEchoPriority priority;

 private:
  void shutdown() override {}
};

}  // namespace

TerminalEchoPriority& TerminalEchoPriority::of(const boost::asio::any_io_executor& executor) {
  return boost::asio::use_service<EchoPriorityService>(boost::asio::query(executor, boost::asio::execution::context))
      .priority;
}

void TerminalEchoPriority::keySent(int pid, platform::Clock& clock) {
  if (holder_) return;
  holder_ = pid;
  expiry_ = clock.callAfter(kWindow, [this] { close(); });
}

void TerminalEchoPriority::close() {
  holder_.reset();
  expiry_.cancel();
  waiters_.notifyAll();
}

awaitable<void> TerminalEchoPriority::awaitTurn(int pid) {
  while (holdsBack(pid)) co_await waiters_.wait();
}

}  // namespace tarvik
