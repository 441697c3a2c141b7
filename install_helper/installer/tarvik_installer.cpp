#include "install_helper/installer/tarvik_installer.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/transactions/inno_expectation.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/restage_zip.hpp"
#include "install_helper/transactions/windows_path_text.hpp"
#include "platform/zip/zip_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace ferrow::installer {
namespace {

using namespace ferrow::transactions;
constexpr const char* kIdentityMarkerName = ".ferrow_install_identity.json";
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

[[noreturn]] void installerFail(const std::string& message) { throw InstallerError(message); }

bool isNormalAbsoluteInstallPath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The payload ZIP inside the installer file, read through the file's descriptor.
class PayloadWindowSource final : public tarvik::platform::ZipSource {
 public:
  PayloadWindowSource(int fd, std::int64_t offset, std::int64_t length) : fd_(fd), offset_(offset), length_(length) {}
  std::int64_t size() const override { return length_; }
  std::size_t readAt(std::int64_t offset, char* out, std::size_t length) const override {
    if (offset < 0 || offset >= length_) return 0;
    length = std::min<std::size_t>(length, static_cast<std::size_t>(length_ - offset));
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset_ + offset + static_cast<std::int64_t>(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) installerFail("installer payload read failed");
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::int64_t offset_;
  std::int64_t length_;
};

InstallerManifest readManifest(const tarvik::platform::ZipReader& reader) {
  for (const tarvik::platform::ZipEntry& entry : reader.entries()) {
    if (entry.name != kInstallerManifestName || !entry.isFile) continue;
    if (entry.size > 65'536) installerFail("installer manifest is too large");
    std::string text;
    reader.decode(entry, [&](std::string_view chunk) { text.append(chunk); });
    const JsonValue value = runtime::internal::parseJson(text);
    if (runtime::internal::serializeCanonicalJson(value) != text || value.asObject().size() != 3) {
      installerFail("installer manifest is invalid");
    }
    InstallerManifest manifest{.packageId = value.at("packageId").asString(),
                               .version = value.at("version").asString(),
                               .buildNumber = value.at("buildNumber").asInteger()};
    if (manifest.packageId.empty() || manifest.packageId.front() == '.' ||
        !isSingleWindowsComponent(manifest.packageId) || manifest.version.empty() || manifest.buildNumber < 0) {
      installerFail("installer manifest is invalid");
    }
    return manifest;
  }
  installerFail("installer manifest is missing");
}

void removeTreeIfPresent(int parent, const std::string& name) {
  if (!relativeEntryExists(parent, name)) return;
  const UniqueHandle tree = openRelative(parent, name, RelativeOpen{});
  deleteTreeByHandle(tree.get(), parent, name);
}

void writeRecord(const std::filesystem::path& recordsDirectory, const InstallerManifest& manifest,
                 const std::string& installLocation) {
  JsonObject record;
  record["DisplayVersion"] = JsonValue::fromString(manifest.version);
  record["FerrowBuildNumber"] = JsonValue::fromString(std::to_string(manifest.buildNumber));
  record["FerrowPackageId"] = JsonValue::fromString(manifest.packageId);
  record["InstallLocation"] = JsonValue::fromString(installLocation);
  const std::string text = runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(record)));
  const UniqueHandle directory = openAbsoluteDirectory(recordsDirectory.string());
  const std::string name = manifest.packageId + ".json";
  const std::string candidate = "." + name + ".next";
  if (relativeEntryExists(directory.get(), candidate)) {
    const UniqueHandle stale = openRelative(directory.get(), candidate, RelativeOpen{.kind = RelativeKind::nonDirectory});
    deleteByHandle(stale.get(), directory.get(), candidate);
  }
  const UniqueHandle file = openRelative(directory.get(), candidate,
                                         RelativeOpen{.access = RelativeAccess::readWrite,
                                                      .kind = RelativeKind::nonDirectory,
                                                      .disposition = RelativeDisposition::create,
                                                      .mode = 0600});
  applyRestageSecurity(file.get(), makeRestageSecurity(RestageAuthority::installerProtected, {}), false);
  if (::pwrite(file.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) || ::fsync(file.get()) != 0) {
    installerFail("installed-application record write failed");
  }
  renameRelative(file.get(), directory.get(), candidate, directory.get(), name, true);
  flushContainingDirectory(directory.get());
}

// The installed folder's identity, which the updater's stages carry too: the install
// helper replaces the folder only with a stage of the same identity.
void writeIdentityMarker(int root, const std::string& packageId, RestageAuthority authority, const RestageCaller& owner) {
  JsonObject marker;
  marker["packageId"] = JsonValue::fromString(packageId);
  marker["schemaVersion"] = JsonValue::fromInteger(1);
  const std::string text = runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(marker)));
  const UniqueHandle file = openRelative(root, kIdentityMarkerName,
                                         RelativeOpen{.access = RelativeAccess::readWrite,
                                                      .kind = RelativeKind::nonDirectory,
                                                      .disposition = RelativeDisposition::create,
                                                      .mode = 0600});
  applyRestageSecurity(file.get(), makeRestageSecurity(authority, owner), false);
  if (::pwrite(file.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) || ::fsync(file.get()) != 0) {
    installerFail("install identity marker write failed");
  }
  flushContainingDirectory(root);
}

std::filesystem::path recordsDirectoryForThisBuild() {
#ifdef TARVIK_INSTALLER_TEST_RECORDS
  // Builds made with tests may record elsewhere, so tests need not write /var/lib.
  if (const char* dir = std::getenv("TARVIK_INSTALLER_RECORDS_DIR"); dir != nullptr && *dir != '\0') return dir;
#endif
  return installedRecordsDirectory();
}

}  // namespace

