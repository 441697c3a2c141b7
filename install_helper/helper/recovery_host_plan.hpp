#pragma once

#include "install_helper/recovery/portable_recovery_endpoint.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::helper {

class WindowsRecoveryHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowsPortableRecoveryHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where the protected hosts' readiness FIFOs live.
inline constexpr std::string_view kProtectedReadyDirectory = "/run/ferrow";

/// Names one protected recovery host: a root systemd unit that runs the helper's recovery
/// mode for one transaction at every boot and once now, and the FIFO its starter waits on.
/// The endpoint key is the first 16 digits of the SHA-256 of the helper's path, so one
/// helper installation owns every unit whose name shares that prefix.
struct ProtectedRecoveryHostPlan {
  std::string transactionId;
  std::string readinessNonce;
  std::string unitName;         // "ferrow-recovery-" + key + "-" + id + ".service"
  std::string readyFifoPath;    // readyDirectory + "/recovery-ready-" + key + "-" + id + "-" + nonce
  std::string helperPath;
  std::string arguments;        // "--recover-current " + id
  bool operator==(const ProtectedRecoveryHostPlan&) const = default;
};

/// The same-user twin: a user unit started at login (or an autostart entry where no user
/// manager runs), running the user's stable helper copy.
struct PortableRecoveryHostPlan {
  std::string transactionId;
  std::string readinessNonce;
  std::string unitName;         // "ferrow-portable-" + id16 + "-" + id + ".service"
  std::string readyFifoPath;    // readyDirectory + "/portable-recovery-ready-" + id16 + "-" + id + "-" + nonce
  std::string helperPath;       // the stable copy
  std::string arguments;        // "--portable-recover-current " + id
  bool operator==(const PortableRecoveryHostPlan&) const = default;
};

/// A lower-case version-4 UUID.
bool isRecoveryTransactionId(std::string_view text);

ProtectedRecoveryHostPlan makeProtectedRecoveryHostPlan(const ProtectedHelperEndpointRecord& endpoint,
                                                        std::string_view transactionId, std::string_view nonce,
                                                        std::string_view readyDirectory = kProtectedReadyDirectory);
void validateProtectedRecoveryHostPlan(const ProtectedRecoveryHostPlan& plan);

/// `readyDirectory` is the user's runtime folder for the helper ("$XDG_RUNTIME_DIR/ferrow").
PortableRecoveryHostPlan makePortableRecoveryHostPlan(const recovery::PortableRecoveryEndpoint& endpoint,
                                                      std::string_view transactionId, std::string_view nonce,
                                                      std::string_view readyDirectory);
void validatePortableRecoveryHostPlan(const PortableRecoveryHostPlan& plan);

/// The host's side of readiness: one byte into the plan's FIFO when a starter waits on it.
/// Without a reader (a start at boot or login) nothing happens.
void signalProtectedRecoveryReadiness(const ProtectedRecoveryHostPlan& plan);
void signalPortableRecoveryReadiness(const PortableRecoveryHostPlan& plan);

/// Starts a host and returns once it signalled readiness; removes it for good.
class WindowsRecoveryHostController {
 public:
  virtual ~WindowsRecoveryHostController() = default;
  virtual void start(const ProtectedRecoveryHostPlan& plan, std::uint32_t timeoutMs) = 0;
  virtual void remove(const ProtectedRecoveryHostPlan& plan) = 0;
};

class PortableWindowsRecoveryHostController {
 public:
  virtual ~PortableWindowsRecoveryHostController() = default;
  virtual void start(const PortableRecoveryHostPlan& plan, std::uint32_t timeoutMs) = 0;
  virtual void remove(const PortableRecoveryHostPlan& plan) = 0;
};

}  // namespace ferrow::helper
