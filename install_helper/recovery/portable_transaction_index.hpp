#pragma once

#include "install_helper/recovery/sealed_helper_policy.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// Called at fixed points of the index's writes; an injector that throws (or ends the
/// process) leaves the files exactly as a crash at that point would.
///   0  a new transaction directory exists, nothing is written into it yet
///   1  the candidate ".next" file exists, no byte is written
///   2  the candidate is written and flushed, not yet promoted
///   3  the candidate is renamed onto the ".json" name, the folder not yet flushed
class WindowsPortableTransactionStoreFaultInjector {
 public:
  virtual ~WindowsPortableTransactionStoreFaultInjector() = default;
  virtual void inject(int stage) = 0;
};

class NoWindowsPortableTransactionStoreFaultInjector final : public WindowsPortableTransactionStoreFaultInjector {
 public:
  void inject(int) override {}
};

enum class IndexComponentDisposition : int { openExisting = 1, createNew = 2, openOrCreate = 3 };

enum class WindowsPortableValidPairDecision : int { acceptCandidate = 0, rejectPair = 1 };

enum class PortableFileSlotState : int { absent = 0, valid = 1, empty = 2, invalid = 3, unsafe = 4 };

/// One file of a document pair as a read found it. The handle stays open while the pair is
/// decided; a candidate's is also locked (flock) so that no second reader or writer can
/// take it at the same time.
struct PortableFileSlot {
  PortableFileSlotState state = PortableFileSlotState::absent;
  transactions::UniqueHandle handle;
  std::string text;
};

/// Throws when the text is not an acceptable document of its kind.
using PortableDocumentValidator = std::function<void(std::string_view text)>;
/// (current, candidate): may the candidate replace the current document?
using PortablePairRule =
    std::function<WindowsPortableValidPairDecision(std::string_view current, std::string_view candidate)>;

inline constexpr std::size_t kPortableLocatorLimit = 131'072;
inline constexpr std::size_t kPortableRecordLimit = 1'048'576;
inline constexpr std::size_t kPortableResolverClaimLimit = 65'536;

/// The same-user helper's durable index under the user's state folder:
///   <state>/ferrow_portable_transactions_v1/                        the root
///     transaction_locators/<transaction id>/locator.{json,next}
///     <generation: SHA-256 of the generation text>/<transaction id>/
///       record.{json,next}, resolver_claim.{json,next}
/// Every folder is the user's alone (0700) and every file too (0600). The generation folder
/// binds the index to one sealed policy and one helper build: any change of either names
/// another folder, and earlier records are not seen. Both folders stay open for the
/// index's life, so every later operation works on the very folders checked at opening.
/// Errors begin "portable transaction index: ".
struct PortableRecoveryEndpoint;

class PortableTransactionIndex {
 public:
  /// `callerUid` is the peer's uid when a caller is known; it must be the current user.
  /// Without `create` missing folders are not an error: every transaction reads as absent.
  PortableTransactionIndex(HelperPolicy policy, std::optional<uid_t> callerUid, bool create,
                           WindowsPortableTransactionStoreFaultInjector* faultInjector = nullptr);
  PortableTransactionIndex(const PortableTransactionIndex&) = delete;
  PortableTransactionIndex& operator=(const PortableTransactionIndex&) = delete;

  /// Invalid when the directory is absent and not created. The id must be a lower-case
  /// UUID version 4; with `create` the directory must not exist yet.
  transactions::UniqueHandle openTransactionDirectory(std::string_view transactionId, bool create) const;

  /// Reads the pair `jsonName`/`nextName` of `folder`, settles a crash left there (the
  /// candidate is promoted or discarded by the decision table) and answers the document.
  static std::optional<std::string> decideCrashPair(int folder, std::string_view jsonName, std::string_view nextName,
                                                    std::size_t limit, uid_t user,
                                                    const PortableDocumentValidator& validator,
                                                    const PortablePairRule& rule);

  /// The record and resolver-claim files of one transaction. A record is created with its
  /// transaction directory; every later text must be a forward step from the stored one.
  void createRecordFile(std::string_view transactionId, std::string_view text) const;
  std::optional<std::string> readRecordFile(std::string_view transactionId) const;
  void updateRecordFile(std::string_view transactionId, std::string_view text) const;
  std::optional<std::string> readResolverClaimFile(std::string_view transactionId) const;
  void updateResolverClaimFile(std::string_view transactionId, std::string_view text) const;

  /// Binds a transaction once and for ever to this policy generation, helper build, policy
  /// file and recovery host (the locator, outside the generation folders); a later call
  /// only proves that the stored locator is the one it would write now.
  static void bindLocator(std::string_view transactionId, const HelperPolicy& policy,
                          const PortableRecoveryEndpoint& endpoint, std::optional<uid_t> callerUid);

  const HelperPolicy& policy() const { return policy_; }
  uid_t user() const { return user_; }
  int rootDirectory() const { return rootDirectory_.get(); }
  int generationDirectory() const { return generationDirectory_.get(); }
  WindowsPortableTransactionStoreFaultInjector& faultInjector() const { return *faultInjector_; }

 private:
  HelperPolicy policy_;
  uid_t user_;
  std::string userSidString_;
  transactions::UniqueHandle rootDirectory_;
  transactions::UniqueHandle generationDirectory_;
  mutable NoWindowsPortableTransactionStoreFaultInjector defaultFaultInjector_;
  WindowsPortableTransactionStoreFaultInjector* faultInjector_;
};

/// Opens, creates or opens-or-creates one folder of the index and checks it is a plain
/// folder that is the user's alone. Invalid only for `openExisting` of an absent name. In
/// `openOrCreate` a name that another process creates first is opened instead.
transactions::UniqueHandle openIndexComponent(int parent, std::string_view name, IndexComponentDisposition disposition,
                                              uid_t user);

std::string makePortableIndexGeneration(const HelperPolicy& policy);
std::string computeIndexBindingSha256(const HelperPolicy& policy);
std::string portableIndexSha256Hex(std::string_view bytes);
void requireCallerIsCurrentUser(std::optional<uid_t> callerUid, uid_t user);

/// Reads one file of a pair: the open and the security check failing give `unsafe`; a
/// read error or a file over `limit` bytes throws.
PortableFileSlot readPortableFileSlot(int folder, std::string_view name, std::size_t limit, uid_t user,
                                      bool candidate, const PortableDocumentValidator& validator);

/// Writes `text` as the new document of the pair: settles the pair first, requires the
/// rule to accept the step from the present document, writes and flushes the candidate,
/// renames it over the document, flushes the folder and reads the pair back.
void writePortableRecordDurably(int folder, std::string_view jsonName, std::string_view nextName,
                                std::string_view text, std::size_t limit, uid_t user,
                                const PortableDocumentValidator& validator, const PortablePairRule& rule,
                                WindowsPortableTransactionStoreFaultInjector& injector);

}  // namespace ferrow::recovery
