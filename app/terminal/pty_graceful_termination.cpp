#include "app/terminal/pty_graceful_termination.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <signal.h>

namespace tarvik {

awaitable<void> terminatePtyGracefully(platform::SharedResult<int> exitCode, platform::Duration grace,
                                       std::function<void(int signal)> kill, platform::Clock& clock) {
  using namespace boost::asio::experimental::awaitable_operators;
  kill(SIGHUP);
  auto raced = co_await (exitCode.get() || clock.sleepFor(grace));
  if (raced.index() == 1) kill(SIGKILL);
}

}  // namespace tarvik
