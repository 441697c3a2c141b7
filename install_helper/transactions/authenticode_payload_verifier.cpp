#include "install_helper/transactions/authenticode_payload_verifier.hpp"

#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/payload_seal.hpp"
#include "install_helper/transactions/windows_path_text.hpp"

namespace ferrow::transactions {
namespace {

[[noreturn]] void relaunchFail(const std::string& message) { throw WindowsRelaunchError(message); }

bool isProvenanceComponent(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.back() != '.' && part.back() != ' ';
}

}  // namespace

std::string payloadExecutablePath(std::string_view executableRelativePath) {
  std::string path(executableRelativePath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  bool valid = !path.empty() && path.front() != '/' && path.back() != '/' &&
               path.find_first_of(std::string_view(":\0", 2)) == std::string::npos;
  std::size_t start = 0;
  while (valid && start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    valid = isProvenanceComponent(std::string_view(path).substr(start, end - start));
    start = end + 1;
  }
  if (!valid) relaunchFail("stage provenance path rejected");
  return path;
}

AuthenticodeWindowsPayloadVerifier::AuthenticodeWindowsPayloadVerifier(ExpectedPayloadIdentity expectedIdentity,
                                                                       std::vector<std::string> rootKeys)
    : expectedIdentity_(std::move(expectedIdentity)), rootKeys_(std::move(rootKeys)) {}

ExpectedPayloadIdentity AuthenticodeWindowsPayloadVerifier::verify(int directory, std::string_view name) {
  const ExpectedPayloadIdentity& e = expectedIdentity_;
  const std::string executablePath = payloadExecutablePath(e.executableRelativePath);
  std::vector<UniqueHandle> handles;
  const PayloadSeal seal =
      sealNamedPayloadDirectory(directory, name, e.packageId, e.packageIdentitySha256, e.artifactSha256, &handles);
  if (seal.sealSha256 != e.payloadSealSha256) relaunchFail("helper payload seal mismatch");
  const helper::StagedInventoryEntry* sealed = nullptr;
  for (const helper::StagedInventoryEntry& entry : seal.entries) {
    if (entry.path == executablePath && entry.kind == "file") sealed = &entry;
  }
  if (sealed == nullptr) relaunchFail("signed executable missing from payload seal");

  UniqueHandle executable = openRelative(directory, std::string(name) + "/" + executablePath,
                                         RelativeOpen{.access = RelativeAccess::read, .kind = RelativeKind::nonDirectory});
  const WindowsFileIdentity identity = queryWindowsFileIdentity(executable.get());
  const std::string digest = helper::fileSha256Hex(executable.get());
  const std::string finalPath = helper::finalHelperPath(executable.get());
  if (finalPath.empty()) relaunchFail("payload final path unavailable");
  const helper::VerifiedExecutableIdentity proved =
      helper::verifyRetainedHelperHandle(executable.get(), finalPath, rootKeys_);
  const bool authentic = proved.trusted && proved.publisher == e.authenticodePublisher && proved.sha256 == digest &&
                         sealed->sha256 == digest && proved.volumeSerial == identity.volumeSerial &&
                         proved.fileId == identity.fileId && helper::handleMatchesFileIdentity(executable.get(), proved);
  if (!authentic) relaunchFail("payload Authenticode identity mismatch");

  ExpectedPayloadIdentity result = e;
  result.executableSha256 = digest;
  result.payloadSealSha256 = seal.sealSha256;
  if (!(result == e)) relaunchFail("payload package/provenance identity mismatch");

  executable_ = executable.get();
  handles.push_back(std::move(executable));
  retainedHandles_ = std::move(handles);
  return result;
}

}  // namespace ferrow::transactions
