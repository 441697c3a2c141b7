#include "install_helper/transactions/inno_journal.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/inno_restage.hpp"
#include "install_helper/transactions/windows_path_text.hpp"

#include <algorithm>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonArray;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

[[noreturn]] void innoJournalFail(const std::string& message) { throw WindowsInnoTransactionJournalError(message); }

bool isLowerSha256(std::string_view text) {
  return runtime::internal::matchesWhole(text, runtime::internal::sha256HexPattern());
}

bool isNormalAbsoluteTarget(std::string_view path) {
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

std::string parentOfTarget(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A strict UTF-8 text field (the path and switch values).
const std::string& checkedJournalText(const std::string& text) {
  if (text.empty()) innoJournalFail("protected Inno journal UTF-8 value is invalid");
  try {
    utf8ToWide(text);
  } catch (const std::exception&) {
    innoJournalFail("protected Inno journal UTF-8 value is invalid");
  }
  return text;
}

constexpr const char* kInnoJournalKeys[] = {
    "currentBuildNumber", "currentExecutableSha256", "currentVersion",   "descriptorSha256",
    "desiredBuildNumber", "desiredExecutableSha256", "desiredVersion",   "executableRelativePath",
    "inheritInstallDirectory", "installerLeaf",      "installerLength",  "installerSha256",
    "logFileName",        "ownerProcessId",          "ownerProcessStartIdentity", "packageId",
    "provenanceSha256",   "relaunchAfterInstall",    "schemaVersion",    "signerCertificateSha256",
    "silentArgs",         "targetPath",              "transactionId"};

WindowsInnoJournalRecord decodeInnoJournal(std::string_view text) {
  const JsonValue value = runtime::internal::parseJson(text);
  if (runtime::internal::serializeCanonicalJson(value) != text) innoJournalFail("protected Inno journal is not canonical JSON");
  const JsonObject& object = value.asObject();
  bool exact = object.size() == std::size(kInnoJournalKeys);
  for (const char* key : kInnoJournalKeys) exact = exact && object.find(key) != object.end();
  if (!exact) innoJournalFail("protected Inno journal fields are invalid");
  WindowsInnoJournalRecord r;
  r.schemaVersion = value.at("schemaVersion").asInteger();
  r.transactionId = value.at("transactionId").asString();
  r.packageId = value.at("packageId").asString();
  r.targetPath = checkedJournalText(value.at("targetPath").asString());
  r.installerLeaf = checkedJournalText(value.at("installerLeaf").asString());
  r.installerSha256 = value.at("installerSha256").asString();
  r.installerLength = value.at("installerLength").asInteger();
  r.descriptorSha256 = value.at("descriptorSha256").asString();
  r.provenanceSha256 = value.at("provenanceSha256").asString();
  r.currentVersion = value.at("currentVersion").asString();
  r.currentBuildNumber = value.at("currentBuildNumber").asInteger();
  r.currentExecutableSha256 = value.at("currentExecutableSha256").asString();
  r.desiredVersion = value.at("desiredVersion").asString();
  r.desiredBuildNumber = value.at("desiredBuildNumber").asInteger();
  r.install.inheritInstallDirectory = value.at("inheritInstallDirectory").asBool();
  r.install.relaunchAfterInstall = value.at("relaunchAfterInstall").asBool();
  r.install.installedExecutableRelativePath = checkedJournalText(value.at("executableRelativePath").asString());
  r.install.installedExecutableSha256 = value.at("desiredExecutableSha256").asString();
  r.install.logFileName = checkedJournalText(value.at("logFileName").asString());
  for (const JsonValue& entry : value.at("silentArgs").asArray()) {
    r.install.silentArgs.push_back(checkedJournalText(entry.asString()));
  }
  for (const JsonValue& entry : value.at("signerCertificateSha256").asArray()) {
    r.install.sha256Thumbprints.push_back(entry.asString());
  }
  const std::int64_t owner = value.at("ownerProcessId").asInteger();
  if (owner < 1 || owner > 4'294'967'295LL) innoJournalFail("protected Inno journal owner process ID is invalid");
  r.ownerProcessId = static_cast<std::uint32_t>(owner);
  r.ownerProcessStartIdentity = value.at("ownerProcessStartIdentity").asInteger();
  if (r.ownerProcessStartIdentity < 1) innoJournalFail("protected Inno journal owner start identity is invalid");
  if (r.write() != text) innoJournalFail("protected Inno journal encoding changed");
  return r;
}

}  // namespace

void WindowsInnoJournalRecord::validate() const {
  const bool fields =
      schemaVersion == 1 && runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern()) &&
      !packageId.empty() && isNormalAbsoluteTarget(targetPath) && installerLeaf == innoInstallerLeaf(transactionId) &&
      isValidInnoLeafName(installerLeaf) && isLowerSha256(installerSha256) && installerLength >= 1 &&
      isLowerSha256(descriptorSha256) && isLowerSha256(provenanceSha256) && !currentVersion.empty() &&
      currentBuildNumber >= 0 && isLowerSha256(currentExecutableSha256) && !desiredVersion.empty() &&
      desiredBuildNumber >= 0 && install.inheritInstallDirectory &&
      isValidInnoExecutableRelativePath(install.installedExecutableRelativePath) &&
      isLowerSha256(install.installedExecutableSha256) && isValidInnoLeafName(install.logFileName) &&
      !install.sha256Thumbprints.empty() && ownerProcessId != 0 && ownerProcessStartIdentity > 0;
  if (!fields) innoJournalFail("protected Inno journal is invalid");
  for (std::size_t i = 0; i < install.sha256Thumbprints.size(); ++i) {
    const std::string& digest = install.sha256Thumbprints[i];
    if (!isLowerSha256(digest) ||
        std::find(install.sha256Thumbprints.begin(), install.sha256Thumbprints.begin() + static_cast<long>(i), digest) !=
            install.sha256Thumbprints.begin() + static_cast<long>(i)) {
      innoJournalFail("protected Inno journal signer allowlist is invalid");
    }
  }
  bool silent = false;
  bool noRestart = false;
  const auto& known = innoSwitchSet();
  for (std::size_t i = 0; i < install.silentArgs.size(); ++i) {
    const std::string& argument = install.silentArgs[i];
    const auto earlier = install.silentArgs.begin() + static_cast<long>(i);
    if (std::find(known.begin(), known.end(), argument) == known.end() ||
        std::find(install.silentArgs.begin(), earlier, argument) != earlier) {
      innoJournalFail("protected Inno journal argument vector is invalid");
    }
    if (isInnoSilentMode(argument)) {
      if (silent) innoJournalFail("protected Inno journal has multiple silent modes");
      silent = true;
    }
    noRestart = noRestart || argument == "/NORESTART";
  }
  if (!silent || !noRestart) innoJournalFail("protected Inno journal argument vector is incomplete");
}

std::string WindowsInnoJournalRecord::write() const {
  validate();
  JsonObject o;
  o["currentBuildNumber"] = JsonValue::fromInteger(currentBuildNumber);
  o["currentExecutableSha256"] = JsonValue::fromString(currentExecutableSha256);
  o["currentVersion"] = JsonValue::fromString(currentVersion);
  o["descriptorSha256"] = JsonValue::fromString(descriptorSha256);
  o["desiredBuildNumber"] = JsonValue::fromInteger(desiredBuildNumber);
  o["desiredExecutableSha256"] = JsonValue::fromString(install.installedExecutableSha256);
  o["desiredVersion"] = JsonValue::fromString(desiredVersion);
  o["executableRelativePath"] = JsonValue::fromString(checkedJournalText(install.installedExecutableRelativePath));
  o["inheritInstallDirectory"] = JsonValue::fromBool(install.inheritInstallDirectory);
  o["installerLeaf"] = JsonValue::fromString(checkedJournalText(installerLeaf));
  o["installerLength"] = JsonValue::fromInteger(installerLength);
  o["installerSha256"] = JsonValue::fromString(installerSha256);
  o["logFileName"] = JsonValue::fromString(checkedJournalText(install.logFileName));
  o["ownerProcessId"] = JsonValue::fromInteger(ownerProcessId);
  o["ownerProcessStartIdentity"] = JsonValue::fromInteger(ownerProcessStartIdentity);
  o["packageId"] = JsonValue::fromString(packageId);
  o["provenanceSha256"] = JsonValue::fromString(provenanceSha256);
  o["relaunchAfterInstall"] = JsonValue::fromBool(install.relaunchAfterInstall);
  o["schemaVersion"] = JsonValue::fromInteger(schemaVersion);
  JsonArray signers;
  for (const std::string& digest : install.sha256Thumbprints) signers.push_back(JsonValue::fromString(digest));
  o["signerCertificateSha256"] = JsonValue::fromArray(std::move(signers));
  JsonArray arguments;
  for (const std::string& argument : install.silentArgs) arguments.push_back(JsonValue::fromString(checkedJournalText(argument)));
  o["silentArgs"] = JsonValue::fromArray(std::move(arguments));
  o["targetPath"] = JsonValue::fromString(checkedJournalText(targetPath));
  o["transactionId"] = JsonValue::fromString(transactionId);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(o)));
}

