#pragma once

#include "install_helper/transactions/authenticode_payload_verifier.hpp"

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// Starts a verified executable from its open descriptor (execveat with AT_EMPTY_PATH), so
/// the file that was proved is the one that runs even if its path is replaced meanwhile.
/// The program gets only its path as argv, its folder as working directory, its own session
/// and no other inherited descriptor; the helper does not wait for it.
class WindowsProcessLauncher {
 public:
  virtual ~WindowsProcessLauncher() = default;
  virtual void launch(int executable, const std::string& path) = 0;
};

/// Runs as the helper's own user with the helper's environment.
class CreateProcessWindowsLauncher final : public WindowsProcessLauncher {
 public:
  void launch(int executable, const std::string& path) override;
};

/// The account a caller-token launch runs as, from the password database.
struct CallerAccount {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string home;
  std::string shell;
  std::vector<gid_t> groups;
};

/// The account of `uid` with its supplementary groups; "caller process token source is
/// unavailable" when the password database does not know it.
CallerAccount lookUpCallerAccount(uid_t uid);
/// The environment of a running process (/proc/<pid>/environ), read when the request
/// arrives; empty when it cannot be read.
std::vector<std::string> readProcessEnvironment(pid_t pid);

/// Runs as the user of the application that asked for the update: groups, group and user
/// set in that order, each checked, before anything else happens in the child; a helper
/// that already is that user (and not root) keeps its identity, since it cannot change its
/// groups. Its environment is the one the caller had when it handed the install over,
/// through `relaunchEnvironmentOfCaller`; nothing of the helper's own environment passes.
class CallerTokenWindowsLauncher final : public WindowsProcessLauncher {
 public:
  CallerTokenWindowsLauncher(CallerAccount account, const std::vector<std::string>& callerEnvironment);
  void launch(int executable, const std::string& path) override;
  const std::vector<std::string>& environment() const { return environment_; }

 private:
  CallerAccount account_;
  std::vector<std::string> environment_;
};

/// What of the caller's environment the relaunched program keeps: its search path, its
/// session and locale, the desktop's folders, its proxy settings (http_proxy, https_proxy
/// and no_proxy in either letter case) and certificate locations (SSL_CERT_FILE,
/// SSL_CERT_DIR), and the program's own TARVIK_ settings, with
/// HOME, USER, LOGNAME and SHELL from the account. Loader and interpreter variables (LD_,
/// PYTHONPATH and the like) and anything else the allow list does not name are dropped.
std::vector<std::string> relaunchEnvironmentOfCaller(const CallerAccount& account,
                                                     const std::vector<std::string>& callerEnvironment);

/// The launcher that starts the relaunched application as the user of the process `pid`
/// (whose user is `uid`), with that process's environment read now.
std::unique_ptr<WindowsProcessLauncher> makeCallerTokenLauncher(uid_t uid, pid_t pid);

/// Drops every FERROW_RESTARTED entry (any letter case), adds FERROW_RESTARTED=1 and sorts
/// the entries without regard to letter case.
std::vector<std::string> makeRelaunchEnvironment(const std::vector<std::string>& entries);
/// The process's own environment.
std::vector<std::string> currentEnvironment();

/// Proves the activated application directory once more and starts its executable.
class VerifiedRelaunchRequest {
 public:
  VerifiedRelaunchRequest(ExpectedPayloadIdentity expectedIdentity, AuthenticodeWindowsPayloadVerifier& verifier,
                          WindowsProcessLauncher& launcher);
  void verifyActivatedExecutable(std::string_view targetPath);

 private:
  ExpectedPayloadIdentity expectedIdentity_;
  AuthenticodeWindowsPayloadVerifier& verifier_;
  WindowsProcessLauncher& launcher_;
};

}  // namespace ferrow::transactions
