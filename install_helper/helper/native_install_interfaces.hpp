#pragma once

#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/install_request_parts.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ferrow::runtime::internal {

/// One framed conversation with the caller. Deadlines are absolute, in Unix milliseconds.
class NativeInstallWireChannelV1 {
 public:
  virtual ~NativeInstallWireChannelV1() = default;
  /// One frame before the channel's own read deadline.
  virtual std::string readFrame() = 0;
  virtual std::string readFrameBefore(std::int64_t deadline) = 0;
  virtual void writeFrame(std::string_view message) = 0;
};

/// Waits until the frozen caller has exited.
class NativeInstallCallerExitMonitorV1 {
 public:
  virtual ~NativeInstallCallerExitMonitorV1() = default;
  virtual void waitForExit(std::int64_t deadline) = 0;
};

/// Freezes the caller's identity and checks it against the request's caller part.
class NativeInstallCallerExitMonitorFactoryV1 {
 public:
  virtual ~NativeInstallCallerExitMonitorFactoryV1() = default;
  virtual std::unique_ptr<NativeInstallCallerExitMonitorV1> createMonitor(const NativeInstallCallerV1& caller) = 0;
};

}  // namespace ferrow::runtime::internal

namespace ferrow::runtime::internal {

/// One reserved install, driven by the session: reserve, then acceptCommit, then
/// executeAfterCallerExit once the caller has exited; or cancel before the execution.
class NativeInstallPreparedTransactionV1 {
 public:
  virtual ~NativeInstallPreparedTransactionV1() = default;
  virtual const std::string& transactionId() const = 0;
  /// Makes the install durable and recoverable; the prepared journal text.
  virtual std::string reserve() = 0;
  virtual void acceptCommit() = 0;
  virtual void executeAfterCallerExit() = 0;
  virtual void cancel() = 0;
};

}  // namespace ferrow::runtime::internal

namespace ferrow::runtime::internal {

/// Turns one decoded install request into one prepared transaction, or refuses it.
class NativeInstallRequestAuthorizerV1 {
 public:
  virtual ~NativeInstallRequestAuthorizerV1() = default;
  /// The sealed policy's helper digest, copied into the prepared answer.
  virtual const std::string& helperEndpointIdentitySha256() const = 0;
  virtual std::unique_ptr<NativeInstallPreparedTransactionV1> authorize(const NativeInstallRequestV1& request) = 0;
};

}  // namespace ferrow::runtime::internal
