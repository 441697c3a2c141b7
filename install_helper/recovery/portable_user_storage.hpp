#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// The failure of the per-user storage; every message begins "portable exact-user storage: ".
class WindowsPortableUserStorageError : public std::runtime_error {
 public:
  explicit WindowsPortableUserStorageError(const std::string& message);
};

/// The user's own state folder: $XDG_STATE_HOME when it is an absolute path, else
/// ".local/state" under the home that the password database gives the effective user.
/// Missing folders of the chain are created 0700. The chain is walked from "/" one
/// element at a time, never through a symbolic link (the file layer refuses one), and the
/// last folder is kept open; its final path must still be the path that was walked.
/// `finalPath`, when given, receives that path.
transactions::UniqueHandle openRetainedLocalAppData(std::string* finalPath = nullptr);

/// The text form of a user where the store keeps one: "uid:" and the decimal number.
std::string userSidString(uid_t uid);
/// The reverse of `userSidString`; anything else is "SID is invalid".
uid_t copySidFromString(std::string_view sid);

/// Creates `name` below `parent` (an existing name fails in the file layer and is left
/// alone) owned by the effective user, who must be `user`: a folder 0700, a file 0600
/// opened for reading and writing, neither with an ACL. The object is read back with
/// `verifyExactUserSecurity` before its descriptor is returned; on a failed readback the
/// object stays where it is and the descriptor is closed.
transactions::UniqueHandle createExactUserDirectory(int parent, std::string_view name, uid_t user);
transactions::UniqueHandle createExactUserFile(int parent, std::string_view name, uid_t user);

/// What the exact-user check reads of an object.
struct ExactUserSecurity {
  uid_t owner = 0;
  mode_t mode = 0;  // permission and special bits only
  bool directory = false;
  bool accessAcl = false;
  bool defaultAcl = false;
  bool operator==(const ExactUserSecurity&) const = default;
};

ExactUserSecurity readExactUserSecurity(int fd);
/// Refuses anything but exactly: owner `user`, mode 0700 for a folder or 0600 for a file,
/// no access or default ACL.
void verifyExactUserSecurity(const ExactUserSecurity& security, uid_t user, bool directory);
void verifyExactUserSecurity(int fd, uid_t user, bool directory);
/// The same for a file the user runs: mode 0700 in place of 0600.
void verifyExactUserExecutable(int fd, uid_t user);

}  // namespace ferrow::recovery
