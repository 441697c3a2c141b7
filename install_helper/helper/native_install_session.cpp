#include "install_helper/helper/native_install_session.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/install_request.hpp"

#include <limits>

namespace ferrow::runtime::internal {
namespace {

using State = NativeInstallSessionState;

constexpr std::int64_t kMaxInstant = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void sessionFail(const char* message) { throw NativeInstallSessionError(message); }

}  // namespace

NativeInstallSession::NativeInstallSession(NativeInstallRequestAuthorizerV1& authorizer,
                                           std::function<std::string()> readyTokenFn,
                                           std::function<std::string(std::string_view)> sha256Fn,
                                           std::function<std::int64_t()> clockFn, std::int64_t reservationLifetimeMs)
    : authorizer_(authorizer),
      readyTokenFn_(std::move(readyTokenFn)),
      sha256Fn_(std::move(sha256Fn)),
      clockFn_(std::move(clockFn)),
      reservationLifetimeMs_(reservationLifetimeMs) {
  if (!readyTokenFn_ || !sha256Fn_ || !clockFn_ || reservationLifetimeMs_ < 1) {
    sessionFail("invalid one-shot session dependencies");
  }
}

NativeInstallSession::~NativeInstallSession() {
  if (preparedTransaction_ && (state_ == State::prepared || state_ == State::commitAccepted)) {
    try {
      preparedTransaction_->cancel();
    } catch (...) {
      helper::ignoreHelperFailure("a prepared transaction that fails to cancel is left to recovery");
    }
  }
}

NativeInstallPreparedV1 NativeInstallSession::reserve(std::string_view requestText) {
  if (state_ != State::idle) sessionFail("invalid one-shot session state");
  state_ = State::reserving;
  bool reserved = false;
  try {
    const NativeInstallRequestV1 request = decodeNativeInstallRequest(requestText);
    preparedTransaction_ = authorizer_.authorize(request);
    if (!preparedTransaction_ || preparedTransaction_->transactionId() != request.transactionId) {
      sessionFail("authorized transaction binding mismatch");
    }
    const std::string journal = preparedTransaction_->reserve();
    reserved = true;
    const std::string journalSha256 = sha256Fn_(journal);
    const std::int64_t now = clockFn_();
    if (now < 0 || now > kMaxInstant - reservationLifetimeMs_) sessionFail("reservation expiry overflow");
    NativeInstallPreparedV1 prepared{.protocolVersion = 1,
                                     .transactionId = request.transactionId,
                                     .readyToken = readyTokenFn_(),
                                     .journalSha256 = journalSha256,
                                     .helperEndpointIdentitySha256 = authorizer_.helperEndpointIdentitySha256(),
                                     .expiresAtUnixMilliseconds = now + reservationLifetimeMs_};
    (void)encodePreparedMessage(prepared);
    prepared_ = std::move(prepared);
    state_ = State::prepared;
    return prepared_;
  } catch (...) {
    if (!reserved) {
      state_ = preparedTransaction_ ? State::failed : State::rolledBack;
    } else {
      try {
        preparedTransaction_->cancel();
        state_ = State::rolledBack;
      } catch (...) {
        state_ = State::failed;
      }
    }
    throw;
  }
}

void NativeInstallSession::verifyCommandBinding(const NativeInstallCommandV1& command, std::string_view operation) const {
  if (command.operation != operation || command.protocolVersion != prepared_.protocolVersion ||
      command.transactionId != prepared_.transactionId || command.readyToken != prepared_.readyToken ||
      command.journalSha256 != prepared_.journalSha256 ||
      command.helperEndpointIdentitySha256 != prepared_.helperEndpointIdentitySha256) {
    sessionFail("reservation binding mismatch");
  }
}

NativeInstallPreparedV1 NativeInstallSession::commitAfterExit(std::string_view commandText) {
  if (state_ != State::prepared) sessionFail("invalid one-shot session state");
  verifyCommandBinding(decodeNativeInstallCommand(commandText), "commitAfterExit");
  if (prepared_.expiresAtUnixMilliseconds < clockFn_()) {
    cancelFrom(State::prepared);
    sessionFail("reservation expired before commit");
  }
  preparedTransaction_->acceptCommit();
  state_ = State::commitAccepted;
  return prepared_;
}

NativeInstallResultV1 NativeInstallSession::cancelReservation(std::string_view commandText) {
  if (state_ != State::prepared) sessionFail("invalid one-shot session state");
  verifyCommandBinding(decodeNativeInstallCommand(commandText), "cancelReservation");
  return cancelFrom(State::prepared);
}

NativeInstallResultV1 NativeInstallSession::cancelFrom(State expected) {
  if (state_ != expected) sessionFail("invalid one-shot session state");
  state_ = State::cancelling;
  try {
    preparedTransaction_->cancel();
  } catch (...) {
    state_ = State::failed;
    throw;
  }
  state_ = State::rolledBack;
  return resultOf("rolledBack", "oldTarget");
}

NativeInstallResultV1 NativeInstallSession::completeAfterCallerExit() {
  if (state_ != State::commitAccepted) sessionFail("invalid one-shot session state");
  state_ = State::executing;
  try {
    preparedTransaction_->executeAfterCallerExit();
  } catch (...) {
    state_ = State::failed;
    throw;
  }
  state_ = State::completed;
  // The new payload is the verified outcome of a completed execution.
  return resultOf("completed", "newTarget");
}

NativeInstallResultV1 NativeInstallSession::resultOf(std::string_view code, std::string_view outcome) const {
  return {.protocolVersion = 1,
          .transactionId = prepared_.transactionId,
          .resultCode = std::string(code),
          .verifiedOutcome = std::string(outcome),
          .journalSha256 = prepared_.journalSha256};
}

void runOneShotInstallSession(NativeInstallSession& session, NativeInstallCallerExitMonitorFactoryV1& factory,
                              NativeInstallWireChannelV1& channel, std::string_view requestText) {
  int phase = 0;
  std::string transactionId;
  try {
    const NativeInstallRequestV1 request = decodeNativeInstallRequest(requestText);
    transactionId = request.transactionId;
    std::unique_ptr<NativeInstallCallerExitMonitorV1> monitor;
    NativeInstallPreparedV1 prepared;
    try {
      monitor = factory.createMonitor(request.caller);
      if (!monitor) sessionFail("caller exit monitor is unavailable");
      prepared = session.reserve(requestText);
    } catch (const std::exception& error) {
      // Nothing is reserved: the caller learns why, so that it can say what was refused.
      try {
        channel.writeFrame(encodeRefusalMessage(refusalOf(transactionId, error.what())));
      } catch (...) {
        helper::ignoreHelperFailure("the caller may be gone; the refusal itself is reported");
      }
      throw;
    }
    phase = 1;
    channel.writeFrame(encodePreparedMessage(prepared));
    const std::string commandText = channel.readFrameBefore(prepared.expiresAtUnixMilliseconds);
    const NativeInstallCommandV1 command = decodeNativeInstallCommand(commandText);
    if (command.operation == "commitAfterExit") {
      const NativeInstallPreparedV1 acknowledgement = session.commitAfterExit(commandText);
      phase = 2;
      channel.writeFrame(encodePreparedMessage(acknowledgement));
      monitor->waitForExit(prepared.expiresAtUnixMilliseconds);
      phase = 3;
      session.completeAfterCallerExit();
      phase = 4;
    } else if (command.operation == "cancelReservation") {
      const NativeInstallResultV1 result = session.cancelReservation(commandText);
      phase = 4;
      channel.writeFrame(encodeResultMessage(result));
    } else {
      throwNativeInstallWireError("unsupportedOperation");
    }
  } catch (...) {
    if (phase == 1 && session.state() == NativeInstallSessionState::prepared) session.cancelPrepared();
    if (phase == 2 && session.state() == NativeInstallSessionState::commitAccepted) session.cancelAccepted();
    throw;
  }
}

}  // namespace ferrow::runtime::internal
