#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::helper {

/// Every failure of the endpoint records; carries one fixed message.
class WindowsProtectedHelperLocatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kHelperExecutableName = "ferrow_install_helper";
inline constexpr const char* kHelperPolicyFileName = "ferrow_helper_policy.json";
inline constexpr std::size_t kMaxEndpointRecordBytes = 131'072;

/// The protected state directory this helper was built for.
std::filesystem::path protectedStateDirectory();

/// Windows path rules, kept as logic: the lexical normal form (backslashes, no "." or
/// "..", repeated separators collapsed), and the path key (normal form without a leading
/// "\\?\", ASCII letters lower-cased, trailing "\" dropped while longer than 3).
bool isWindowsAbsolutePath(std::string_view path);
std::string windowsLexicalNormal(std::string_view path);
std::string normalizeWindowsPathKey(std::string_view path);

/// On Linux a path key is the path itself: absolute and lexically normal ("/" first, no
/// empty, "." or ".." element, no trailing "/"), compared exactly.
bool isLinuxNormalAbsolutePath(std::string_view path);
std::string_view linuxParentPath(std::string_view path);
std::string_view linuxLeafName(std::string_view path);

/// Binds a package to the exact helper and policy that serve it.
struct ProtectedHelperEndpointRecord {
  std::int64_t schemaVersion = 1;
  std::string policyId;
  std::string packageId;
  std::string helperServiceId;
  std::string helperPath;
  std::string policyPath;
  std::string helperSha256;
  std::string policySha256;

  /// "protected helper endpoint record is invalid" at the first broken rule.
  void validate() const;
  /// Canonical JSON of the eight members; validates first.
  std::string toJson() const;
  bool operator==(const ProtectedHelperEndpointRecord&) const = default;
};

ProtectedHelperEndpointRecord parseProtectedHelperEndpointRecord(std::string_view bytes);

/// The endpoint records under the protected state directory: "endpoints/" holds one file
/// per package and helper path, "transaction-endpoints/" one per transaction. Every file
/// and every directory above it must be owned by root, writable by nobody else and carry
/// no ACL. A record, once written, is never rewritten or removed.
class WindowsProtectedHelperLocator {
 public:
  explicit WindowsProtectedHelperLocator(std::filesystem::path stateDirectory);

  /// "endpoints/<sha256 of package id>.<sha256 of helper path key>.json"
  static std::string endpointFileName(std::string_view packageId, std::string_view helperPath);
  /// "transaction-endpoints/<transaction id>.json"
  static std::string transactionEndpointFileName(std::string_view transactionId);

  std::optional<ProtectedHelperEndpointRecord> findRegisteredEndpoint(std::string_view packageId,
                                                                      std::string_view helperPath) const;
  std::optional<ProtectedHelperEndpointRecord> findTransactionEndpoint(std::string_view transactionId) const;
  /// Writes the record unless an equal one is there; a different one is refused.
  void registerDurably(const ProtectedHelperEndpointRecord& record) const;
  void bindTransactionEndpoint(std::string_view transactionId, const ProtectedHelperEndpointRecord& record) const;

 private:
  std::filesystem::path stateDirectory_;
};

}  // namespace ferrow::helper
