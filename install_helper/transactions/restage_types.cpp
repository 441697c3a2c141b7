#include "install_helper/transactions/restage_types.hpp"

namespace ferrow::transactions {

void throwWindowsArchiveRestageError(const std::string& message) { throw WindowsArchiveRestageError(message); }

std::string_view restageAuthorityText(RestageAuthority authority) {
  return authority == RestageAuthority::installerProtected ? "installerProtected" : "portableExactCaller";
}

std::optional<RestageAuthority> parseRestageAuthority(std::string_view text) {
  if (text == "installerProtected") return RestageAuthority::installerProtected;
  if (text == "portableExactCaller") return RestageAuthority::portableExactCaller;
  return std::nullopt;
}

void ArchiveRestageLimits::validate() const {
  const ArchiveRestageLimits hard;
  const std::pair<std::uint64_t, std::uint64_t> fields[] = {
      {maxEntries, hard.maxEntries},         {maxTotalExpansion, hard.maxTotalExpansion},
      {maxEntryExpansion, hard.maxEntryExpansion}, {maxPathStorage, hard.maxPathStorage},
      {maxSealBytes, hard.maxSealBytes},     {maxDepth, hard.maxDepth},
      {maxRecoveryWork, hard.maxRecoveryWork},
  };
  for (const auto& [value, bound] : fields) {
    if (value == 0 || value > bound) throwWindowsArchiveRestageError("archive restage limits exceed immutable hard bounds");
  }
}

void RestageSha256::add(std::string_view bytes) {
  if (finished_) throwWindowsArchiveRestageError("SHA-256 update failed");
  hash_.update(bytes);
}

std::string RestageSha256::finish() {
  if (finished_) throwWindowsArchiveRestageError("SHA-256 state was finalized twice");
  finished_ = true;
  return tarvik::platform::toHex(hash_.finish());
}

std::string restageSha256Hex(std::string_view bytes) {
  RestageSha256 hash;
  hash.add(bytes);
  return hash.finish();
}

std::string_view leafNameOf(std::string_view path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string_view parentOfRelativePath(std::string_view path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? std::string_view{} : path.substr(0, at);
}

}  // namespace ferrow::transactions
