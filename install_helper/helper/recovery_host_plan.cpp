#include "install_helper/helper/recovery_host_plan.hpp"

#include "install_helper/recovery/portable_recovery_primitives.hpp"
#include "install_helper/runtime/helper_services.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ferrow::helper {
namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// False when nobody waits: no FIFO, or no reader on it.
template <typename Error>
void signalReadyFifo(const std::string& path, const char* cannotOpen, const char* cannotSignal) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENXIO) return;
    throw Error(cannotOpen);
  }
  struct stat status {};
  const char byte = 'r';
  const bool fifo = ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
  const bool written = fifo && ::write(fd, &byte, 1) == 1;
  ::close(fd);
  if (!fifo) throw Error(cannotOpen);
  if (!written) throw Error(cannotSignal);
}

bool validFifoPath(std::string_view path, std::string_view stem, std::string_view nonce) {
  return path.starts_with('/') && path.find(std::string("/") + std::string(stem)) != std::string_view::npos &&
         path.size() > nonce.size() + 1 && path.ends_with(std::string("-") + std::string(nonce)) &&
         path.find('*') == std::string_view::npos && isLinuxNormalAbsolutePath(path);
}

}  // namespace

bool isRecoveryTransactionId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isLowerHex(text[i])) return false;
  }
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

ProtectedRecoveryHostPlan makeProtectedRecoveryHostPlan(const ProtectedHelperEndpointRecord& endpoint,
                                                        std::string_view transactionId, std::string_view nonce,
                                                        std::string_view readyDirectory) {
  (void)endpoint.toJson();
  if (!isRecoveryTransactionId(transactionId) || !recovery::isBase64UrlNonce(nonce)) {
    throw WindowsRecoveryHostError("Windows recovery task authority is invalid");
  }
  const std::string key = sha256HexOf(endpoint.helperPath).substr(0, 16);
  const std::string id(transactionId);
  ProtectedRecoveryHostPlan plan{
      .transactionId = id,
      .readinessNonce = std::string(nonce),
      .unitName = "ferrow-recovery-" + key + "-" + id + ".service",
      .readyFifoPath = std::string(readyDirectory) + "/recovery-ready-" + key + "-" + id + "-" + std::string(nonce),
      .helperPath = endpoint.helperPath,
      .arguments = "--recover-current " + id,
  };
  validateProtectedRecoveryHostPlan(plan);
  return plan;
}

void validateProtectedRecoveryHostPlan(const ProtectedRecoveryHostPlan& plan) {
  const bool valid =
      isRecoveryTransactionId(plan.transactionId) && recovery::isBase64UrlNonce(plan.readinessNonce) &&
      plan.unitName.starts_with("ferrow-recovery-") && plan.unitName.ends_with("-" + plan.transactionId + ".service") &&
      plan.unitName.find_first_of("*/ ") == std::string::npos &&
      validFifoPath(plan.readyFifoPath, "recovery-ready-", plan.readinessNonce) &&
      isLinuxNormalAbsolutePath(plan.helperPath) && linuxLeafName(plan.helperPath) == kHelperExecutableName &&
      plan.arguments == "--recover-current " + plan.transactionId;
  if (!valid) throw WindowsRecoveryHostError("Windows recovery task definition is invalid");
}

PortableRecoveryHostPlan makePortableRecoveryHostPlan(const recovery::PortableRecoveryEndpoint& endpoint,
                                                      std::string_view transactionId, std::string_view nonce,
                                                      std::string_view readyDirectory) {
  if (!isRecoveryTransactionId(transactionId) || !recovery::isBase64UrlNonce(nonce)) {
    throw WindowsPortableRecoveryHostError("portable recovery task authority is invalid");
  }
  endpoint.validate();
  const std::string key = endpoint.hostIdentitySha256.substr(0, 16);
  const std::string id(transactionId);
  PortableRecoveryHostPlan plan{
      .transactionId = id,
      .readinessNonce = std::string(nonce),
      .unitName = "ferrow-portable-" + key + "-" + id + ".service",
      .readyFifoPath =
          std::string(readyDirectory) + "/portable-recovery-ready-" + key + "-" + id + "-" + std::string(nonce),
      .helperPath = endpoint.helperPath,
      .arguments = "--portable-recover-current " + id,
  };
  validatePortableRecoveryHostPlan(plan);
  return plan;
}

void validatePortableRecoveryHostPlan(const PortableRecoveryHostPlan& plan) {
  const bool valid =
      isRecoveryTransactionId(plan.transactionId) && recovery::isBase64UrlNonce(plan.readinessNonce) &&
      plan.unitName.starts_with("ferrow-portable-") && plan.unitName.ends_with("-" + plan.transactionId + ".service") &&
      plan.unitName.find_first_of("*/ ") == std::string::npos &&
      validFifoPath(plan.readyFifoPath, "portable-recovery-ready-", plan.readinessNonce) &&
      isLinuxNormalAbsolutePath(plan.helperPath) && linuxLeafName(plan.helperPath) == kHelperExecutableName &&
      plan.arguments == "--portable-recover-current " + plan.transactionId;
  if (!valid) throw WindowsPortableRecoveryHostError("portable recovery task definition is invalid");
}

void signalProtectedRecoveryReadiness(const ProtectedRecoveryHostPlan& plan) {
  validateProtectedRecoveryHostPlan(plan);
  signalReadyFifo<WindowsRecoveryHostError>(plan.readyFifoPath, "Windows recovery readiness event cannot be opened",
                                            "Windows recovery readiness event cannot be signalled");
}

void signalPortableRecoveryReadiness(const PortableRecoveryHostPlan& plan) {
  validatePortableRecoveryHostPlan(plan);
  signalReadyFifo<WindowsPortableRecoveryHostError>(plan.readyFifoPath, "portable recovery readiness event cannot open",
                                                    "portable recovery readiness event cannot signal");
}

}  // namespace ferrow::helper
