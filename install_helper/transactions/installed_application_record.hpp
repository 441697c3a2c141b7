#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// The values of one installed-application record file. A value that is absent or not a
/// text is missing.
struct InstalledApplicationValues {
  std::optional<std::string> installLocation;  // "InstallLocation"
  std::optional<std::string> packageId;        // "FerrowPackageId"
  std::optional<std::string> displayVersion;   // "DisplayVersion"
  std::optional<std::string> buildNumber;      // "FerrowBuildNumber"
  bool operator==(const InstalledApplicationValues&) const = default;
};

inline constexpr std::size_t kMaxInstalledRecordBytes = 65'536;
/// The one view of the records on Linux.
inline constexpr std::string_view kInstalledRecordView = "linux";

/// Reads a record file: canonical JSON of an object holding no members but the four above;
/// anything else is no record. Never throws.
std::optional<InstalledApplicationValues> parseInstalledApplicationRecordFile(std::string_view text);

/// "ferrow-uninstall-record-v1" and the fields, each as its byte length, ":" and its bytes:
/// view, record name, install directory key, package id as the caller gave it, then the
/// expected version and build number when given.
std::string installedApplicationIdentityText(std::string_view view, std::string_view recordName,
                                             std::string_view directoryKey, std::string_view packageId,
                                             std::string_view expectedVersion,
                                             std::optional<std::int64_t> expectedBuild);

/// The records live as files under "installed/" of the protected state directory. The
/// lookup matches the install directory exactly (a trailing "/" ignored), the package id
/// ignoring ASCII letter case, and the version and build as texts exactly. Protected mode
/// accepts only files that root owns, writable by nobody else and without an ACL, in
/// folders of the same kind from "/" down; caller mode refuses any file the caller `uid`
/// could change. Several matches give the smallest identity text. Never throws.
std::optional<std::string> readUninstallRecord(std::string_view installDirectory, std::string_view packageId,
                                               std::optional<uid_t> caller, bool protectedMode,
                                               std::string_view expectedVersion,
                                               std::optional<std::int64_t> expectedBuild,
                                               const std::filesystem::path& recordsDirectory);

std::filesystem::path installedRecordsDirectory();

std::optional<std::string> readInstalledApplicationRecord(std::string_view installDirectory, std::string_view packageId,
                                                          uid_t caller,
                                                          const std::filesystem::path& recordsDirectory =
                                                              installedRecordsDirectory());
std::optional<std::string> readProtectedInstalledApplicationRecord(
    std::string_view installDirectory, std::string_view packageId,
    const std::filesystem::path& recordsDirectory = installedRecordsDirectory());
/// The values of the record `readProtectedInstalledApplicationRecord` chooses.
std::optional<InstalledApplicationValues> readProtectedInstalledApplicationValues(
    std::string_view installDirectory, std::string_view packageId,
    const std::filesystem::path& recordsDirectory = installedRecordsDirectory());
bool installedApplicationRecordMatches(std::string_view installDirectory, std::string_view packageId,
                                       std::string_view version, std::int64_t buildNumber,
                                       const std::filesystem::path& recordsDirectory = installedRecordsDirectory());

/// True when the file open as `fd` and every folder above it may be trusted as root's.
bool checkUninstallKeyAcl(int fd, std::string_view path);
/// True (untrusted) when `caller` could change the record: a root caller, or a file or
/// folder that is not root's alone.
bool processCanModifyKey(int fd, std::string_view path, std::optional<uid_t> caller);

}  // namespace ferrow::transactions
