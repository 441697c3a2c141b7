// The transaction store's readers: a record or claim is read or refused with the recovery
// error, and what is read writes back to exactly the bytes it came from; the same bytes as a
// portable record or claim are read or refused with a standard error, never more.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/recovery/portable_records.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::recovery;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  try {
    const PersistentTransactionRecord record = parsePersistentTransactionRecord(bytes);
    FUZZ_CHECK(writePersistentTransactionRecord(record) == bytes);
  } catch (const WindowsPersistentRecoveryError&) {
  }
  try {
    const PersistentResolverClaimRecord claim = parsePersistentResolverClaim(bytes);
    FUZZ_CHECK(writePersistentResolverClaim(claim) == bytes);
  } catch (const WindowsPersistentRecoveryError&) {
  }
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  try {
    const PortableRecordProjection projection = projectPortableRecord(policy, id, bytes);
    FUZZ_CHECK(isPortableRecordForwardTransition(projection, projection));
  } catch (const std::exception&) {
  }
  try {
    projectPortableResolverClaim(id, bytes);
    FUZZ_CHECK(decidePortableResolverClaimPair(id, bytes, bytes) == WindowsPortableValidPairDecision::acceptCandidate);
  } catch (const std::exception&) {
  }
  return 0;
}
