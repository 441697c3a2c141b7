#pragma once

#include "install_helper/helper/native_install_interfaces.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::runtime::internal {

class NativeInstallSessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class NativeInstallSessionState : int {
  idle = 0,
  reserving = 1,
  prepared = 2,
  commitAccepted = 3,
  executing = 4,
  cancelling = 5,
  rolledBack = 6,
  completed = 7,
  failed = 8,
};

inline constexpr std::int64_t kReservationLifetimeMs = 300'000;

/// The state machine of one install: reserve, then a commit that repeats the reservation's
/// binding before it expires, then the execution once the caller has gone; or a cancel.
/// The clock (Unix milliseconds), the ready-token source and the digest are given, so the
/// session makes no system call of its own. A session destroyed while its transaction is
/// still prepared or accepted cancels it.
class NativeInstallSession {
 public:
  NativeInstallSession(NativeInstallRequestAuthorizerV1& authorizer, std::function<std::string()> readyTokenFn,
                       std::function<std::string(std::string_view)> sha256Fn, std::function<std::int64_t()> clockFn,
                       std::int64_t reservationLifetimeMs = kReservationLifetimeMs);
  ~NativeInstallSession();
  NativeInstallSession(const NativeInstallSession&) = delete;
  NativeInstallSession& operator=(const NativeInstallSession&) = delete;

  NativeInstallPreparedV1 reserve(std::string_view requestText);
  /// The acknowledgement: the reservation itself, unchanged.
  NativeInstallPreparedV1 commitAfterExit(std::string_view commandText);
  NativeInstallResultV1 cancelReservation(std::string_view commandText);
  NativeInstallResultV1 completeAfterCallerExit();
  NativeInstallResultV1 cancelFrom(NativeInstallSessionState expected);
  NativeInstallResultV1 cancelPrepared() { return cancelFrom(NativeInstallSessionState::prepared); }
  NativeInstallResultV1 cancelAccepted() { return cancelFrom(NativeInstallSessionState::commitAccepted); }
  void verifyCommandBinding(const NativeInstallCommandV1& command, std::string_view operation) const;

  NativeInstallSessionState state() const { return state_; }
  const NativeInstallPreparedV1& prepared() const { return prepared_; }

 private:
  NativeInstallResultV1 resultOf(std::string_view code, std::string_view outcome) const;

  NativeInstallRequestAuthorizerV1& authorizer_;
  std::function<std::string()> readyTokenFn_;
  std::function<std::string(std::string_view)> sha256Fn_;
  std::function<std::int64_t()> clockFn_;
  std::int64_t reservationLifetimeMs_;
  NativeInstallSessionState state_ = NativeInstallSessionState::idle;
  std::unique_ptr<NativeInstallPreparedTransactionV1> preparedTransaction_;
  NativeInstallPreparedV1 prepared_;
};

/// The exchange after the first frame: the reservation is answered "prepared", one command
/// is read before the expiry, a commit is acknowledged with the same bytes and executed once
/// the caller has exited, a cancel answered rolledBack. A failure after the reservation
/// cancels it. A request refused before its reservation (its caller or its release) is
/// answered with the refusal (`encodeRefusalMessage`); no other failure sends a frame.
void runOneShotInstallSession(NativeInstallSession& session, NativeInstallCallerExitMonitorFactoryV1& factory,
                              NativeInstallWireChannelV1& channel, std::string_view requestText);

}  // namespace ferrow::runtime::internal
