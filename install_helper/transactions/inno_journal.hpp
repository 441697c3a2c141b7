#pragma once

#include "install_helper/transactions/inno_expectation.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::transactions {

class WindowsInnoTransactionJournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Everything an installer hand-off needs to run, verify, finish or roll back, frozen when
/// the transaction is prepared and never rewritten. Paths are POSIX paths.
struct WindowsInnoJournalRecord {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::string packageId;
  std::string targetPath;
  std::string installerLeaf;
  std::string installerSha256;
  std::int64_t installerLength = 0;
  std::string descriptorSha256;
  std::string provenanceSha256;
  std::string currentVersion;
  std::int64_t currentBuildNumber = 0;
  std::string currentExecutableSha256;
  std::string desiredVersion;
  std::int64_t desiredBuildNumber = 0;
  WindowsInnoInstallBlock install;
  std::uint32_t ownerProcessId = 0;
  std::int64_t ownerProcessStartIdentity = 0;

  void validate() const;
  /// Canonical JSON of the 23 members; validates first.
  std::string write() const;
  /// What the hand-off must leave: the desired version, build and executable digest.
  WindowsInnoExpectation expectation() const;
  /// The same with the version, build and executable digest installed before the hand-off.
  WindowsInnoExpectation oldStateExpectation() const;
  bool operator==(const WindowsInnoJournalRecord&) const = default;
};

inline constexpr std::size_t kMaxInnoJournalBytes = 1'048'576;

/// Accepts nothing but the exact bytes `write` produces for a valid record.
WindowsInnoJournalRecord parseWindowsInnoJournal(std::string_view text);

}  // namespace ferrow::transactions
