#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/restage_types.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// The user a portable restage works for, from the caller's peer credentials.
struct RestageCaller {
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const RestageCaller&) const = default;
};

/// What every object of a restage carries: its owner and group, and its mode. Protected:
/// root, directories 0755, files 0644 (0755 when executable). Portable: the caller,
/// 0700 and 0600 (0700). No set-id, sticky, group or world write bit, and no ACL.
struct RestageSecurity {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t directoryMode = 0755;
  mode_t fileMode = 0644;
  mode_t executableMode = 0755;
  bool operator==(const RestageSecurity&) const = default;
};

RestageSecurity makeRestageSecurity(RestageAuthority authority, const RestageCaller& caller);

/// Gives an object the owner, group and mode of its authority.
void applyRestageSecurity(int fd, const RestageSecurity& security, bool executable);
/// Refuses an object whose owner, group, mode or ACL differ from the authority's. A file
/// may carry either the plain or the executable mode.
void verifyRestageSecurityDescriptor(int fd, RestageAuthority authority, const RestageCaller& caller);

/// Files here have a single data stream: nothing to refuse.
void rejectAlternateDataStreams(int fd);

/// Opens a lexically normal absolute path one component at a time without following a
/// link (mounts may be crossed on the way). A link is refused as the file primitives
/// refuse it; anything but a directory is "absolute path is not a directory".
UniqueHandle openAbsoluteDirectory(std::string_view path);
/// Its lexical parent ("/" for a top-level folder), opened as above.
UniqueHandle openParentDirectory(std::string_view path);

std::int64_t fileLengthByHandle(int fd);
/// Hashes the file from offset 0 to its end.
std::string restageFileSha256Hex(int fd);

}  // namespace ferrow::transactions
