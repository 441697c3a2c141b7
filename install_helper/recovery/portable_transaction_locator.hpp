#pragma once

#include "install_helper/recovery/portable_recovery_endpoint.hpp"
#include "install_helper/recovery/portable_transaction_index.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// "transaction_locators/<id>/locator.json" of the index root: the generation, helper
/// build and policy file one transaction was reserved under. Written once, never changed.
struct PortableTransactionLocator {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::string indexBindingSha256;
  std::string policyId;
  std::string packageId;
  std::string helperSha256;
  std::string policySha256;
  bool operator==(const PortableTransactionLocator&) const = default;
};

/// The host paths a locator implies for one user.
struct PortableLocatorEndpointBinding {
  PortableTransactionLocator locator;
  std::string userSid;
  std::string localAppDataPath;
  std::string hostDirectory;
  std::string helperPath;
  std::string policyPath;
  bool operator==(const PortableLocatorEndpointBinding&) const = default;
};

PortableTransactionLocator makeExpectedPortableLocator(std::string_view transactionId, const HelperPolicy& policy,
                                                       const PortableRecoveryEndpoint& endpoint);
void checkPortableLocatorAuthority(const PortableTransactionLocator& locator);
std::string writePortableTransactionLocator(const PortableTransactionLocator& locator);
PortableTransactionLocator parsePortableTransactionLocator(std::string_view text);
void checkPortableLocatorId(std::string_view expectedId, std::string_view text);
WindowsPortableValidPairDecision decidePortableLocatorPair(std::string_view current, std::string_view candidate);
PortableLocatorEndpointBinding derivePortableLocatorEndpointBinding(const PortableTransactionLocator& locator,
                                                                    std::string_view userSid,
                                                                    std::string_view localAppDataPath);
std::string locatorHostIdentitySha256(const PortableTransactionLocator& locator, std::string_view userSid);

}  // namespace ferrow::recovery
