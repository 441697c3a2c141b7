#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

/// Opens the egress proxy's upstream connections.
class ProxyDialer {
 public:
  virtual ~ProxyDialer() = default;
  /// A connected socket on the caller's executor, or an exception.
  virtual awaitable<boost::asio::ip::tcp::socket> connect(boost::asio::ip::address address, std::uint16_t port) = 0;
};

/// Connects directly, giving up on one address after 15 seconds.
class SystemProxyDialer final : public ProxyDialer {
 public:
  static constexpr std::chrono::seconds timeout{15};
  awaitable<boost::asio::ip::tcp::socket> connect(boost::asio::ip::address address, std::uint16_t port) override;
};

/// Resolves the egress proxy's target names.
class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;
  /// The addresses in the resolver's order; throws when the name does not resolve.
  virtual awaitable<std::vector<boost::asio::ip::address>> resolve(const std::string& host) = 0;
};

/// The system's resolver.
class SystemProxyResolver final : public ProxyResolver {
 public:
  awaitable<std::vector<boost::asio::ip::address>> resolve(const std::string& host) override;
};

}  // namespace tarvik
