#pragma once

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// Every name a directory transaction creates beside its target, derived from the
/// target's leaf name and the transaction id. One lock per target, without the id.
struct WindowsTransactionNames {
  std::string targetName;
  std::string transactionId;
  std::string preparedName;
  std::string backupName;
  std::string journalName;
  std::string journalNextName;
  std::string lockNextName;
  std::string lockName;
  bool operator==(const WindowsTransactionNames&) const = default;
};

WindowsTransactionNames makeWindowsTransactionNames(std::string_view targetName, std::string_view transactionId);

/// What the activated target must hold; compared field by field, byte for byte.
struct ExpectedPayloadIdentity {
  std::string packageId;
  std::string authenticodePublisher;
  std::string packageIdentitySha256;
  std::string stageProvenanceSha256;
  std::string artifactSha256;
  std::string executableRelativePath;
  std::string executableSha256;
  std::string payloadSealSha256;

  runtime::internal::JsonValue toJson() const;
  static ExpectedPayloadIdentity fromJson(const runtime::internal::JsonValue& value);
  bool operator==(const ExpectedPayloadIdentity&) const = default;
};

enum class WindowsTransactionJournalState { prepared = 0, backupCreated = 1, targetActivated = 2, completed = 3, manualActionRequired = 4 };

std::string_view journalStateText(WindowsTransactionJournalState state);
WindowsTransactionJournalState parseJournalState(std::string_view text);

/// The 16 inode bytes as 32 hexadecimal digits: written lower case, read in either case.
std::string formatFileIdHex(const std::array<std::uint8_t, 16>& fileId);
std::array<std::uint8_t, 16> parseFileIdHex(std::string_view text);
runtime::internal::JsonValue fileIdentityToJson(const WindowsFileIdentity& identity);
WindowsFileIdentity fileIdentityFromJson(const runtime::internal::JsonValue& value);

/// The durable state of one directory transaction. Names and paths are UTF-8 and are
/// refused when empty or not valid UTF-8.
struct WindowsTransactionJournalRecord {
  std::int64_t schemaVersion = 2;
  std::string transactionId;
  std::uint32_t ownerProcessId = 0;
  std::uint64_t ownerProcessStartIdentity = 0;
  std::string targetName;
  std::string originalStageParentPath;
  std::string originalStageName;
  std::string preparedName;
  std::string backupName;
  std::string lockName;
  WindowsFileIdentity parentIdentity;
  WindowsFileIdentity stageParentIdentity;
  WindowsFileIdentity targetIdentity;
  WindowsFileIdentity stageIdentity;
  ExpectedPayloadIdentity expectedPayloadIdentity;
  WindowsTransactionJournalState state = WindowsTransactionJournalState::prepared;

  /// The journal file's content: canonical JSON of the sixteen members.
  std::string toCanonicalJson() const;
  /// True for the bytes an interrupted write of this record or of its successor can leave.
  bool isTornPrefix(std::string_view bytes) const;
  /// Equal but for the state, which is the same or the next one in the chain.
  bool acceptsSuccessor(const WindowsTransactionJournalRecord& candidate) const;
  bool equalsIgnoringState(const WindowsTransactionJournalRecord& other) const;
};

inline constexpr std::size_t kMaxJournalBytes = 65'536;

/// Reads a journal, refusing anything that is not exactly what toCanonicalJson writes or
/// whose derived names do not match its own target and transaction id (`invalidData`).
WindowsTransactionJournalRecord parseWindowsTransactionJournal(std::string_view bytes);

/// A hook between the durable steps of `persist`, so that a test can stop the process there.
class WindowsTransactionFaultInjector {
 public:
  virtual ~WindowsTransactionFaultInjector() = default;
  virtual void reachFaultPoint(int point) { (void)point; }
};

class NoWindowsTransactionFaultInjector final : public WindowsTransactionFaultInjector {};

enum class WindowsJournalCandidateStatus { absent = 0, parsed = 1, empty = 2, corrupt = 3 };

struct WindowsJournalCandidate {
  WindowsJournalCandidateStatus status = WindowsJournalCandidateStatus::absent;
  UniqueHandle handle;
  std::string bytes;
  std::optional<WindowsTransactionJournalRecord> record;
};

WindowsJournalCandidate readJournalCandidate(int parent, const std::string& name);

/// The journal of one transaction in its target's parent directory (borrowed, kept open by
/// the transaction). The journal file is replaced only through a flushed candidate that is
/// renamed over it, so a crash leaves the old record, the new one, or a candidate that the
/// next load promotes or deletes. Not thread-safe.
class WindowsTransactionJournal {
 public:
  WindowsTransactionJournal(int parent, WindowsTransactionNames names,
                            WindowsTransactionFaultInjector* injector = nullptr);

  /// The authoritative record, after finishing or discarding an interrupted write.
  std::optional<WindowsTransactionJournalRecord> loadDurable();
  /// Makes `record` the durable journal when it may follow the current one.
  void persist(const WindowsTransactionJournalRecord& record);
  /// Deletes the journal file; a candidate is left to the next load.
  void remove();

  const WindowsTransactionNames& names() const { return names_; }

 private:
  void deleteCandidate(WindowsJournalCandidate& candidate);
  WindowsTransactionJournalRecord promote(WindowsJournalCandidate& durable, WindowsJournalCandidate& next);

  int parent_;
  WindowsTransactionNames names_;
  NoWindowsTransactionFaultInjector noInjector_;
  WindowsTransactionFaultInjector* injector_;
};

}  // namespace ferrow::transactions
