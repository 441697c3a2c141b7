#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

/// The per-process limits the relay gives the agent; zero leaves a limit as it is.
struct RelayLimits {
  std::uint64_t processes = 0;
  std::uint64_t memoryBytes = 0;
  std::uint64_t fileSizeBytes = 0;
};

/// Confines the calling process for good before it runs the agent: applies `limits`, and
/// loads a system-call filter that refuses what a contained agent has no use for and could
/// reach the person with: faking input on a terminal (TIOCSTI, TIOCLINUX), the kernel's
/// key store, tracing or reading other processes, new namespaces (a user namespace would
/// give back capabilities), mounts, and the calls that load kernel code or change the
/// machine. A refused call fails with EPERM (ENOSYS for clone3, so that the C library
/// falls back to clone, whose flags the filter can read). Returns an empty text, or what
/// failed.
std::string confineAgent(const RelayLimits& limits);

}  // namespace tarvik
