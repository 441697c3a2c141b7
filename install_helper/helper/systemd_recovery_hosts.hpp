#pragma once

#include "install_helper/helper/recovery_host_plan.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::helper {

/// The unit operations the recovery hosts need of the service manager.
class RecoveryUnitManager {
 public:
  virtual ~RecoveryUnitManager() = default;
  virtual void reload() = 0;
  /// Runs the unit at every boot (system) or login (user) from now on.
  virtual void enable(const std::string& unit) = 0;
  virtual void startNow(const std::string& unit) = 0;
  virtual void disable(const std::string& unit) = 0;
  /// Whether the unit is still starting or running.
  virtual bool active(const std::string& unit) = 0;
};

/// systemctl, for the system manager or (`user`) the user's own.
class SystemctlUnitManager final : public RecoveryUnitManager {
 public:
  explicit SystemctlUnitManager(bool user) : user_(user) {}
  void reload() override;
  void enable(const std::string& unit) override;
  void startNow(const std::string& unit) override;
  void disable(const std::string& unit) override;
  bool active(const std::string& unit) override;

 private:
  int run(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
  bool user_;
};

/// The unit file of a protected host: the helper's recovery mode for one transaction, as
/// root, at boot.
std::string protectedRecoveryUnitText(const ProtectedRecoveryHostPlan& plan);
/// The user unit of a portable host, started at login; and the autostart entry that stands
/// in for it where no user manager runs.
std::string portableRecoveryUnitText(const PortableRecoveryHostPlan& plan);
std::string portableRecoveryAutostartText(const PortableRecoveryHostPlan& plan);

/// The protected host as a root systemd unit in `unitDirectory`: created only when absent
/// and read back (bytes, owner root, mode 0644) before it is enabled and started; the
/// starter waits on the plan's FIFO, made new for this start, in slices of 25 ms, and fails
/// as soon as the unit is no longer active.
class SystemdProtectedRecoveryHostController final : public WindowsRecoveryHostController {
 public:
  SystemdProtectedRecoveryHostController(RecoveryUnitManager& units, std::filesystem::path unitDirectory);
  void start(const ProtectedRecoveryHostPlan& plan, std::uint32_t timeoutMs) override;
  void remove(const ProtectedRecoveryHostPlan& plan) override;

 private:
  RecoveryUnitManager& units_;
  std::filesystem::path unitDirectory_;
};

/// The portable host: a user unit started at login (enabled through `units`), or without a
/// user manager an autostart entry; either is read back (bytes, owner the user, no group or
/// world write) before it is trusted or removed. The host itself is started at once as a
/// direct child in a session of its own and watched by its pidfd every 25 ms.
class SystemdPortableRecoveryHostController final : public PortableWindowsRecoveryHostController {
 public:
  SystemdPortableRecoveryHostController(RecoveryUnitManager* units, std::filesystem::path unitDirectory,
                                        std::filesystem::path autostartDirectory);
  void start(const PortableRecoveryHostPlan& plan, std::uint32_t timeoutMs) override;
  void remove(const PortableRecoveryHostPlan& plan) override;

 private:
  std::filesystem::path entryPath(const PortableRecoveryHostPlan& plan) const;
  std::string entryText(const PortableRecoveryHostPlan& plan) const;
  RecoveryUnitManager* units_;
  std::filesystem::path unitDirectory_;
  std::filesystem::path autostartDirectory_;
};

/// The hosts the installed program uses: systemd's, or where systemd does not run the
/// system, none for protected installs and autostart entries for portable ones.
struct DefaultRecoveryHosts {
  std::unique_ptr<RecoveryUnitManager> systemUnits;
  std::unique_ptr<RecoveryUnitManager> userUnits;
  std::unique_ptr<WindowsRecoveryHostController> protectedHosts;
  std::unique_ptr<PortableWindowsRecoveryHostController> portableHosts;
};
DefaultRecoveryHosts makeDefaultRecoveryHosts();

}  // namespace ferrow::helper
