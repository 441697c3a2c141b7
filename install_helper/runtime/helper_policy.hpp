#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal {

/// A fault of the policy schema; the message is the error code, kept also in `code`.
class HelperPolicyError : public std::runtime_error {
 public:
  explicit HelperPolicyError(const std::string& code) : std::runtime_error(code), code(code) {}
  std::string code;
};

struct AllowedSigner {
  std::string kind;
  std::string value;
  bool operator==(const AllowedSigner&) const = default;
};

struct ReleaseRootPublicKey {
  std::string keyId;
  std::string algorithm;
  std::string publicKeyBase64;
  bool operator==(const ReleaseRootPublicKey&) const = default;
};

struct AllowedStrategy {
  std::string strategy;
  std::string provider;
  bool operator==(const AllowedStrategy&) const = default;
};

/// The policy file as the schema read it. An empty allowedInstallRoots makes it a portable
/// policy, which may grant nothing that needs elevation.
struct HelperPolicyDocument {
  std::int64_t policyVersion = 0;
  std::string policyId;
  std::string applicationPackageId;
  std::string helperServiceId;
  AllowedSigner allowedApplicationSigner;
  AllowedSigner allowedHelperSigner;
  std::vector<std::string> allowedTargetClasses;
  std::vector<std::string> allowedInstallRoots;
  std::vector<ReleaseRootPublicKey> releaseRootPublicKeys;
  std::vector<AllowedStrategy> allowedStrategies;
  std::int64_t minimumHelperProtocolVersion = 0;
  std::string canonicalText;
  std::string canonicalSha256;
  bool operator==(const HelperPolicyDocument&) const = default;
};

/// How install roots are judged: absolute POSIX paths, or Windows drive paths.
enum class InstallRootRules { posix, windows };

/// Throws HelperPolicyError with the code of a root that may not be granted.
void validateInstallRoot(std::string_view root, InstallRootRules rules);

/// Reads and checks a policy file against the closed schema, in a fixed order; throws
/// HelperPolicyError with the first fault. Install roots follow the host's rules unless told.
HelperPolicyDocument parseHelperPolicy(std::string_view text, std::string_view expectedApplicationPackageId,
                                       std::int64_t minimumPolicyVersion,
                                       InstallRootRules rules = InstallRootRules::posix);

}  // namespace ferrow::runtime::internal
