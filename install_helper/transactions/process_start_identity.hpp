#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// A process's start identity: the first 8 bytes (big-endian, top bit cleared so that it
/// stays a positive signed integer) of SHA-256 over the boot id,
/// ":" and the start time in clock ticks from /proc/<pid>/stat. A reused pid or a reboot
/// gives another value; it is never 0.
std::uint64_t startIdentityOf(std::string_view bootId, std::uint64_t startTicks);

/// The start identity of the process a pidfd refers to. Throws kind 0 "owner process
/// handle is invalid" for a bad descriptor and "owner process start identity unavailable"
/// when the process has ended or cannot be read.
std::uint64_t queryProcessStartIdentity(int pidfd);
/// Opens the process by id and reads its start identity: "owner process cannot be
/// retained" when there is no such process.
std::uint64_t captureOwnerProcessIdentity(std::uint32_t processId);
/// A pidfd of the process, or an invalid handle when it does not exist; `error` receives
/// errno.
UniqueHandle openProcessDescriptor(std::uint32_t processId, int& error);
/// False once the process behind a pidfd has ended (a zombie has ended).
bool processDescriptorRunning(int pidfd);

/// "linux:" and the identity as 16 lower-case hexadecimal digits.
std::string formatProcessStartIdentity(std::uint64_t identity);

}  // namespace ferrow::transactions
