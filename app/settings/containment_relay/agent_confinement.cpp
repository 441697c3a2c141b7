#include "app/settings/containment_relay/agent_confinement.hpp"

#include <seccomp.h>

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace tarvik {
namespace {

bool setLimit(int resource, std::uint64_t value) {
  if (value == 0) return true;
  const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  return ::setrlimit(resource, &limit) == 0;
}

/// Calls refused outright, by name, so that one missing on this kernel or architecture is
/// passed over.
constexpr std::initializer_list<const char*> kRefused{
    // the kernel's key store
    "add_key", "keyctl", "request_key",
    // other processes' memory and execution
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_getfd",
    // namespaces and mounts
    "unshare", "setns", "mount", "umount", "umount2", "pivot_root", "chroot", "open_tree", "move_mount", "fsopen",
    "fsconfig", "fsmount", "fspick", "mount_setattr",
    // file handles bypass the file view
    "name_to_handle_at", "open_by_handle_at",
    // kernel code, the machine's clock, log, swap, accounting and quotas
    "init_module", "finit_module", "delete_module", "kexec_load", "kexec_file_load", "bpf", "perf_event_open",
    "syslog", "acct", "quotactl", "swapon", "swapoff", "reboot", "settimeofday", "clock_settime", "clock_adjtime",
    "adjtimex", "uselib", "iopl", "ioperm", "lookup_dcookie", "vhangup",
    // memory placement across the machine
    "move_pages", "mbind", "get_mempolicy", "set_mempolicy", "migrate_pages", "userfaultfd"};

}  // namespace

std::string confineAgent(const RelayLimits& limits) {
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return "seccomp_init failed";
  int failed = 0;
  const auto refuse = [&](int call, unsigned count, const scmp_arg_cmp* conditions, int error) {
    if (call == __NR_SCMP_ERROR || failed != 0) return;
    failed = ::seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(error), call, count, conditions);
  };
  for (const char* name : kRefused) refuse(::seccomp_syscall_resolve_name(name), 0, nullptr, EPERM);
  // The request is an int: its upper half is masked off, as the kernel does.
  for (const unsigned long request : {static_cast<unsigned long>(TIOCSTI), static_cast<unsigned long>(TIOCLINUX)}) {
    const scmp_arg_cmp condition = SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, request);
    refuse(::seccomp_syscall_resolve_name("ioctl"), 1, &condition, EPERM);
  }
  const scmp_arg_cmp newUser = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER);
  refuse(::seccomp_syscall_resolve_name("clone"), 1, &newUser, EPERM);
  refuse(::seccomp_syscall_resolve_name("clone3"), 0, nullptr, ENOSYS);
  if (failed == 0) failed = ::seccomp_load(filter);
  ::seccomp_release(filter);
  if (failed != 0) return std::string("seccomp: ") + std::strerror(-failed);
  // Last, so that nothing of ours runs under them. Memory is the data limit: it counts
  // what a process writes to, not the address space that runtimes reserve and never touch
  // (a WebAssembly memory reserves gigabytes of guard pages).
  if (!setLimit(RLIMIT_NPROC, limits.processes) || !setLimit(RLIMIT_DATA, limits.memoryBytes) ||
      !setLimit(RLIMIT_FSIZE, limits.fileSizeBytes)) {
    return std::string("setrlimit: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace tarvik