WindowsInnoExpectation WindowsInnoJournalRecord::expectation() const {
  validate();
  const std::string parent = parentOfTarget(targetPath);
  return WindowsInnoExpectation{.installerPath = (parent == "/" ? "" : parent) + "/" + installerLeaf,
                                .installerSha256 = installerSha256,
                                .packageId = packageId,
                                .version = desiredVersion,
                                .buildNumber = desiredBuildNumber,
                                .installDirectory = targetPath,
                                .logDirectory = parent,
                                .install = install};
}

WindowsInnoExpectation WindowsInnoJournalRecord::oldStateExpectation() const {
  WindowsInnoExpectation old = expectation();
  old.version = currentVersion;
  old.buildNumber = currentBuildNumber;
  old.install.installedExecutableSha256 = currentExecutableSha256;
  return old;
}

WindowsInnoJournalRecord parseWindowsInnoJournal(std::string_view text) {
  if (text.empty() || text.size() > kMaxInnoJournalBytes) innoJournalFail("protected Inno journal length is invalid");
  try {
    return decodeInnoJournal(text);
  } catch (const WindowsInnoTransactionJournalError&) {
    throw;
  } catch (const std::exception&) {
    innoJournalFail("protected Inno journal is corrupt");
  }
}

}  // namespace ferrow::transactions