InstallerArguments parseInstallerArguments(std::span<const std::string> arguments) {
  InstallerArguments parsed;
  for (const std::string& argument : arguments) {
    const auto& known = innoSwitchSet();
    if (std::find(known.begin(), known.end(), argument) != known.end()) {
      if (std::find(parsed.switches.begin(), parsed.switches.end(), argument) != parsed.switches.end()) {
        installerFail("installer switch repeated: " + argument);
      }
      parsed.switches.push_back(argument);
    } else if (argument.rfind("/DIR=", 0) == 0 && parsed.directory.empty()) {
      parsed.directory = argument.substr(5);
      if (!isNormalAbsoluteInstallPath(parsed.directory)) installerFail("installer directory is not absolute");
    } else if (argument.rfind("/LOG=", 0) == 0 && parsed.log.empty()) {
      parsed.log = argument.substr(5);
      if (!isNormalAbsoluteInstallPath(parsed.log)) installerFail("installer log path is not absolute");
    } else {
      installerFail("installer argument refused: " + argument);
    }
  }
  if (parsed.directory.empty()) installerFail("installer directory is missing");
  return parsed;
}

std::string appendInstallerPayload(std::string_view program, std::string_view payloadZip) {
  std::string file(program);
  file.append(payloadZip);
  std::uint64_t length = payloadZip.size();
  for (int i = 0; i < 8; ++i) {
    file.push_back(static_cast<char>(length & 0xFF));
    length >>= 8;
  }
  file.append(kInstallerPayloadMagic);
  return file;
}

int installPayload(const InstallerArguments& arguments, const std::string& self,
                   const std::filesystem::path& recordsDirectory) {
  std::vector<std::string> log{"tarvik installer: " + arguments.directory};
  int code = 0;
  try {
    const UniqueHandle file(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || st.st_size < 16) installerFail("installer file is unreadable");
    char trailer[16];
    if (::pread(file.get(), trailer, sizeof trailer, st.st_size - 16) != 16 ||
        std::string_view(trailer + 8, 8) != kInstallerPayloadMagic) {
      installerFail("installer payload is missing");
    }
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(trailer[i]);
    if (length == 0 || length > static_cast<std::uint64_t>(st.st_size - 16)) installerFail("installer payload is missing");
    const auto offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(st.st_size - 16) - length);
    tarvik::platform::ZipReader reader(
        std::make_unique<PayloadWindowSource>(file.get(), offset, static_cast<std::int64_t>(length)));
    RestageZipNamespace names;
    const std::vector<RestageZipPlanItem> plan = checkZipArchiveLimits(reader, ArchiveRestageLimits{}, names);
    const InstallerManifest manifest = readManifest(reader);
    log.push_back("package " + manifest.packageId + " " + manifest.version + " (" +
                  std::to_string(manifest.buildNumber) + ")");

    const std::filesystem::path target(arguments.directory);
    const std::string leaf = target.filename().string();
    const UniqueHandle parent = openAbsoluteDirectory(target.parent_path().string());
    const std::string fresh = "." + leaf + ".tarvik-installer-new";
    const std::string old = "." + leaf + ".tarvik-installer-old";
    removeTreeIfPresent(parent.get(), fresh);
    removeTreeIfPresent(parent.get(), old);
    UniqueHandle root = openRelative(parent.get(), fresh,
                                     RelativeOpen{.kind = RelativeKind::directory,
                                                  .disposition = RelativeDisposition::create,
                                                  .mode = 0700});
    // Root installs a tree of root's; an ordinary user installs into a folder of its own a
    // tree of its own, which the same-user helper later replaces.
    const bool asRoot = ::geteuid() == 0;
    const RestageAuthority authority = asRoot ? RestageAuthority::installerProtected : RestageAuthority::portableExactCaller;
    const RestageCaller owner = asRoot ? RestageCaller{} : RestageCaller{.uid = ::getuid(), .gid = ::getgid()};
    applyRestageSecurity(root.get(), makeRestageSecurity(authority, owner), false);
    const RestageExtraction written =
        extractRestagedArchive(reader, plan, names, root.get(), authority, owner, [](int) {});
    log.push_back("extracted " + std::to_string(written.inventory.size()) + " entries");
    writeIdentityMarker(root.get(), manifest.packageId, authority, owner);
    if (relativeEntryExists(parent.get(), leaf)) {
      const UniqueHandle current = openRelative(parent.get(), leaf, RelativeOpen{.kind = RelativeKind::directory});
      renameRelative(current.get(), parent.get(), leaf, parent.get(), old, false);
    }
    renameRelative(root.get(), parent.get(), fresh, parent.get(), leaf, false);
    flushContainingDirectory(parent.get());
    removeTreeIfPresent(parent.get(), old);
    flushContainingDirectory(parent.get());
    // The installed-application record is root's, read by the protected helper only; a
    // user's own install is known by its identity marker instead.
    if (asRoot) writeRecord(recordsDirectory, manifest, arguments.directory);
    log.push_back("installed");
  } catch (const std::exception& error) {
    log.push_back(std::string("failed: ") + error.what());
    code = 1;
  }
  if (!arguments.log.empty()) {
    std::ofstream out(arguments.log, std::ios::app);
    for (const std::string& line : log) out << line << "\n";
  }
  return code;
}

int runTarvikInstaller(std::span<const std::string> arguments, const std::string& self) {
  InstallerArguments parsed;
  try {
    parsed = parseInstallerArguments(arguments);
  } catch (const InstallerError&) {
    return 2;
  }
  return installPayload(parsed, self, recordsDirectoryForThisBuild());
}

}  // namespace ferrow::installer
