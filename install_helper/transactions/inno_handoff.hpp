#pragma once

#include "install_helper/transactions/inno_expectation.hpp"
#include "install_helper/transactions/installed_application_record.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// Proves the installer before it runs and the installed application afterwards.
class ProtectedWindowsInnoVerifier {
 public:
  virtual ~ProtectedWindowsInnoVerifier() = default;
  virtual void verifyInstaller(const WindowsInnoExpectation& expectation) = 0;
  virtual void verifyInstalledApplication(const WindowsInnoExpectation& expectation) = 0;
};

/// Runs the installer with the fixed silent argument vector and waits for it, without a
/// time limit; returns "inno-process:" and its pid.
class ProtectedWindowsInnoRunner {
 public:
  virtual ~ProtectedWindowsInnoRunner() = default;
  virtual std::string run(const WindowsInnoExpectation& expectation) = 0;
};

/// Checks detached signatures against `rootKeys` and the installed-application records of
/// `recordsDirectory`.
class AuthenticodeProtectedWindowsInnoVerifier final : public ProtectedWindowsInnoVerifier {
 public:
  explicit AuthenticodeProtectedWindowsInnoVerifier(std::vector<std::string> rootKeys,
                                                    std::filesystem::path recordsDirectory = installedRecordsDirectory());
  void verifyInstaller(const WindowsInnoExpectation& expectation) override;
  void verifyInstalledApplication(const WindowsInnoExpectation& expectation) override;

 private:
  std::vector<std::string> rootKeys_;
  std::filesystem::path recordsDirectory_;
};

/// Starts the installer in its own process group below a job process that is a child
/// subreaper: when the installer ends, every process it started, also one that left the
/// group, is killed before the run returns.
class CreateProcessProtectedWindowsInnoRunner final : public ProtectedWindowsInnoRunner {
 public:
  std::string run(const WindowsInnoExpectation& expectation) override;
};

/// The block's switches, then "/DIR=" and the install directory, then "/LOG=" and the log
/// file's path; "Inno execution paths are not canonical absolute paths" otherwise.
std::vector<std::string> makeInnoArgumentVector(const WindowsInnoInstallBlock& install,
                                                std::string_view installDirectory, std::string_view logDirectory,
                                                InnoPathRules rules = InnoPathRules::posix);
/// Quotes one argument as the Windows command-line parser reads it back.
std::string quoteWindowsArgument(std::string_view argument);
/// The Windows command line of a run: every element quoted, one space between them.
std::string innoCommandLine(std::string_view installerPath, const std::vector<std::string>& arguments);

void checkInnoAuthenticodeIdentity(std::string_view path, std::span<const std::string> allowedSigners,
                                   std::string_view expectedSha256, std::span<const std::string> rootKeys);

std::string runInnoHandoff(const WindowsInnoExpectation& expectation, ProtectedWindowsInnoVerifier& verifier,
                           ProtectedWindowsInnoRunner& runner);

/// 0 undecidable, 1 new target installed, 2 old target kept, 3 ambiguous.
int classifyInnoOutcome(bool undecidable, bool desiredMatches, bool oldStateMatches);

}  // namespace ferrow::transactions
