#include "install_helper/helper/helper_dispatch.hpp"

#include "install_helper/helper/native_install_session.hpp"
#include "install_helper/helper/one_shot_channel.hpp"
#include "install_helper/helper/prepared_transactions.hpp"
#include "install_helper/recovery/persistent_recovery_request.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <limits>

namespace ferrow::helper {
namespace {

using transactions::UniqueHandle;

constexpr std::int64_t kMaxDispatchInstant = std::numeric_limits<std::int64_t>::max();

void waitForCallerExitWithoutLimit(int pidfd) {
  pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready != 1 || (entry.revents & POLLIN) == 0) {
    throw WindowsOneShotTransportError("pending recovery caller exit wait failed");
  }
}

void answerRecoveryQuestion(const HelperDispatchInputs& inputs, WindowsOneShotPipeChannel& channel,
                            std::string_view frame) {
  const recovery::PersistentRecoveryRequest request = recovery::parsePersistentRecoveryRequest(frame);
  if (request.requestNonce != inputs.nonce || request.policyId != inputs.policy->policyId ||
      request.packageId != inputs.policy->applicationPackageId) {
    throw NamedPipeTransportError("persistent recovery request transport binding changed");
  }
  if (request.operation == "recoverPendingInstall") {
    throw NamedPipeTransportError("direct persistent recovery is not an app-facing operation");
  }
  const recovery::RecoveryCallerProcess caller{.pid = inputs.peer.pid, .pidfd = inputs.peer.pidfd, .uid = inputs.peer.uid};
  recovery::RecoveryCoordinatorEnvironment environment = inputs.recoveryEnvironment
                                                             ? inputs.recoveryEnvironment()
                                                             : recovery::defaultRecoveryEnvironment(*inputs.policy);
  recovery::WindowsPersistentRecoveryCoordinator coordinator(*inputs.policy, &caller, std::move(environment));
  if (request.operation == "queryTransaction") {
    channel.writeFrame(runtime::internal::encodeTransactionStatusMessage(coordinator.queryTransaction(request.transactionId)));
    return;
  }
  // The relaunch runs as the caller's user, with the session it had while it still runs.
  const std::unique_ptr<transactions::WindowsProcessLauncher> launcher = makeCallerLauncher(inputs.peer);
  coordinator.resolvePendingInstallAfterExit(
      request.transactionId,
      [&](const runtime::internal::NativeInstallTransactionStatusV1& status) {
        channel.writeFrame(runtime::internal::encodeTransactionStatusMessage(status));
        waitForCallerExitWithoutLimit(inputs.peer.pidfd);
      },
      launcher.get());
}

}  // namespace

bool hasOperationField(std::string_view text) {
  const runtime::internal::JsonValue value = runtime::internal::parseJson(text);
  return value.asObject().contains("operation");
}

void dispatchHelperRequest(const HelperDispatchInputs& inputs) {
  if (!inputs.clockFn || inputs.firstFrameWindowMs == 0) {
    throw WindowsOneShotTransportError("invalid helper dispatch timing dependencies");
  }
  const std::int64_t now = inputs.clockFn();
  if (now < 0 || now > kMaxDispatchInstant - static_cast<std::int64_t>(inputs.firstFrameWindowMs)) {
    throw WindowsOneShotTransportError("helper dispatch deadline overflow");
  }
  if (inputs.peer.pidfd < 0 || inputs.peer.socket < 0 || inputs.policy == nullptr) {
    throw WindowsOneShotTransportError("named-pipe caller cannot be retained");
  }
  WindowsOneShotPipeChannel channel(inputs.peer.socket, inputs.peer.pidfd, now + inputs.firstFrameWindowMs);
  const std::string frame = channel.readFrame();
  if (hasOperationField(frame)) {
    answerRecoveryQuestion(inputs, channel, frame);
    return;
  }
  runDispatchedInstallSession(inputs, frame);
}

void runDispatchedInstallSession(const HelperDispatchInputs& inputs, std::string_view firstFrame) {
  if (!inputs.clockFn || inputs.firstFrameWindowMs == 0 || firstFrame.empty() || inputs.authorizer == nullptr ||
      inputs.policy == nullptr) {
    throw WindowsOneShotTransportError("invalid dispatched one-shot session dependencies");
  }
  const std::int64_t now = inputs.clockFn();
  if (now < 0 || now > kMaxDispatchInstant - static_cast<std::int64_t>(inputs.firstFrameWindowMs)) {
    throw WindowsOneShotTransportError("one-shot startup deadline overflow");
  }
  // A descriptor of its own for the session, naming the very process the socket's peer is.
  const UniqueHandle caller(inputs.peer.pidfd < 0 ? -1 : ::fcntl(inputs.peer.pidfd, F_DUPFD_CLOEXEC, 0));
  if (!caller.valid()) throw WindowsOneShotTransportError("named-pipe caller cannot be retained");
  WindowsOneShotPipeChannel channel(inputs.peer.socket, caller.get(), now + inputs.firstFrameWindowMs);
  CallerPeer peer = inputs.peer;
  peer.pidfd = caller.get();
  WindowsCallerExitMonitorFactory factory(peer, *inputs.policy, inputs.rootKeys);
  runtime::internal::NativeInstallSession session(*inputs.authorizer, inputs.readyTokenFn, inputs.sha256Fn,
                                                  inputs.clockFn, inputs.reservationLifetimeMs);
  runtime::internal::runOneShotInstallSession(session, factory, channel, firstFrame);
}

}  // namespace ferrow::helper
