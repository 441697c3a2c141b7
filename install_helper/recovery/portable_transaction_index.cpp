#include "install_helper/recovery/portable_transaction_index.hpp"

#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"
#include "platform/crypto/sha256.hpp"

#include <unistd.h>

#include <stdexcept>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;

constexpr std::string_view kIndexRootName = "ferrow_portable_transactions_v1";
constexpr std::string_view kGenerationMarker = "portable-index-generation-v2\n";

[[noreturn]] void failIndex(const std::string& message) {
  throw std::runtime_error("portable transaction index: " + message);
}

void appendGenerationItem(std::string& text, std::string_view item) {
  text += std::to_string(item.size());
  text += ':';
  text += item;
  text += '\n';
}

UniqueHandle openAndCheckIndexComponent(int parent, std::string_view name, uid_t user) {
  UniqueHandle handle = transactions::openRelative(
      parent, name, transactions::RelativeOpen{.kind = transactions::RelativeKind::directory});
  if (!transactions::queryWindowsFileIdentity(handle.get()).directory) failIndex("index component is not a directory");
  verifyExactUserSecurity(handle.get(), user, true);
  return handle;
}

UniqueHandle createIndexComponent(int parent, std::string_view name, IndexComponentDisposition disposition,
                                  uid_t user) {
  UniqueHandle handle;
  try {
    handle = createExactUserDirectory(parent, name, user);
  } catch (const std::exception&) {
    // Another helper of the same user may have made it first; that one is as good.
    if (disposition == IndexComponentDisposition::openOrCreate && transactions::relativeEntryExists(parent, name)) {
      return openAndCheckIndexComponent(parent, name, user);
    }
    throw;
  }
  if (!transactions::queryWindowsFileIdentity(handle.get()).directory) failIndex("index component is not a directory");
  transactions::flushContainingDirectory(parent);
  return handle;
}

}  // namespace

UniqueHandle openIndexComponent(int parent, std::string_view name, IndexComponentDisposition disposition, uid_t user) {
  const int value = static_cast<int>(disposition);
  if (value < 1 || value > 3) failIndex("index directory disposition is invalid");
  const bool present = transactions::relativeEntryExists(parent, name);
  switch (disposition) {
    case IndexComponentDisposition::openExisting:
      if (!present) return UniqueHandle();
      return openAndCheckIndexComponent(parent, name, user);
    case IndexComponentDisposition::createNew:
      if (present) failIndex("index component already exists");
      return createIndexComponent(parent, name, disposition, user);
    case IndexComponentDisposition::openOrCreate:
      if (!present) return createIndexComponent(parent, name, disposition, user);
      try {
        return openAndCheckIndexComponent(parent, name, user);
      } catch (const std::exception&) {
        if (transactions::relativeEntryExists(parent, name)) throw;
        return createIndexComponent(parent, name, disposition, user);
      }
  }
  failIndex("index directory disposition is invalid");
}

std::string makePortableIndexGeneration(const HelperPolicy& policy) {
  std::string text(kGenerationMarker);
  for (std::string_view item : {std::string_view(policy.policyId), std::string_view(policy.applicationPackageId),
                                std::string_view(policy.helperServiceId),
                                std::string_view(policy.allowedApplicationSigner.kind),
                                std::string_view(policy.allowedApplicationSigner.value),
                                std::string_view(policy.allowedHelperSigner.kind),
                                std::string_view(policy.allowedHelperSigner.value),
                                std::string_view(policy.helperEndpointIdentitySha256)}) {
    appendGenerationItem(text, item);
  }
  appendGenerationItem(text, std::to_string(policy.minimumHelperProtocolVersion));
  appendGenerationItem(text, std::to_string(policy.allowedInstallRoots.size()));
  for (const std::string& root : policy.allowedInstallRoots) appendGenerationItem(text, root);
  appendGenerationItem(text, std::to_string(policy.allowedTargetClasses.size()));
  for (const std::string& target : policy.allowedTargetClasses) appendGenerationItem(text, target);
  appendGenerationItem(text, std::to_string(policy.releaseRootPublicKeys.size()));
  for (const auto& key : policy.releaseRootPublicKeys) {
    appendGenerationItem(text, key.keyId);
    appendGenerationItem(text, key.algorithm);
    appendGenerationItem(text, key.publicKeyBase64);
  }
  appendGenerationItem(text, std::to_string(policy.allowedStrategies.size()));
  for (const auto& strategy : policy.allowedStrategies) {
    appendGenerationItem(text, strategy.strategy);
    appendGenerationItem(text, strategy.provider);
  }
  return text;
}

std::string computeIndexBindingSha256(const HelperPolicy& policy) {
  if (!policy.portable) failIndex("binding policy is not portable");
  return portableIndexSha256Hex(makePortableIndexGeneration(policy));
}

std::string portableIndexSha256Hex(std::string_view bytes) {
  return tarvik::platform::toHex(tarvik::platform::sha256(bytes));
}

void requireCallerIsCurrentUser(std::optional<uid_t> callerUid, uid_t user) {
  if (callerUid && *callerUid != user) failIndex("caller token is not the current user");
}

PortableTransactionIndex::PortableTransactionIndex(HelperPolicy policy, std::optional<uid_t> callerUid, bool create,
                                                   WindowsPortableTransactionStoreFaultInjector* faultInjector)
    : policy_(std::move(policy)),
      user_(::geteuid()),
      userSidString_(userSidString(user_)),
      faultInjector_(faultInjector != nullptr ? faultInjector : &defaultFaultInjector_) {
  if (!policy_.portable) failIndex("policy is not portable");
  requireCallerIsCurrentUser(callerUid, user_);
  const UniqueHandle localAppData = openRetainedLocalAppData();
  const auto disposition = create ? IndexComponentDisposition::openOrCreate : IndexComponentDisposition::openExisting;
  rootDirectory_ = openIndexComponent(localAppData.get(), kIndexRootName, disposition, user_);
  if (!rootDirectory_.valid()) return;
  if (create) transactions::flushContainingDirectory(localAppData.get());
  generationDirectory_ = openIndexComponent(rootDirectory_.get(), computeIndexBindingSha256(policy_), disposition, user_);
  if (generationDirectory_.valid() && create) transactions::flushContainingDirectory(rootDirectory_.get());
}

UniqueHandle PortableTransactionIndex::openTransactionDirectory(std::string_view transactionId, bool create) const {
  if (!runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern())) {
    failIndex("transaction ID is invalid");
  }
  if (!generationDirectory_.valid()) return UniqueHandle();
  return openIndexComponent(generationDirectory_.get(), transactionId,
                            create ? IndexComponentDisposition::createNew : IndexComponentDisposition::openExisting,
                            user_);
}

}  // namespace ferrow::recovery
