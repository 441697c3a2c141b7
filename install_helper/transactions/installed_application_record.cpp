#include "install_helper/transactions/installed_application_record.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonKind;
using runtime::internal::JsonValue;

std::optional<std::string> textMember(const JsonValue& object, const char* name) {
  const JsonValue* member = object.find(name);
  if (member == nullptr || member->kind != JsonKind::string) return std::nullopt;
  return member->asString();
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string installDirectoryKey(std::string_view path) {
  std::string key(path);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool fileIsRootsAlone(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0;
}

void appendIdentityField(std::string& text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
}

std::vector<std::string> recordFileNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name.size() > 5 && name.substr(name.size() - 5) == ".json") {
      names.emplace_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

}  // namespace

std::optional<InstalledApplicationValues> parseInstalledApplicationRecordFile(std::string_view text) {
  try {
    if (text.empty() || text.size() > kMaxInstalledRecordBytes) return std::nullopt;
    const JsonValue value = runtime::internal::parseJson(text);
    if (value.kind != JsonKind::object || runtime::internal::serializeCanonicalJson(value) != text) return std::nullopt;
    for (const auto& [name, member] : value.asObject()) {
      (void)member;
      if (name != "InstallLocation" && name != "FerrowPackageId" && name != "DisplayVersion" &&
          name != "FerrowBuildNumber") {
        return std::nullopt;
      }
    }
    return InstalledApplicationValues{.installLocation = textMember(value, "InstallLocation"),
                                      .packageId = textMember(value, "FerrowPackageId"),
                                      .displayVersion = textMember(value, "DisplayVersion"),
                                      .buildNumber = textMember(value, "FerrowBuildNumber")};
  } catch (...) {
    return std::nullopt;
  }
}

std::string installedApplicationIdentityText(std::string_view view, std::string_view recordName,
                                             std::string_view directoryKey, std::string_view packageId,
                                             std::string_view expectedVersion,
                                             std::optional<std::int64_t> expectedBuild) {
  std::string text = "ferrow-uninstall-record-v1";
  appendIdentityField(text, view);
  appendIdentityField(text, recordName);
  appendIdentityField(text, directoryKey);
  appendIdentityField(text, packageId);
  if (!expectedVersion.empty()) appendIdentityField(text, expectedVersion);
  if (expectedBuild) appendIdentityField(text, std::to_string(*expectedBuild));
  return text;
}

std::filesystem::path installedRecordsDirectory() { return helper::protectedStateDirectory() / "installed"; }

bool checkUninstallKeyAcl(int fd, std::string_view path) {
  return fd >= 0 && fileIsRootsAlone(fd) && helper::isProtectedInstallLocation(path);
}

bool processCanModifyKey(int fd, std::string_view path, std::optional<uid_t> caller) {
  if (fd < 0 || !caller || *caller == 0) return true;
  return !checkUninstallKeyAcl(fd, path);
}

namespace {

std::optional<std::string> findUninstallRecord(std::string_view installDirectory, std::string_view packageId,
                                               std::optional<uid_t> caller, bool protectedMode,
                                               std::string_view expectedVersion,
                                               std::optional<std::int64_t> expectedBuild,
                                               const std::filesystem::path& recordsDirectory,
                                               InstalledApplicationValues* chosen) {
  try {
    if (installDirectory.empty() || installDirectory.front() != '/' || packageId.empty() ||
        (!protectedMode && !caller)) {
      return std::nullopt;
    }
    const std::string directoryKey = installDirectoryKey(installDirectory);
    std::optional<std::string> best;
    for (const std::string& name : recordFileNames(recordsDirectory)) {
      const std::string path = (recordsDirectory / name).string();
      const int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (raw < 0) continue;
      const UniqueHandle file(raw);
      const bool trusted = protectedMode ? checkUninstallKeyAcl(file.get(), path)
                                         : !processCanModifyKey(file.get(), path, caller);
      if (!trusted) continue;
      std::optional<InstalledApplicationValues> values;
      try {
        values = parseInstalledApplicationRecordFile(readWholeFile(file.get(), kMaxInstalledRecordBytes));
      } catch (const std::exception&) {
        continue;
      }
      if (!values || !values->installLocation || !values->packageId) continue;
      bool match = installDirectoryKey(*values->installLocation) == directoryKey &&
                   equalIgnoringAsciiCase(*values->packageId, packageId);
      if (!expectedVersion.empty()) match = match && values->displayVersion == std::string(expectedVersion);
      if (expectedBuild) match = match && values->buildNumber == std::to_string(*expectedBuild);
      if (!match) continue;
      const std::string identity = installedApplicationIdentityText(kInstalledRecordView, name, directoryKey, packageId,
                                                                    expectedVersion, expectedBuild);
      if (!best || identity < *best) {
        best = identity;
        if (chosen != nullptr) *chosen = *values;
      }
    }
    return best;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> readUninstallRecord(std::string_view installDirectory, std::string_view packageId,
                                               std::optional<uid_t> caller, bool protectedMode,
                                               std::string_view expectedVersion,
                                               std::optional<std::int64_t> expectedBuild,
                                               const std::filesystem::path& recordsDirectory) {
  return findUninstallRecord(installDirectory, packageId, caller, protectedMode, expectedVersion, expectedBuild,
                             recordsDirectory, nullptr);
}

std::optional<InstalledApplicationValues> readProtectedInstalledApplicationValues(
    std::string_view installDirectory, std::string_view packageId, const std::filesystem::path& recordsDirectory) {
  InstalledApplicationValues values;
  if (!findUninstallRecord(installDirectory, packageId, std::nullopt, true, {}, std::nullopt, recordsDirectory,
                           &values)) {
    return std::nullopt;
  }
  return values;
}

std::optional<std::string> readInstalledApplicationRecord(std::string_view installDirectory, std::string_view packageId,
                                                          uid_t caller, const std::filesystem::path& recordsDirectory) {
  return readUninstallRecord(installDirectory, packageId, caller, false, {}, std::nullopt, recordsDirectory);
}

std::optional<std::string> readProtectedInstalledApplicationRecord(std::string_view installDirectory,
                                                                   std::string_view packageId,
                                                                   const std::filesystem::path& recordsDirectory) {
  return readUninstallRecord(installDirectory, packageId, std::nullopt, true, {}, std::nullopt, recordsDirectory);
}

bool installedApplicationRecordMatches(std::string_view installDirectory, std::string_view packageId,
                                       std::string_view version, std::int64_t buildNumber,
                                       const std::filesystem::path& recordsDirectory) {
  if (version.empty() || buildNumber < 0) return false;
  return readUninstallRecord(installDirectory, packageId, std::nullopt, true, version, buildNumber, recordsDirectory)
      .has_value();
}

}  // namespace ferrow::transactions
