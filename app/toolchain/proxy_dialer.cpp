#include "app/toolchain/proxy_dialer.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace tarvik {

namespace asio = boost::asio;
using asio::ip::tcp;

awaitable<tcp::socket> SystemProxyDialer::connect(asio::ip::address address, std::uint16_t port) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  asio::steady_timer timer(executor, timeout);
  const tcp::endpoint endpoint(address, port);
  auto raced = co_await (socket.async_connect(endpoint, asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
  if (raced.index() == 1) throw boost::system::system_error(asio::error::timed_out);
  socket.set_option(tcp::no_delay(true));
  co_return socket;
}

awaitable<std::vector<asio::ip::address>> SystemProxyResolver::resolve(const std::string& host) {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  auto results = co_await resolver.async_resolve(host, "", asio::use_awaitable);
  std::vector<asio::ip::address> out;
  for (const auto& entry : results) out.push_back(entry.endpoint().address());
  co_return out;
}

}  // namespace tarvik
