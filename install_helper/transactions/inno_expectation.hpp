#pragma once

#include "install_helper/runtime/release_descriptor.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// The failure of an installer hand-off's policy; one message.
class WindowsInnoPolicyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The checked installer block of a signed release descriptor.
struct WindowsInnoInstallBlock {
  std::vector<std::string> silentArgs;
  bool inheritInstallDirectory = true;
  bool relaunchAfterInstall = false;
  std::string installedExecutableRelativePath;
  std::string installedExecutableSha256;
  std::string logFileName;
  std::vector<std::string> sha256Thumbprints;
  bool operator==(const WindowsInnoInstallBlock&) const = default;
};

/// How install paths are read: the Windows forms are kept as logic; the program uses POSIX
/// paths for the install directory (the relative executable path keeps the Windows rules,
/// as a Windows-shaped descriptor writes it, with "\" read as a separator).
enum class InnoPathRules { posix, windows };

/// What one hand-off runs and must find afterwards.
struct WindowsInnoExpectation {
  std::string installerPath;
  std::string installerSha256;
  std::string packageId;
  std::string version;
  std::int64_t buildNumber = 0;
  std::string installDirectory;
  std::string logDirectory;
  WindowsInnoInstallBlock install;

  void validate(InnoPathRules rules = InnoPathRules::posix) const;
  /// The installed executable's path: the install directory joined with the relative path.
  std::string installedExecutablePath(InnoPathRules rules = InnoPathRules::posix) const;
  bool operator==(const WindowsInnoExpectation&) const = default;
};

/// The eight installer switches a block may name.
const std::vector<std::string>& innoSwitchSet();
bool isInnoSilentMode(std::string_view argument);

WindowsInnoInstallBlock parseInnoExpectation(const runtime::internal::ReleaseDescriptorRecord& descriptor);

bool isValidInnoLeafName(std::string_view name);
bool isValidInnoExecutableRelativePath(std::string_view path);
std::string decodeInnoDescriptorString(std::string_view text);
std::string normalizeInnoSha256(std::string_view text);

}  // namespace ferrow::transactions
